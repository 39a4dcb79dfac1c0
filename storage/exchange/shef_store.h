// The SHEF exchange store (store type 22): one SHEF ".A" message per
// reading, its time in UTC ("Z") with an explicit hour (DH), so that no
// time depends on a zone or falls into the repeated hour:
//   .A PUMP1 20040101 Z DH045905/DUE/HG 12.50
// The location is the station's SHEF_ID, the physical element (or the
// whole parameter code, up to 7 characters) the sensor's SHEF_PE_CODE; DUE
// or DUS says whether UNITS are English or SI units (kShefUnits); units
// that are both (%, V) write none. The quality text and an alarm follow the
// value as a retained comment ("ALARM"). A line longer than 80 columns goes
// on as ".A1 " before the parameter code.
//
// A station without a usable SHEF_ID, a sensor without a usable
// SHEF_PE_CODE or with units of neither system is never written under a
// made-up code: it is reported once and its readings are passed over. A
// value that is no number is written as missing ("M"); a text value, and a
// quality holding a double quote, are refused with the reason.
#ifndef QV_STORAGE_EXCHANGE_SHEF_STORE_H_
#define QV_STORAGE_EXCHANGE_SHEF_STORE_H_

#include <string>

#include "storage/exchange/exchange_store.h"

namespace qv {

// How SHEF sees a unit text.
enum class TShefUnits { kEnglish, kSi, kEither, kUnknown };
// The system of `units` ("ft", "m3/s", "%", ...), ignoring case and blanks.
TShefUnits ShefUnits(const std::string& units);

class TShefFormat : public TExchangeFormat {
 public:
  static constexpr size_t kMaxColumns = 80;

  const char* Name() const override { return "SHEF"; }
  const char* DefaultExtension() const override { return ".shef"; }
  bool Holds(const TExchangeRecord& record, std::string& why, std::string& reported_as) override;
  bool RecordText(const TExchangeRecord& record, std::string& text, std::string& why) override;
};

using TShefStore = TExchangeStoreOf<TShefFormat>;

// Registers TShefStore for store type 22.
void RegisterShefStore();

}  // namespace qv

#endif  // QV_STORAGE_EXCHANGE_SHEF_STORE_H_
