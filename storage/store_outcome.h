// What became of one reading handed to the option list.
#ifndef QV_STORAGE_STORE_OUTCOME_H_
#define QV_STORAGE_STORE_OUTCOME_H_

namespace qv {

enum class TStoreOutcome {
  kStored,   // the primary options stored it (or there is none)
  kFailed,   // a primary option failed to store it
  kDeclined  // a primary option answered false only because its storage
             // filter declined the reading or could not decide it while the
             // setup application is unreachable, or because it holds no
             // place for the sensor: no store failed, and no reconnect of
             // the options would help
};

}  // namespace qv

#endif  // QV_STORAGE_STORE_OUTCOME_H_
