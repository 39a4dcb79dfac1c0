// The store contract: what every store type of the family does, whatever it
// stores in. Each type runs the same cases in a fresh folder (its files, its
// backup log) with an SQLite alias for the database stores, and the stores
// that need a procedure schema once more on PostgreSQL (under
// scripts/with-services), where they connect. The stores' own suites cover
// what they store.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/workbook/ooxml_workbook.h"
#include "platform/xml/pugi_xml_document_check.h"
#include "storage/builtin_stores.h"
#include "storage/files/day_file.h"
#include "storage/storage_groups.h"
#include "storage/store_types.h"
#include "storage/testing/memory_setup_lookup.h"
#include "storage/testing/test_folder.h"
#include "tests/db_test_support.h"
#include "tests/hdb_test_support.h"
#include "text/text_helpers.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr char kTag[] = "12/31/2003 23:59:05";

// How the suite gives one store type a place to store.
struct TStoreKit {
  uint8_t Type;
  // It stores through a database alias, and keeps in its backup log a
  // reading the filter could not decide.
  bool Database;
  // The `qvdb create --kind` schema it needs to connect, on PostgreSQL; null
  // when the family tables of the SQLite alias serve.
  const char* ProcedureSchema = nullptr;
};

// Every store type of the table, one line each.
const TStoreKit kKits[] = {
    {kStoreVardex, false},         // day data files
    {kStoreOracle, true},          // SQL store
    {kStoreLogger, false},         // log files
    {kStoreAccess, true},          // SQL store
    {kStoreExcel, false},          // workbooks
    {kStoreXml, false},            // XML documents
    {kStoreSqlServer, true},       // SQL store
    {kStoreHdb, true, "hdb"},      // HDB procedures
    {kStoreInSql, true, "insql"},  // InSQL procedures
    {kStoreCsv, false},            // CSV exchange files
    {kStoreZrxp, false},           // ZRXP exchange files
    {kStoreShef, false},           // SHEF exchange files
    {kStoreWaterMl2, false},       // WaterML 2.0 documents
    {kStoreHydroJson, false},      // HydroJSON documents
};

// One run of the suite: a store type on one engine.
struct TContractRun {
  TStoreKit Kit;
  TestEngine Engine = TestEngine::kSqlite;
};

// Each kit on SQLite, and the kits with a procedure schema on PostgreSQL.
std::vector<TContractRun> Runs() {
  std::vector<TContractRun> runs;
  for (const TStoreKit& kit : kKits) {
    runs.push_back({kit});
    if (kit.ProcedureSchema != nullptr) runs.push_back({kit, TestEngine::kPostgresql});
  }
  return runs;
}

std::string RunName(const ::testing::TestParamInfo<TContractRun>& info) {
  std::string name;
  for (const char c : std::string(FindStoreType(info.param.Kit.Type)->Name)) {
    if (std::isalnum(static_cast<unsigned char>(c))) name.push_back(c);
  }
  name += std::to_string(info.param.Kit.Type);
  if (info.param.Engine == TestEngine::kPostgresql) name += "Postgresql";
  return name;
}

// Every file under `folder`, with its contents.
std::map<std::string, std::string> FilesUnder(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    files[it->path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

class StoreContractTest : public ::testing::TestWithParam<TContractRun> {
 protected:
  static void SetUpTestSuite() { RegisterBuiltinStores(); }

  void SetUp() override {
    std::string why;
    if (GetParam().Engine == TestEngine::kSqlite) {
      ASSERT_TRUE(db_.Create(TestEngine::kSqlite, why)) << why;
    } else if (!db_.Create(TestEngine::kPostgresql, why)) {
      GTEST_SKIP() << why;
    } else {
      MakeProcedureSchema(Kit().ProcedureSchema);
    }
    context_ = MakeContext(lookup_, {.Env = folder_.Env(),
                                     .Databases = &db_.provider(),
                                     .Workbooks = &workbooks_,
                                     .XmlCheck = &xml_check_});
    if (Kit().Database) {
      TDbError error;
      ASSERT_TRUE(db_.Connect()->ExecuteScript(
          "INSERT INTO QV_SITES (STATION_ID, ENABLED) VALUES ('STN1', 'Y')", error))
          << error.Message;
    }
    lookup_->SetSensor("STN1", "WL", "Enable", "TRUE");
    lookup_->SetSensor("STN1", "OFF", "Enable", "FALSE");
    // The codes an exchange format needs (SHEF's location and element).
    lookup_->Set(SetupKey("STATION", "STN1", "", "SHEF_ID"), "STN1");
    lookup_->SetSensor("STN1", "WL", "SHEF_PE_CODE", "HG");
    lookup_->SetSensor("STN1", "WL", "UNITS", "ft");
  }

  const TStoreKit& Kit() const { return GetParam().Kit; }
  // Whether the store's folder or database is ready for it: not so for a
  // procedure store on the SQLite alias, which opens but lacks its schema.
  bool Ready() const {
    return Kit().ProcedureSchema == nullptr || GetParam().Engine == TestEngine::kPostgresql;
  }

  // The schema of `qvdb create --kind kind` in the test database, which
  // comes with the family tables; the HDB schema keeps stations and
  // sensors behind views of the same names.
  void MakeProcedureSchema(const std::string& kind) {
    TDbError error;
    if (kind == "hdb") {
      ASSERT_TRUE(db_.Connect()->ExecuteScript("DROP TABLE QV_SITES, QV_SITESENSORS", error))
          << error.Message;
    }
    std::string out;
    ASSERT_EQ(RunQvdb(db_, "create --kind " + kind + " " + db_.alias(), out), 0) << out;
  }

  // The record of an option of the type in hand, named `name`.
  TRuraDodudGroupSetup Setup(const std::string& name) const {
    TRuraDodudGroupSetup setup;
    setup.Enabled = true;
    setup.StoreType = Kit().Type;
    setup.DatabaseName = Kit().Database ? db_.alias() : name;
    setup.FileStoreName = "DAT\\";
    setup.LogFolder = "LOG\\";
    return setup;
  }
  // The record of an option that cannot work: its folders lie under a
  // file, its alias leads to a closed port.
  TRuraDodudGroupSetup BlockedSetup() {
    std::ofstream("BLOCK") << "a file where the folders should be";
    std::ofstream(db_.folder() + "/aliases.conf", std::ios::app)
        << "\n[NOWHERE]\nengine = postgresql\nconnection = host=127.0.0.1 port=1 dbname=none "
           "connect_timeout=2\n";
    TRuraDodudGroupSetup setup = Setup("B");
    setup.FileStoreName = "BLOCK/DAT/";
    setup.LogFolder = "BLOCK/LOG/";
    if (Kit().Database) setup.DatabaseName = "NOWHERE";
    return setup;
  }
  // The store of `setup` as the option list makes it, connected (a store
  // that cannot connect here still runs the cases).
  std::unique_ptr<TGenServer> Make(const TRuraDodudGroupSetup& setup) {
    std::unique_ptr<TGenServer> store = CreateStore(setup, context_);
    store->Prepare();
    std::string error;
    store->Connect("qvruradodud", error);
    return store;
  }
  TReadingOutcome Store(TGenServer& store, const std::string& sensor) {
    return store.StoreReading("STN1", sensor, "$GOESTIMED", kTag, "1.5", false, info_, error_);
  }
  std::map<std::string, std::string> Files() const { return FilesUnder(folder_.Path()); }

  TTestFolder folder_{"contract"};
  TestDatabase db_;
  std::shared_ptr<TMemorySetupLookup> lookup_ = std::make_shared<TMemorySetupLookup>();
  TOoxmlWorkbookProvider workbooks_;
  TPugiXmlDocumentCheck xml_check_;
  TStorageContextPtr context_;
  std::string info_;
  std::string error_;
};

// A new store type joins the suite with its line in kKits.
TEST(StoreContract, EveryStoreTypeRunsTheContract) {
  std::set<uint8_t> kits;
  for (const TStoreKit& kit : kKits) kits.insert(kit.Type);
  for (const TStoreTypeRow& row : StoreTypeRows()) EXPECT_EQ(kits.count(row.Type), 1u) << row.Name;
}

// Where its folder or database is ready, the store connects: the other
// cases run on a working store. A procedure store on the SQLite alias
// lacks its schema and runs them on a store whose every call fails.
TEST_P(StoreContractTest, ConnectsWhereItsPlaceIsReady) {
  if (!Ready()) GTEST_SKIP() << "its procedures are on the PostgreSQL twin";
  std::unique_ptr<TGenServer> store = CreateStore(Setup("A"), context_);
  store->Prepare();
  std::string error;
  EXPECT_TRUE(store->Connect("qvruradodud", error)) << error;
  EXPECT_TRUE(store->IsConnected());
}

// While paused a data operation writes nothing, says nothing and is no
// decline of the filter.
TEST_P(StoreContractTest, PausedStoresNothing) {
  std::unique_ptr<TGenServer> store = Make(Setup("A"));
  store->SetPaused(true);
  const auto before = Files();
  info_ = error_ = "untouched";
  const TReadingOutcome outcome = Store(*store, "WL");
  EXPECT_EQ(outcome.Verdict, TFilterVerdict::kStore);
  EXPECT_EQ(info_, "untouched");
  EXPECT_EQ(error_, "untouched");
  EXPECT_EQ(Files(), before);
}

// A reading the filter declines is written nowhere, and its answer tells
// the option list that no store failed.
TEST_P(StoreContractTest, DeclinedReadingsAreNoFailure) {
  std::unique_ptr<TGenServer> store = Make(Setup("A"));
  const auto before = Files();
  const TReadingOutcome outcome = Store(*store, "OFF");
  EXPECT_EQ(outcome.Verdict, TFilterVerdict::kDeclined);
  EXPECT_TRUE(outcome.Stored || outcome.Declined());
  EXPECT_EQ(Files(), before);
}

// A reading the setup application could not decide is reported as not
// stored (message 661); a database store keeps it in its backup log.
TEST_P(StoreContractTest, UndecidedReadingsAreReportedAndKept) {
  std::unique_ptr<TGenServer> store = Make(Setup("A"));
  lookup_->SetUnreachable(true);
  const auto before = Files();
  const TReadingOutcome outcome = Store(*store, "WL");
  EXPECT_FALSE(outcome.Stored);
  EXPECT_EQ(outcome.Verdict, TFilterVerdict::kUndecided);
  EXPECT_NE(error_.find("Error 661: QV Setup cannot be reached and the setup of \"STN1.WL\" is "
                        "not known: data for 12/31/2003 23:59:05 not stored"),
            std::string::npos)
      << error_;
  std::string kept;
  for (const auto& [name, text] : Files()) {
    if (before.count(name) == 0 || before.at(name) != text) kept += text;
  }
  if (Kit().Database) {
    EXPECT_NE(kept.find("STN1.WL," + std::string(kTag) + ",STN1.WL,1.5"), std::string::npos)
        << kept;
  } else {
    EXPECT_EQ(kept, "");
  }
}

// A store whose database or folder cannot be used says so, throws nothing,
// and reports a reading as not stored, with a reason.
TEST_P(StoreContractTest, AStoreThatCannotConnectFailsCleanly) {
  std::unique_ptr<TGenServer> store = CreateStore(BlockedSetup(), context_);
  std::string error;
  bool connected = false;
  EXPECT_NO_THROW(store->Prepare());
  EXPECT_NO_THROW(connected = store->Connect("qvruradodud", error));
  if (!connected) {
    EXPECT_NE(error, "");
    EXPECT_FALSE(store->IsConnected());
  }
  if (Kit().Database) {
    EXPECT_FALSE(connected);
  }
  TReadingOutcome outcome;
  EXPECT_NO_THROW(outcome = Store(*store, "WL"));
  EXPECT_FALSE(outcome.Stored);
  EXPECT_NE(error_, "");
}

// No data operation lets an error escape, on a store that works and on one
// that cannot reach its database or folder.
TEST_P(StoreContractTest, NoErrorEscapesAnOperation) {
  const TRuraDodudGroupSetup blocked = BlockedSetup();
  const std::string odd[] = {"", "W'L\"<&>", std::string(300, 'N'), "STN1.WL,1"};
  for (const TRuraDodudGroupSetup& setup : {Setup("A"), blocked}) {
    std::unique_ptr<TGenServer> store = Make(setup);
    std::string info, error;
    TStringList list;
    for (const std::string& text : odd) {
      SCOPED_TRACE(setup.LogFolder + " " + text);
      EXPECT_NO_THROW(
          store->StoreReading("STN1", text, "$GOESTIMED", text, text, false, info, error));
      EXPECT_NO_THROW(store->StoreReading(text, "WL", "$GOESTIMED", kTag, text, true, info, error));
      EXPECT_NO_THROW(
          store->StoreAlarmValue("STN1", text, "$ALARM", kTag, text, false, info, error));
      EXPECT_NO_THROW(store->StoreGoesQuality(text, "$QUALITY", text, text, info, error));
      EXPECT_NO_THROW(store->StoreRtuQuality(text, "$QUALITY", kTag, text, info, error));
      EXPECT_NO_THROW(store->StoreGoesBattery(text, "$BATTERY", kTag, text, info, error));
      EXPECT_NO_THROW(store->StoreRtuBattery(text, "$BATTERY", text, text, info, error));
      EXPECT_NO_THROW(store->UpdateLastUpdate(text, 1234567, info, error));
      EXPECT_NO_THROW(store->UpdateLastPoll(text, 1234567, info, error));
      EXPECT_NO_THROW(store->StoreLogMessage(text, 1234567, text, info, error));
      EXPECT_NO_THROW(store->StoreItemValue(text, "$GOESTIMED", text, false, info, error));
      EXPECT_NO_THROW(store->StoreItemValueAt("STN1", "$GOESTIMED", text, false, info, error));
      EXPECT_NO_THROW(
          store->StoreWildcardValue("STN1", "$GOESTIMED", text, true, false, info, error));
      EXPECT_NO_THROW(store->GetSensorList(text, false, list, error));
    }
    EXPECT_NO_THROW(store->PurgeOldData(info, error));
    EXPECT_NO_THROW(store->ReplayBackupLog(10, info, error, {}));
    EXPECT_NO_THROW(store->Disconnect());
  }
}

// The last update and last poll of a station: a file store keeps none and
// says nothing; a database store reports what it did or why it could not.
TEST_P(StoreContractTest, LastUpdateAndLastPollTexts) {
  using Method = bool (TGenServer::*)(const std::string&, TimeValue, std::string&, std::string&);
  struct Case {
    Method Operation;
    const char* Done;    // the information text of a database store
    const char* Failed;  // the error text of a database store that cannot
  };
  const Case cases[] = {
      {&TGenServer::UpdateLastUpdate,
       "Updated Last Update data: \"STN1\" at \"12/31/2003 23:59:05\"",
       "Error 615: Unable to update Last Update data: \"STN1\""},
      {&TGenServer::UpdateLastPoll, "Updated Last Poll data: \"STN1\" at \"12/31/2003 23:59:05\"",
       "Error 660: Unable to update Last Poll data: \"STN1\""},
  };
  std::unique_ptr<TGenServer> store = Make(Setup("A"));
  for (const Case& c : cases) {
    std::string info, error;
    const bool done =
        ((*store).*c.Operation)("STN1", EncodeTimeValue(2003, 12, 31, 23, 59, 5), info, error);
    if (!Kit().Database) {
      EXPECT_TRUE(done);
      EXPECT_EQ(info + error, "");
    } else if (Ready()) {
      EXPECT_TRUE(done) << error;
      EXPECT_NE(info.find(c.Done), std::string::npos) << info;
    } else {
      EXPECT_FALSE(done);
      EXPECT_NE(error.find(c.Failed), std::string::npos) << error;
    }
  }
}

// A purge deletes only the option's own files: another option's data,
// the quality logs and foreign files in its folders stay.
TEST_P(StoreContractTest, PurgeDeletesOnlyTheOptionsOwnFiles) {
  const char* foreign[] = {"LOG/notes.txt",       "LOG/19990101.dat", "LOG/QL990101.Log",
                           "LOG/RTUQL990101.Log", "LOG/readme.log",   "DAT/19990101.txt"};
  fs::create_directories("LOG");
  fs::create_directories("DAT");
  for (const char* name : foreign) std::ofstream(name) << "kept\r\n";
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24 * 3650);
  for (const char* name : foreign) fs::last_write_time(name, old_time);
  TRuraDodudGroupSetup setup = Setup("A");
  setup.KeepDays = 1;
  setup.FileNamePicture = "yyyymmdd.log";
  std::unique_ptr<TGenServer> store = Make(setup);
  // An old data file of the option's own goes, so the purge did run.
  std::vector<std::string> own;
  for (const TWrittenFiles& files : store->WrittenFiles()) {
    if (files.Role != TWrittenFiles::TRole::kData) continue;
    TDayFile name(files.Picture, files.Folder, files.DefaultExtension);
    own.push_back(NativePath(name.FileNameFor(EncodeTimeValue(1999, 1, 2, 0, 0, 0))));
    std::ofstream(own.back()) << "old\r\n";
  }
  store->PurgeOldData(info_, error_);
  for (const char* name : foreign) EXPECT_TRUE(fs::exists(name)) << name;
  for (const std::string& name : own) EXPECT_FALSE(fs::exists(name)) << name;
}

// Two options of the type on one setup: when the store writes data files,
// the second is refused before it writes one; otherwise both connect.
TEST_P(StoreContractTest, TwoOptionsNeverWriteOneFile) {
  TRuraDodudGroups groups;
  for (const char* name : {"A", "B"}) {
    auto item = std::make_unique<TRuraDodudGroupItem>();
    item->Setup = Setup(name);
    item->Setup.DatabaseName = Kit().Database ? db_.alias() : name;
    item->Store = CreateStore(item->Setup, context_);
    item->Store->Prepare();
    groups.Add(std::move(item));
  }
  bool writes_data = false;
  for (const TWrittenFiles& files : CreateStore(Setup("A"), context_)->WrittenFiles()) {
    writes_data = writes_data || files.Role == TWrittenFiles::TRole::kData;
  }
  std::string info, error;
  groups.ConnectAll("qvruradodud", info, error);
  const bool refused = error.find("Error 680: Storage option \"B\"") != std::string::npos;
  EXPECT_EQ(refused, writes_data) << error;
  if (refused) {
    EXPECT_NE(error.find("no two storage options write one file"), std::string::npos) << error;
    const auto before = Files();
    groups.StoreDataValue("STN1", "WL", "$GOESTIMED", kTag, "1", false, info, error);
    EXPECT_EQ(Files().size(), before.size() + 1) << "only the first option writes its file";
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreContractTest, ::testing::ValuesIn(Runs()), RunName);

}  // namespace
}  // namespace qv
