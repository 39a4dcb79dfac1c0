// The CSV exchange store (store type 20): one line per reading, RFC 4180,
// under a header line at the top of each file:
//   time,station,sensor,value,quality,alarm,source
//   2003-12-31T23:59:05-05:00,PUMP1,STAGE,12.50,,N,$GOESTIMED
// The time is ISO 8601 with its offset; the value is the text as received
// (a text value, "NaN" and an empty value included); alarm is "Y" or "N".
// A field holding a comma, a double quote, a line break or a blank at an
// end is written in double quotes, its quotes doubled. Lines end in CR LF.
// Every reading can be written.
#ifndef QV_STORAGE_EXCHANGE_CSV_STORE_H_
#define QV_STORAGE_EXCHANGE_CSV_STORE_H_

#include <string>
#include <string_view>

#include "storage/exchange/exchange_store.h"

namespace qv {

class TCsvFormat : public TExchangeFormat {
 public:
  static constexpr char kHeader[] = "time,station,sensor,value,quality,alarm,source";

  const char* Name() const override { return "CSV"; }
  const char* DefaultExtension() const override { return ".csv"; }
  bool RecordText(const TExchangeRecord& record, std::string& text, std::string& why) override;
  // The header line at the top of a new file.
  std::string Lead(const TExchangeRecord& record, const TAppendPlace& place) override;
};

// `field` as one CSV field: as it is, or quoted when it needs to be.
void AppendCsvField(std::string& line, std::string_view field);

using TCsvStore = TExchangeStoreOf<TCsvFormat>;

// Registers TCsvStore for store type 20.
void RegisterCsvStore();

}  // namespace qv

#endif  // QV_STORAGE_EXCHANGE_CSV_STORE_H_
