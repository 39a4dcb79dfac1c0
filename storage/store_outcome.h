// What became of one reading: handed to the option list (TStoreOutcome),
// and handed to one option (TReadingOutcome).
#ifndef QV_STORAGE_STORE_OUTCOME_H_
#define QV_STORAGE_STORE_OUTCOME_H_

#include "storage/filter_verdict.h"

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

// What one option's data operation made of one reading
// (TGenServer::StoreReading).
struct TReadingOutcome {
  bool Stored = false;  // the data operation's answer
  // The filter's verdict on the reading, or kUnheld from the store; kStore
  // when the operation never asked its filter.
  TFilterVerdict Verdict = TFilterVerdict::kStore;

  // Whether a false answer is no failure of the option: its filter declined
  // the reading or could not decide it, or it holds no place for the
  // sensor, and no reconnect would help.
  bool Declined() const { return Verdict != TFilterVerdict::kStore; }
};

}  // namespace qv

#endif  // QV_STORAGE_STORE_OUTCOME_H_
