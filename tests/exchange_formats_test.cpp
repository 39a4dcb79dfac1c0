// The exchange stores (CSV, ZRXP, SHEF) on real files, read back by
// parsers that are not the writers' code: Python's csv module, csvkit and
// Miller for CSV; for ZRXP and SHEF, golden files worked out by hand from
// the formats' definitions and the small readers of exchange_readers.py.
// One table of awkward readings runs through every store: text values,
// a value that is no number, an alarm, 8-bit names, a station name with
// characters a format forbids, missing codes and the hour that repeats
// when New York's clocks go back (2025-11-02 01:00 to 01:59 twice).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/env/posix_env.h"
#include "storage/builtin_stores.h"
#include "storage/exchange/csv_store.h"
#include "storage/exchange/exchange_file_set.h"
#include "storage/exchange/shef_store.h"
#include "storage/exchange/zrxp_store.h"
#include "storage/storage_groups.h"
#include "storage/store_types.h"
#include "storage/testing/memory_setup_lookup.h"
#include "storage/testing/test_folder.h"

namespace qv {
namespace {

// Reads the whole file in binary mode, so the "\r\n" line ends a writer produced stay as written;
// a file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What `reader` of exchange_readers.py makes of `file`; empty when it fails.
std::string ReadBack(const std::string& reader, const std::string& file) {
  // The script path comes from the QV_EXCHANGE_READERS macro, and the file name is put in single
  // quotes so the shell passes it as one argument even if it holds spaces.
  const std::string command =
      std::string("/usr/bin/python3 ") + QV_EXCHANGE_READERS + " " + reader + " '" + file + "'";
  std::string out;
  // Only the reader's standard output is captured; whatever it writes to standard error is not
  // part of the returned text.
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // A nonzero exit status returns the captured text behind "reader failed: ", so it can never
  // equal an expected table and the failure output appears in the assertion message.
  return pclose(pipe) == 0 ? out : "reader failed: " + out;
}

// One line of a reader's output.
std::string Row(const std::vector<std::string>& fields) {
  // Joins the fields with tabs and escapes backslash, tab, CR and LF, so one record stays on one
  // line. For example {"a\tb", "c"} becomes a\\tb, a tab, c and "\n". The expected tables are
  // built with this, so the escaping has to match what the readers print.
  std::string line;
  for (const std::string& field : fields) {
    if (!line.empty()) line += '\t';
    for (const char c : field) {
      if (c == '\\')
        line += "\\\\";
      else if (c == '\t')
        line += "\\t";
      else if (c == '\r')
        line += "\\r";
      else if (c == '\n')
        line += "\\n";
      else
        line += c;
    }
  }
  return line + "\n";
}

// One reading of the table.
struct TReading {
  const char* Station;
  const char* Sensor;
  const char* Tag;
  const char* Value;
  bool IsText = false;
  bool Alarm = false;
};

// The name holds '|', a comma and double quotes.
const char kOdd[] = "A|B,\"C\"";    // a station name CSV must quote and ZRXP cannot hold
const char kUmlaut[] = "M\xDCHLE";  // ISO-8859-1 "MÜHLE"

// The tests look up errors by position in this table: index 3 is the text value, 6 and 7 are kOdd,
// and 11 is the sensor with no codes. Entry order also sets the order of the rows in each file.
// The expected outputs show the NYC times resolved by order: 01:30 is taken as -04:00 (05:30Z),
// and the later 01:10 and 01:40 as -05:00 (06:10Z and 06:40Z).
const TReading kReadings[] = {
    {"STN1", "WL", "12/31/2003 23:59:05", "12.50"},
    {"STN1", "WL", "01/01/2004 00:14:05", "NaN"},
    {"STN1", "Q", "01/01/2004 00:00:00", "1e3"},
    {"STN1", "WL", "01/01/2004 00:30:00", "OPEN", true},
    {"STN1", "WL", "01/01/2004 00:45:00", "13.0", false, true},
    {kUmlaut, "WL", "06/01/2004 12:00:00", "-0.25"},
    {kOdd, "WL", "06/01/2004 12:00:00", "7"},
    {kOdd, "WL", "06/01/2004 12:15:00", "8"},
    {"NYC", "WL", "11/02/2025 01:30:00", "1.1"},  // first 01:30 (EDT)
    {"NYC", "WL", "11/02/2025 01:10:00", "1.2"},  // earlier: the repeated hour (EST)
    {"NYC", "WL", "11/02/2025 01:40:00", "1.3"},
    {"STN1", "NOPE", "01/01/2004 01:00:00", "5"},
};

class ExchangeFormatsTest : public ::testing::Test {
 protected:
  // Runs once before any test in the suite. NYC has no TZONE_CODE, so its offsets come from this
  // TZ; tzset makes the C library pick up the new value.
  static void SetUpTestSuite() {
    RegisterBuiltinStores();
    setenv("TZ", "America/New_York", 1);  // the zone of stations without zone fields
    tzset();
  }

  // STN1 gets a SHEF_ID and the fixed zone EST. kUmlaut gets a SHEF_ID and the zone +01:00. kOdd
  // gets only the zone UTC and no SHEF_ID, so SHEF refuses it. NYC gets a SHEF_ID but no zone.
  // Every table sensor is enabled.
  void SetUp() override {
    const auto station = [&](const char* name, const char* field, const char* value) {
      lookup_->Set(SetupKey("STATION", name, "", field), value);
    };
    station("STN1", "SHEF_ID", "STN1");
    station("STN1", "SITE_LONG_NAME", "Pump 1 at R\xEDo");
    station("STN1", "TZONE_CODE", "EST");
    station(kUmlaut, "SHEF_ID", "MUHLE");
    station(kUmlaut, "TZONE_CODE", "UTC+01:00");
    station(kOdd, "TZONE_CODE", "UTC");
    station("NYC", "SHEF_ID", "NYC01");
    for (const TReading& reading : kReadings) {
      lookup_->SetSensor(reading.Station, reading.Sensor, "Enable", "TRUE");
    }
    // Gives WL and Q a PE code and units at all four stations. NOPE gets neither, so SHEF refuses
    // it and ZRXP writes an empty unit.
    const auto sensor = [&](const char* name, const char* pe, const char* units) {
      for (const char* st : {"STN1", kUmlaut, kOdd, "NYC"}) {
        lookup_->SetSensor(st, name, "SHEF_PE_CODE", pe);
        lookup_->SetSensor(st, name, "UNITS", units);
      }
    };
    sensor("WL", "HG", "ft");
    sensor("Q", "QR", "m3/s");
    // This has to come after sensor("WL", ...), which sets "ft" for kUmlaut too; otherwise the
    // ZRXP row for kUmlaut would not read "m".
    lookup_->SetSensor(kUmlaut, "WL", "UNITS", "m");
  }

  // Runs the table through a store of `type` writing "EX\exchange" files;
  // the error texts of the readings in `errors`.
  std::string Write(uint8_t type, std::vector<std::string>& errors) {
    // The returned path assumes the store turns the backslash folder "EX\" and the picture
    // "exchange" into folder_/EX/exchange plus its format's extension.
    TRuraDodudGroupSetup setup;
    setup.Enabled = true;
    setup.StoreType = type;
    setup.DatabaseName = "EXCHANGE";
    setup.LogFolder = "EX\\";
    setup.FileNamePicture = "exchange";
    std::unique_ptr<TGenServer> store = CreateStore(setup, context_);
    store->Prepare();
    std::string info, error;
    // A failed Connect is only recorded; the readings are still sent, and their errors show what
    // happened.
    EXPECT_TRUE(store->Connect("qvruradodud", error)) << error;
    for (const TReading& r : kReadings) {
      info.clear();
      error.clear();
      bool stored = false;
      // Alarms go through StoreAlarmValue with source "$ALARM" and all other readings through
      // StoreReading with "$GOESTIMED". The CSV source column shows this difference.
      if (r.Alarm) {
        stored = store->StoreAlarmValue(r.Station, r.Sensor, "$ALARM", r.Tag, r.Value, r.IsText,
                                        info, error);
      } else {
        stored = store
                     ->StoreReading(r.Station, r.Sensor, "$GOESTIMED", r.Tag, r.Value, r.IsText,
                                    info, error)
                     .Stored;
      }
      // errors gets exactly one entry per table row, in order. It is empty when the reading was
      // stored, and "(not stored)" when the store refused it without giving a message.
      errors.push_back(stored ? "" : error.empty() ? "(not stored)" : error);
    }
    // The store is disconnected before the path is returned, and callers read the file only after
    // that.
    store->Disconnect();
    // Any type other than CSV or ZRXP gets ".shef".
    const std::string ext = type == kStoreCsv ? ".csv" : type == kStoreZrxp ? ".zrx" : ".shef";
    return (folder_.Path() / "EX" / ("exchange" + ext)).string();
  }

  // Members are initialized in declaration order, and context_ uses both lookup_ and folder_, so
  // these three must stay in this order.
  TTestFolder folder_{"exchange_formats"};
  std::shared_ptr<TMemorySetupLookup> lookup_ = std::make_shared<TMemorySetupLookup>();
  TStorageContextPtr context_ = MakeContext(lookup_, {.Env = folder_.Env()});
};

// CSV accepts all twelve rows, including text, NaN and the sensor with no codes. Each offset comes
// from the station's zone: STN1 -05:00, kUmlaut +01:00, kOdd +00:00, and NYC -04:00 then -05:00
// across the repeated hour.
TEST_F(ExchangeFormatsTest, CsvIsReadBackByThreeParsers) {
  std::vector<std::string> errors;
  const std::string file = Write(kStoreCsv, errors);
  for (size_t i = 0; i < errors.size(); ++i) EXPECT_EQ(errors[i], "") << i;
  // The quality field is always empty here. An alarm of "Y" also switches the source to "$ALARM".
  const auto row = [](const char* time, const char* station, const char* sensor, const char* value,
                      const char* alarm = "N") {
    return Row(
        {time, station, sensor, value, "", alarm, alarm[0] == 'Y' ? "$ALARM" : "$GOESTIMED"});
  };
  const std::string expected =
      Row({"time", "station", "sensor", "value", "quality", "alarm", "source"}) +
      row("2003-12-31T23:59:05-05:00", "STN1", "WL", "12.50") +
      row("2004-01-01T00:14:05-05:00", "STN1", "WL", "NaN") +
      row("2004-01-01T00:00:00-05:00", "STN1", "Q", "1e3") +
      row("2004-01-01T00:30:00-05:00", "STN1", "WL", "OPEN") +
      row("2004-01-01T00:45:00-05:00", "STN1", "WL", "13.0", "Y") +
      row("2004-06-01T12:00:00+01:00", kUmlaut, "WL", "-0.25") +
      row("2004-06-01T12:00:00+00:00", kOdd, "WL", "7") +
      row("2004-06-01T12:15:00+00:00", kOdd, "WL", "8") +
      row("2025-11-02T01:30:00-04:00", "NYC", "WL", "1.1") +
      row("2025-11-02T01:10:00-05:00", "NYC", "WL", "1.2") +
      row("2025-11-02T01:40:00-05:00", "NYC", "WL", "1.3") +
      row("2004-01-01T01:00:00-05:00", "STN1", "NOPE", "5");
  // All three parsers must print the same table. A quoting or line-end quirk that only one of them
  // tolerates would fail here.
  for (const char* reader : {"csv", "csvkit", "mlr"}) {
    EXPECT_EQ(ReadBack(reader, file), expected) << reader;
  }
  const std::string text = ReadFile(file);
  // This checks the raw bytes. The search includes the CRLF before the row, so the row must start
  // a line; the field is wrapped in quotes and its inner quotes are doubled.
  EXPECT_NE(text.find("\r\n2004-06-01T12:00:00+00:00,\"A|B,\"\"C\"\"\",WL,7,,N,$GOESTIMED\r\n"),
            std::string::npos)
      << "quoted, its quotes doubled";
}

// ZRXP refuses the text value and both kOdd rows, and stores the other nine.
TEST_F(ExchangeFormatsTest, ZrxpMatchesItsGoldenFileAndReadsBack) {
  std::vector<std::string> errors;
  const std::string file = Write(kStoreZrxp, errors);
  EXPECT_EQ(ReadFile(file), ReadFile(QV_EXCHANGE_GOLDEN "/readings.zrx"));
  // The refusals say why.
  EXPECT_NE(errors[3].find("the text value \"OPEN\" cannot be written: ZRXP values are numbers"),
            std::string::npos)
      << errors[3];
  for (const size_t i : {6u, 7u}) {
    EXPECT_NE(errors[i].find("the station name \"A|B,\"C\"\" holds '|', which a ZRXP header "
                             "cannot hold"),
              std::string::npos)
        << errors[i];
  }
  for (const size_t i : {0u, 1u, 2u, 4u, 5u, 8u, 9u, 10u, 11u}) EXPECT_EQ(errors[i], "") << i;
  // Every time back in UTC, by the offset of its block.
  const std::string expected =
      Row({"STN1.WL", "ft", "2004-01-01T04:59:05Z", "12.50", "200"}) +
      Row({"STN1.WL", "ft", "2004-01-01T05:14:05Z", "missing", "255"}) +
      Row({"STN1.Q", "m3/s", "2004-01-01T05:00:00Z", "1000", "200"}) +
      Row({"STN1.WL", "ft", "2004-01-01T05:45:00Z", "13.0", "100"}) +
      Row({std::string(kUmlaut) + ".WL", "m", "2004-06-01T11:00:00Z", "-0.25", "200"}) +
      Row({"NYC.WL", "ft", "2025-11-02T05:30:00Z", "1.1", "200"}) +
      Row({"NYC.WL", "ft", "2025-11-02T06:10:00Z", "1.2", "200"}) +
      Row({"NYC.WL", "ft", "2025-11-02T06:40:00Z", "1.3", "200"}) +
      Row({"STN1.NOPE", "", "2004-01-01T06:00:00Z", "5", "200"});
  EXPECT_EQ(ReadBack("zrxp", file), expected);
}

// SHEF writes stations under their SHEF_ID (MUHLE, NYC01) rather than their names.
TEST_F(ExchangeFormatsTest, ShefMatchesItsGoldenFileAndReadsBack) {
  std::vector<std::string> errors;
  const std::string file = Write(kStoreShef, errors);
  EXPECT_EQ(ReadFile(file), ReadFile(QV_EXCHANGE_GOLDEN "/readings.shef"));
  EXPECT_NE(errors[3].find("the text value \"OPEN\" cannot be written: SHEF values are numbers"),
            std::string::npos)
      << errors[3];
  // Missing codes: said once, then passed over without a word.
  EXPECT_EQ(errors[6],
            "Station \"A|B,\"C\"\" has no SHEF_ID: its readings are not written to "
            "SHEF files");
  // The second kOdd reading gets no message, because the missing SHEF_ID was already reported for
  // the first one.
  EXPECT_EQ(errors[7], "(not stored)");
  EXPECT_EQ(errors[11],
            "Sensor \"STN1.NOPE\" has no SHEF_PE_CODE: its readings are not written "
            "to SHEF files");
  // Only the alarm row carries the comment "ALARM". kOdd, NOPE and the text value are absent.
  const std::string expected = Row({"STN1", "2004-01-01T04:59:05Z", "HG", "12.50", "E", ""}) +
                               Row({"STN1", "2004-01-01T05:14:05Z", "HG", "missing", "E", ""}) +
                               Row({"STN1", "2004-01-01T05:00:00Z", "QR", "1000", "S", ""}) +
                               Row({"STN1", "2004-01-01T05:45:00Z", "HG", "13.0", "E", "ALARM"}) +
                               Row({"MUHLE", "2004-06-01T11:00:00Z", "HG", "-0.25", "S", ""}) +
                               Row({"NYC01", "2025-11-02T05:30:00Z", "HG", "1.1", "E", ""}) +
                               Row({"NYC01", "2025-11-02T06:10:00Z", "HG", "1.2", "E", ""}) +
                               Row({"NYC01", "2025-11-02T06:40:00Z", "HG", "1.3", "E", ""});
  EXPECT_EQ(ReadBack("shef", file), expected);
}

// The three exchange options beside a log option in one option list: each
// reading reaches every file, each written in its own format.
TEST_F(ExchangeFormatsTest, ExchangeOptionsBesideALogOption) {
  // Each option has its own folder. The yyyymmdd picture expands to the reading's date, 20260304.
  // The exchange stores add their own extension, while the log store keeps ".log" from its
  // picture.
  TRuraDodudGroups groups;
  const struct {
    const char* name;
    uint8_t type;
  } options[] = {
      {"LOG", kStoreLogger}, {"CSV", kStoreCsv}, {"ZRXP", kStoreZrxp}, {"SHEF", kStoreShef}};
  for (const auto& option : options) {
    auto item = std::make_unique<TRuraDodudGroupItem>();
    item->Setup.Enabled = true;
    item->Setup.StoreType = option.type;
    item->Setup.DatabaseName = option.name;
    item->Setup.LogFolder = std::string(option.name) + "\\";
    // The exchange stores add their format's extension, the log store none.
    item->Setup.FileNamePicture = option.type == kStoreLogger ? "yyyymmdd.log" : "yyyymmdd";
    item->Store = CreateStore(item->Setup, context_);
    item->Store->Prepare();
    groups.Add(std::move(item));
  }
  std::string info, error;
  // Only the error text is checked; it must stay empty for all four stores.
  groups.ConnectAll("qvruradodud", info, error);
  EXPECT_EQ(error, "");
  // Each StoreDataValue call sends the same reading to every store in the group and must return
  // true.
  for (const char* tag : {"03/04/2026 12:00:00", "03/04/2026 12:15:00"}) {
    EXPECT_TRUE(groups.StoreDataValue("STN1", "WL", "$GOESTIMED", tag, "4.25", false, info, error))
        << error;
  }
  EXPECT_EQ(ReadFile("LOG/20260304.log"),
            "03/04/2026 12:00:00,STN1.WL,4.25\r\n03/04/2026 12:15:00,STN1.WL,4.25\r\n");
  EXPECT_EQ(ReadBack("csv", "CSV/20260304.csv"),
            Row({"time", "station", "sensor", "value", "quality", "alarm", "source"}) +
                Row({"2026-03-04T12:00:00-05:00", "STN1", "WL", "4.25", "", "N", "$GOESTIMED"}) +
                Row({"2026-03-04T12:15:00-05:00", "STN1", "WL", "4.25", "", "N", "$GOESTIMED"}));
  // STN1 is on EST, so 12:00 at -05:00 is 17:00Z, and 12:15 is 17:15Z.
  EXPECT_EQ(ReadBack("zrxp", "ZRXP/20260304.zrx"),
            Row({"STN1.WL", "ft", "2026-03-04T17:00:00Z", "4.25", "200"}) +
                Row({"STN1.WL", "ft", "2026-03-04T17:15:00Z", "4.25", "200"}));
  EXPECT_EQ(ReadBack("shef", "SHEF/20260304.shef"),
            Row({"STN1", "2026-03-04T17:00:00Z", "HG", "4.25", "E", ""}) +
                Row({"STN1", "2026-03-04T17:15:00Z", "HG", "4.25", "E", ""}));
}

// The SHEF readings of sensors without codes are no store failure.
TEST_F(ExchangeFormatsTest, ShefPassesOverMissingCodesAsUnheld) {
  // The setup is neither enabled nor named; the type and folder are enough to write SHEF files.
  // The Connect result is not checked.
  TRuraDodudGroupSetup setup;
  setup.StoreType = kStoreShef;
  setup.LogFolder = "EX\\";
  std::unique_ptr<TGenServer> store = CreateStore(setup, context_);
  store->Prepare();
  std::string info, error;
  store->Connect("qvruradodud", error);
  const TReadingOutcome outcome =
      store->StoreReading("STN1", "NOPE", "$GOESTIMED", kReadings[0].Tag, "1", false, info, error);
  // A reading without a PE code is reported as kUnheld with Stored false, so a caller can tell it
  // apart from a write that failed.
  EXPECT_FALSE(outcome.Stored);
  EXPECT_EQ(outcome.Verdict, TFilterVerdict::kUnheld);
}

// Quality texts, which only some inputs carry: each format writes or
// refuses them, and its reader reads what was written.
TEST_F(ExchangeFormatsTest, QualityTextsInEachFormat) {
  // A null Zrxp or Shef means that Append into that format must return false for this case. CSV
  // must accept every case.
  struct Case {
    const char* Quality;
    bool Alarm;
    const char* Csv;   // the quality field read back
    const char* Zrxp;  // the status read back, or null when refused
    const char* Shef;  // the comment read back, or null when refused
  };
  const std::string long_text(70, 'q');  // with "; ALARM" past 80 columns
  const Case cases[] = {
      {"good, checked", false, "good, checked", nullptr, "good, checked"},
      {"150", false, "150", "150", "150"},
      {"say \"hi\"", false, "say \"hi\"", nullptr, nullptr},
      {"line\r\nbreak", false, "line\r\nbreak", nullptr, nullptr},
      {long_text.c_str(), true, long_text.c_str(), nullptr, nullptr},
      {"estimated", true, "estimated", nullptr, "estimated; ALARM"},
  };
  TExchangeStation station;
  station.SHEF_ID = "STN1";
  station.TZONE_CODE = "UTC";
  const TExchangeSensor sensor{"HG", "ft"};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Quality);
    TExchangeRecord record =
        MakeExchangeRecord("STN1", "WL", station, sensor, EncodeTimeValue(2004, 1, 1, 0, 0, 0),
                           "1.5", false, "$GOESTIMED");
    record.Quality = c.Quality;
    record.Alarm = c.Alarm;
    TCsvFormat csv;
    TZrxpFormat zrxp;
    TShefFormat shef;
    // Each case writes straight through PosixEnv to files named after the case.
    TExchangeFileSet files(4);
    files.UseFileEnv(PosixEnv());
    std::string why;
    // A fresh name per case keeps each read-back to the single record of that case.
    const std::string name = "q" + std::to_string(n++);
    ASSERT_TRUE(files.Append(name + ".csv", csv, record, why)) << why;
    EXPECT_EQ(files.Append(name + ".zrx", zrxp, record, why), c.Zrxp != nullptr) << why;
    EXPECT_EQ(files.Append(name + ".shef", shef, record, why), c.Shef != nullptr) << why;
    // Files are closed before the readers run, so they see everything that was appended.
    files.CloseAll();
    const std::string csv_rows = ReadBack("csv", name + ".csv");
    // find is used rather than an exact match because the reader also prints the header row.
    EXPECT_NE(csv_rows.find(Row({"2004-01-01T00:00:00+00:00", "STN1", "WL", "1.5", c.Quality,
                                 c.Alarm ? "Y" : "N", "$GOESTIMED"})),
              std::string::npos)
        << csv_rows;
    if (c.Zrxp != nullptr) {
      EXPECT_EQ(ReadBack("zrxp", name + ".zrx"),
                Row({"STN1.WL", "ft", "2004-01-01T00:00:00Z", "1.5", c.Zrxp}));
    }
    if (c.Shef != nullptr) {
      EXPECT_EQ(ReadBack("shef", name + ".shef"),
                Row({"STN1", "2004-01-01T00:00:00Z", "HG", "1.5", "E", c.Shef}));
    }
  }
}

// A message that would pass 80 columns goes on in a continuation line.
TEST_F(ExchangeFormatsTest, ShefContinuesPastEightyColumns) {
  // The eight-letter ID, the seven-letter PE code and the 40-character quoted message together do
  // not fit on one 80-column line.
  TExchangeStation station;
  station.SHEF_ID = "LONGID01";
  station.TZONE_CODE = "UTC";
  TExchangeRecord record =
      MakeExchangeRecord("S", "W", station, {"HGIRZZZ", "m"}, EncodeTimeValue(2004, 1, 1, 0, 0, 0),
                         "123.456", false, "$GOESTIMED");
  record.Quality = std::string(40, 'x');
  TShefFormat shef;
  TExchangeFileSet files(1);
  files.UseFileEnv(PosixEnv());
  std::string why;
  ASSERT_TRUE(files.Append("long.shef", shef, record, why)) << why;
  files.CloseAll();
  // The header line holds the ID, the date and the time and zone fields, ends in CRLF, and is
  // followed by the ".A1" continuation line with the code, the value and the quoted message.
  const std::string head = ".A LONGID01 20040101 Z DH000000/DUS\r\n";
  EXPECT_EQ(ReadFile("long.shef"), head + ".A1 HGIRZZZ 123.456 \"" + record.Quality + "\"\r\n");
  // The reader joins the two lines back together and returns the full 40-character message as the
  // comment.
  EXPECT_EQ(ReadBack("shef", "long.shef"),
            Row({"LONGID01", "2004-01-01T00:00:00Z", "HGIRZZZ", "123.456", "S", record.Quality}));
}

}  // namespace
}  // namespace qv
