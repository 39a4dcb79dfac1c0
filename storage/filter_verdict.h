// The storage filter's answer for one reading, and a store's own refusal of
// a sensor it holds no place for.
#ifndef QV_STORAGE_FILTER_VERDICT_H_
#define QV_STORAGE_FILTER_VERDICT_H_

namespace qv {

enum class TFilterVerdict {
  kStore,      // selected and enabled: store it (its time tag may be rounded)
  kDeclined,   // not selected, not enabled, or off the sensor's interval
  kUndecided,  // the setup application cannot be reached and never told
               // whether the sensor is enabled: report it as not stored
  kUnheld      // passed the filter, but the store holds no place for the
               // sensor (no open day data file holds it, the InSQL store has
               // no enabled sensor row): reported as not stored, yet no
               // store failed
};

}  // namespace qv

#endif  // QV_STORAGE_FILTER_VERDICT_H_
