// The storage filter's answer for one reading.
#ifndef QV_STORAGE_FILTER_VERDICT_H_
#define QV_STORAGE_FILTER_VERDICT_H_

namespace qv {

enum class TFilterVerdict {
  kStore,     // selected and enabled: store it (its time tag may be rounded)
  kDeclined,  // not selected, not enabled, or off the sensor's interval
  kUndecided  // the setup application cannot be reached and never told
              // whether the sensor is enabled: report it as not stored
};

}  // namespace qv

#endif  // QV_STORAGE_FILTER_VERDICT_H_
