// The WaterML 2.0 and HydroJSON stores on real files, read back by OWSLib
// and xmllint, Python's json and jq: whole documents after every reading,
// however the readings of stations and sensors interleave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/env/posix_env.h"
#include "storage/exchange/hydrojson_store.h"
#include "storage/exchange/testing/document_readers.h"
#include "storage/exchange/waterml2_store.h"
#include "storage/files/log_server.h"
#include "storage/storage_groups.h"
#include "storage/store_types.h"
#include "storage/testing/memory_setup_lookup.h"
#include "storage/testing/test_folder.h"
#include "text/formatter.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// A document store type, the readers of its files and what they read from
// the readings of kReadings.
struct TDocumentKind {
  uint8_t Type;
  const char* File;  // the day's file
  std::function<TReaderOutput(const std::vector<std::string>&)> Check;
  std::function<TReaderOutput(const std::vector<std::string>&)> Read;
  const char* Expected;
};

void PrintTo(const TDocumentKind& kind, std::ostream* out) { *out << kind.File; }

TReaderOutput CheckAndReadXml(const std::vector<std::string>& paths) {
  const TReaderOutput lint = CheckXmlFiles(paths);
  return lint.Ok ? ReadWaterMl2Files(paths) : lint;
}

// Europe/Berlin goes back from 03:00 CEST to 02:00 CET on 2023-10-29.
struct TReadingRow {
  const char* Station;
  const char* Sensor;
  int Hour, Minute;
  const char* Value;
  bool IsText = false;
  bool Alarm = false;
};
const TReadingRow kReadings[] = {
    {"STN1", "WL", 2, 0, "12.5"},       {"STN1", "Q", 2, 0, "3.25"},
    {"STN2", "WL", 2, 30, "1"},  // the first 02:30 (summer time)
    {"STN1", "WL", 2, 15, "DRY", true}, {"STN2", "WL", 2, 45, "2"},
    {"STN2", "WL", 2, 30, "3"},  // after 02:45 summer time: the second 02:30
    {"STN1", "WL", 2, 30, "NaN"},       {"STN1", "Q", 2, 30, "99", false, true},
};

// Readings of kReadings, in the order they were stored (runs of one series
// are one observation member each).
constexpr char kWaterMl2Reading[] =
    "STN1|WL|Upper Weir & Co|m|Continuous|2023-10-29T02:00:00+01:00|12.5||||\n"
    "STN1|Q|Upper Weir & Co|m3/s|Continuous|2023-10-29T02:00:00+01:00|3.25||||\n"
    "STN2|WL|STN2||Continuous|2023-10-29T02:30:00+02:00|1.0||||\n"
    "STN1|WL|Upper Weir & Co|m|Continuous|2023-10-29T02:15:00+01:00|nan|missing|inapplicable|"
    "DRY|\n"
    "STN2|WL|STN2||Continuous|2023-10-29T02:45:00+02:00|2.0||||\n"
    "STN2|WL|STN2||Continuous|2023-10-29T02:30:00+01:00|3.0||||\n"
    "STN1|WL|Upper Weir & Co|m|Continuous|2023-10-29T02:30:00+01:00|nan|missing|missing||\n"
    "STN1|Q|Upper Weir & Co|m3/s|Continuous|2023-10-29T02:30:00+01:00|99.0|suspect|||\n";

// The same readings by site and series.
constexpr char kHydroJsonReading[] =
    "STN1|Upper Weir & Co|47.25|8.5|WL|m|2023-10-29T02:00:00+01:00|12.5|\n"
    "STN1|Upper Weir & Co|47.25|8.5|WL|m|2023-10-29T02:15:00+01:00|DRY|\n"
    "STN1|Upper Weir & Co|47.25|8.5|WL|m|2023-10-29T02:30:00+01:00|null|\n"
    "STN1|Upper Weir & Co|47.25|8.5|Q|m3/s|2023-10-29T02:00:00+01:00|3.25|\n"
    "STN1|Upper Weir & Co|47.25|8.5|Q|m3/s|2023-10-29T02:30:00+01:00|99|alarm\n"
    "STN2|STN2|null|null|WL||2023-10-29T02:30:00+02:00|1|\n"
    "STN2|STN2|null|null|WL||2023-10-29T02:45:00+02:00|2|\n"
    "STN2|STN2|null|null|WL||2023-10-29T02:30:00+01:00|3|\n";

// A fresh folder, Europe/Berlin as the system's zone, and the setup of
// two stations.
class DocumentSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* zone = std::getenv("TZ")) old_zone_ = zone;
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    folder_ = std::make_unique<TTestFolder>("docstore");
    // STN1 states its zone; STN2 has no setup fields: the system's zone.
    lookup_->Set(SetupKey("STATION", "STN1", "", "SITE_LONG_NAME"), "Upper Weir & Co");
    lookup_->Set(SetupKey("STATION", "STN1", "", "LATITUDE"), "47.25");
    lookup_->Set(SetupKey("STATION", "STN1", "", "LONGITUDE"), "8.5");
    lookup_->Set(SetupKey("STATION", "STN1", "", "TZONE_CODE"), "UTC+01");
    lookup_->SetSensor("STN1", "WL", "UNITS", "m");
    lookup_->SetSensor("STN1", "Q", "UNITS", "m3/s");
    for (const char* station : {"STN1", "STN2"}) {
      for (const char* sensor : {"WL", "Q"}) lookup_->SetSensor(station, sensor, "Enable", "TRUE");
    }
  }
  void TearDown() override {
    folder_.reset();
    if (old_zone_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", old_zone_.c_str(), 1);
    }
    tzset();
  }

  std::shared_ptr<TMemorySetupLookup> lookup_ = std::make_shared<TMemorySetupLookup>();
  std::unique_ptr<TTestFolder> folder_;
  std::string old_zone_;
  std::string info_;
  std::string error_;
};

class DocumentStoreTest : public DocumentSetupTest,
                          public ::testing::WithParamInterface<TDocumentKind> {
 protected:
  std::unique_ptr<TGenServer> MakeStore() {
    TRuraDodudGroupSetup setup;
    setup.StoreType = GetParam().Type;
    setup.FileNamePicture = "yyyymmdd";
    RegisterStoreClasses();
    std::unique_ptr<TGenServer> store =
        CreateStore(setup, MakeContext(lookup_, {.Env = folder_->Env()}));
    store->Prepare();
    std::string error;
    EXPECT_TRUE(store->Connect("qvruradodud", error)) << error;
    return store;
  }

  static void RegisterStoreClasses() {
    RegisterWaterMl2Store();
    RegisterHydroJsonStore();
  }

  bool Store(TGenServer& store, const TReadingRow& row) {
    const std::string tag =
        FormatText("%j", EncodeTimeValue(2023, 10, 29, row.Hour, row.Minute, 0));
    info_.clear();
    error_.clear();
    if (row.Alarm) {
      return store.StoreAlarmValue(row.Station, row.Sensor, "$ALARM", tag, row.Value, row.IsText,
                                   info_, error_);
    }
    return store.StoreDataValue(row.Station, row.Sensor, "$GOESRANDOM", tag, row.Value, row.IsText,
                                info_, error_);
  }
};

using DocumentOptionsTest = DocumentSetupTest;

// The file is a whole document after every reading; in the end it holds
// every reading, each time with the offset it had.
TEST_P(DocumentStoreTest, WholeDocumentAfterEveryReading) {
  auto store = MakeStore();
  std::vector<std::string> snapshots;
  for (const TReadingRow& row : kReadings) {
    ASSERT_TRUE(Store(*store, row)) << error_;
    snapshots.push_back("after" + std::to_string(snapshots.size()));
    fs::copy_file(GetParam().File, snapshots.back());
  }
  const TReaderOutput checked = GetParam().Check(snapshots);
  EXPECT_TRUE(checked.Ok) << checked.Text;
  const TReaderOutput read = GetParam().Read({GetParam().File});
  ASSERT_TRUE(read.Ok) << read.Text;
  EXPECT_EQ(read.Text, GetParam().Expected);
}

// A store made again (a restart) goes on with the day's document. It does
// not know the readings before the restart: a repeated hour then counts as
// its first occurrence (the second 02:30 of STN2 is read as summer time).
TEST_P(DocumentStoreTest, GoesOnAfterARestart) {
  for (const TReadingRow& row : kReadings) {
    auto store = MakeStore();
    ASSERT_TRUE(Store(*store, row)) << error_;
    EXPECT_TRUE(store->Disconnect());
  }
  std::string expected = GetParam().Expected;
  const std::string second = "2023-10-29T02:30:00+01:00|3";
  ASSERT_NE(expected.find(second), std::string::npos);
  expected.replace(expected.find(second), second.size(), "2023-10-29T02:30:00+02:00|3");
  const TReaderOutput read = GetParam().Read({GetParam().File});
  ASSERT_TRUE(read.Ok) << read.Text;
  EXPECT_EQ(read.Text, expected);
}

// A file of the day's name that is not such a document is never written
// into: the reading fails and says why.
TEST_P(DocumentStoreTest, RefusesAForeignFile) {
  fs::create_directories("LOG");
  ASSERT_TRUE(WriteWholeFile(GetParam().File, "notes, not data\n"));
  auto store = MakeStore();
  EXPECT_FALSE(Store(*store, kReadings[0]));
  EXPECT_NE(error_.find("20231029"), std::string::npos) << error_;
  EXPECT_NE(error_.find("STN1.WL"), std::string::npos) << error_;
  std::string content;
  ASSERT_TRUE(PosixEnv()->ReadWholeFile(GetParam().File, content));
  EXPECT_EQ(content, "notes, not data\n");
}

// Both document options beside a log option in one option list, each
// reading of interleaved series reaching every file: the log's lines, and
// the documents whole after every reading.
TEST_F(DocumentOptionsTest, DocumentOptionsBesideALogOption) {
  TRuraDodudGroups groups;
  RegisterLOGServer();
  RegisterWaterMl2Store();
  RegisterHydroJsonStore();
  for (const uint8_t type : {kStoreLogger, kStoreWaterMl2, kStoreHydroJson}) {
    auto item = std::make_unique<TRuraDodudGroupItem>();
    item->Setup.Enabled = true;
    item->Setup.StoreType = type;
    item->Setup.DatabaseName = "OPT" + std::to_string(type);
    item->Setup.LogFolder = item->Setup.DatabaseName + "\\";
    item->Setup.FileNamePicture = type == kStoreLogger ? "yyyymmdd.log" : "yyyymmdd";
    item->Store = CreateStore(item->Setup, MakeContext(lookup_, {.Env = folder_->Env()}));
    item->Store->Prepare();
    groups.Add(std::move(item));
  }
  std::string info, error;
  groups.ConnectAll("qvruradodud", info, error);
  EXPECT_EQ(error, "");
  std::vector<std::string> xml, json;
  for (int i = 0; i < 6; ++i) {
    const char* station = i % 3 == 2 ? "STN2" : "STN1";
    const char* sensor = i % 3 == 1 ? "Q" : "WL";
    const std::string tag = FormatText("%j", EncodeTimeValue(2026, 3, 4, 12, i, 0));
    ASSERT_TRUE(groups.StoreDataValue(station, sensor, "$GOESTIMED", tag, std::to_string(i), false,
                                      info, error))
        << error;
    xml.push_back("w" + std::to_string(i) + ".xml");
    fs::copy_file("OPT23/20260304.xml", xml.back());
    json.push_back("h" + std::to_string(i) + ".json");
    fs::copy_file("OPT24/20260304.json", json.back());
  }
  std::string log;
  ASSERT_TRUE(PosixEnv()->ReadWholeFile("OPT3/20260304.log", log));
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 6) << log;
  const TReaderOutput lint = CheckXmlFiles(xml);
  EXPECT_TRUE(lint.Ok) << lint.Text;
  const TReaderOutput owslib = ReadWaterMl2Files(xml);
  EXPECT_TRUE(owslib.Ok) << owslib.Text;
  EXPECT_EQ(std::count(owslib.Text.begin(), owslib.Text.end(), '\n'), 6 + 21) << owslib.Text;
  const TReaderOutput parsed = ReadHydroJsonFiles(json);
  EXPECT_TRUE(parsed.Ok) << parsed.Text;
  EXPECT_EQ(JqSeriesCounts(json.back()).Text, "STN1.WL 2\nSTN1.Q 2\nSTN2.WL 2\n");
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DocumentStoreTest,
    ::testing::Values(TDocumentKind{kStoreWaterMl2, "LOG/20231029.xml", CheckAndReadXml,
                                    ReadWaterMl2Files, kWaterMl2Reading},
                      TDocumentKind{kStoreHydroJson, "LOG/20231029.json", ReadHydroJsonFiles,
                                    ReadHydroJsonFiles, kHydroJsonReading}),
    [](const auto& info) {
      return std::string(info.param.Type == kStoreWaterMl2 ? "WaterMl2" : "HydroJson");
    });

}  // namespace
}  // namespace qv
