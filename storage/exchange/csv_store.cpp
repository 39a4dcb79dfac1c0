/*
 * Turns an exchange reading into one CSV line and writes the header line only when a new file is
 * started. Each text field goes through AppendCsvField, and the store type is registered here.
 */
#include "storage/exchange/csv_store.h"

#include "storage/exchange/exchange_text.h"
#include "storage/store_types.h"

namespace qv {

void AppendCsvField(std::string& line, std::string_view field) {
  // A field is quoted when it holds a separator, a quote or a line break, or starts or ends with a
  // space or tab. For example, a"b is written as "a""b".
  const bool quoted = field.find_first_of(",\"\r\n") != std::string_view::npos ||
                      (!field.empty() && (field.front() == ' ' || field.back() == ' ' ||
                                          field.front() == '\t' || field.back() == '\t'));
  if (!quoted) {
    line.append(field);
    return;
  }
  line.push_back('"');
  for (const char c : field) {
    if (c == '"') line.push_back('"');
    line.push_back(c);
  }
  line.push_back('"');
}

bool TCsvFormat::RecordText(const TExchangeRecord& record, std::string& text, std::string&) {
  text.clear();
  // The time text is appended without any quoting check.
  text.append(IsoTimeText(record)).push_back(',');
  AppendCsvField(text, record.Station);
  text.push_back(',');
  AppendCsvField(text, record.Sensor);
  text.push_back(',');
  AppendCsvField(text, record.Value);
  text.push_back(',');
  AppendCsvField(text, record.Quality);
  // This one append writes the Y or N flag together with the commas on both sides of it.
  text.append(record.Alarm ? ",Y," : ",N,");
  AppendCsvField(text, record.Source);
  text.append("\r\n");
  return true;
}

std::string TCsvFormat::Lead(const TExchangeRecord&, const TAppendPlace& place) {
  // Appending to an existing file adds no lead, so each file gets the header exactly once.
  return place.NewFile ? std::string(kHeader) + "\r\n" : std::string();
}

void RegisterCsvStore() { RegisterStoreClassOf<TCsvStore>(kStoreCsv); }

}  // namespace qv
