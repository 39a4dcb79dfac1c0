// The ZRXP exchange store (store type 21): ZRXP 3 text, ISO-8859-1 (names
// travel byte for byte, as the setup holds them). Each time series (station
// and sensor) is a block: header lines of keys joined by "|*|", then one
// data line per reading "yyyyMMddHHmmss value status":
//   #ZRXPVERSION3014.03|*|ZRXPCREATORQVRuraDodud|*|
//   #REXCHANGEPUMP1.STAGE|*|SANRPUMP1|*|SNAMERiver at Pump 1|*|CNAMESTAGE|*|
//   #CUNITft|*|RINVAL-777|*|TZUTC-05:00|*|
//   #LAYOUT(timestamp,value,status)|*|
//   20031231235905 12.50 200
// A new block starts where the series or its offset changes (a new file,
// another station or sensor, a change of daylight-saving time), so each
// block's TZ states the offset of all its lines.
//
// Status: the reading's quality when that is a whole number, else 200; an
// alarm reading 100. A value that is no number ("NaN", empty) is written
// as RINVAL -777 with status 255. Refused with a reason: a text value (ZRXP
// data are numbers), a quality text that is no number, and a name holding
// "|", "#" or a control character (they would break the header).
#ifndef QV_STORAGE_EXCHANGE_ZRXP_STORE_H_
#define QV_STORAGE_EXCHANGE_ZRXP_STORE_H_

#include <string>

#include "storage/exchange/exchange_store.h"

namespace qv {

class TZrxpFormat : public TExchangeFormat {
 public:
  static constexpr char kInvalid[] = "-777";
  static constexpr int kStatusGood = 200;
  static constexpr int kStatusAlarm = 100;
  static constexpr int kStatusMissing = 255;

  const char* Name() const override { return "ZRXP"; }
  const char* DefaultExtension() const override { return ".zrx"; }
  bool RecordText(const TExchangeRecord& record, std::string& text, std::string& why) override;
  // The block header when the series or its offset differs from the
  // previous record's (always after opening a file).
  std::string Lead(const TExchangeRecord& record, const TAppendPlace& place) override;
};

using TZrxpStore = TExchangeStoreOf<TZrxpFormat>;

// Registers TZrxpStore for store type 21.
void RegisterZrxpStore();

}  // namespace qv

#endif  // QV_STORAGE_EXCHANGE_ZRXP_STORE_H_
