// Fuzzes what the stored-procedure stores take apart before they bind it:
// GOES and RTU quality texts with their fields as parameters, value texts
// and time tags of readings, and statements whose ":Name" parameters become
// placeholders. Nothing may crash or read out of bounds; a value taken as a
// number is finite, and every parameter found has a name.
// The input: quality text, value text, time tag and statement, separated by
// 0 bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "storage/db/db_date_time.h"
#include "storage/db/db_params.h"
#include "storage/db/reading_params.h"
#include "storage/quality_records.h"

namespace {

std::string_view NextField(std::string_view& input) {
  const size_t split = input.find('\0');
  const std::string_view field = input.substr(0, split);
  input = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
  return field.substr(0, 4000);
}

void Check(bool condition) {
  if (!condition) std::abort();
}

void QualityTexts(std::string_view text) {
  qv::TNesData nes;
  std::string time_tag, data_type;
  (void)qv::ScanNesData(text, nes, time_tag, data_type);
  for (const std::string* field :
       {&nes.SignalStrength, &nes.FrequencyOffset, &nes.Channel, &nes.MessageLength,
        &nes.ActualLength, &nes.Parity, &nes.BufferEmpty}) {
    const qv::TDbValue value = qv::IntegerOrNull(*field);
    Check(value.IsNull() || value.type() == qv::TDbType::kInteger);
  }
  (void)qv::CharParam(nes.FailureCode, true);
  (void)qv::TimeTagToDateTime(time_tag);
  qv::TRtuQC rtu;
  (void)qv::ScanRtuQC(text, rtu);
}

void ValueText(std::string_view text) {
  double number = 0;
  if (qv::ValueToFloat(text, number)) Check(std::isfinite(number));
  (void)qv::LooksLikeNumber(text);
  (void)qv::StoredTextValue(std::string(text));
}

void Statement(std::string_view sql) {
  const qv::TPositionalSql positional = qv::ToPositionalSql(sql, qv::TSqlDialect{'$', true, true});
  for (const std::string& name : positional.Names) Check(!name.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  QualityTexts(NextField(input));
  ValueText(NextField(input));
  (void)qv::TimeTagToDateTime(NextField(input));
  Statement(NextField(input));
  return 0;
}
