/*
 * Builds real stores from small option descriptions, collects the files each declares, and checks
 * what ClaimWrittenFiles decides against expected refusal texts, quality-log writers and notices.
 * Expected texts use "@" for the test folder's root, which Rooted expands. The last test stores
 * values and quality texts through each store and checks that every file written on disk matches
 * one of its declared names.
 */
#include "storage/written_file_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "storage/files/dated_file_names.h"
#include "storage/files/dated_name_overlap.h"
#include "storage/files/excel_server.h"
#include "storage/files/file_server.h"
#include "storage/files/log_server.h"
#include "storage/files/xml_server.h"
#include "storage/store_types.h"
#include "storage/testing/memory_setup_lookup.h"
#include "storage/testing/test_folder.h"
#include "text/formatter.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// An option of the setup: its name, store type, folder and picture.
struct Option {
  const char* name;
  uint8_t type;
  // The defaults give the standard picture in LOG\, so cases name only what differs.
  const char* folder = "LOG\\";
  const char* picture = "yyyymmdd.log";
  int mode = 0;
};

// What the check must decide for one option: accepted (refusal null) or
// refused with this text after "Error 680: Storage option ", the working
// folder standing for "@"; and the options its quality logs are left to.
struct Decision {
  // Null means accepted; the text leaves out the fixed prefix the loop adds.
  const char* refusal = nullptr;
  // Checked only for accepted options; -1 means the option writes that quality log itself.
  int goes_writer = -1;
  int rtu_writer = -1;
};

struct ClaimCase {
  const char* what;
  std::vector<Option> options;
  // One decision per option, in the same order.
  std::vector<Decision> decisions;
};

// The fixture gives each test its own folder and an editable storage context that the stores
// share.
class WrittenFileCheckTest : public ::testing::Test {
 protected:
  // The store of `option` as the option list would hold it.
  std::unique_ptr<TGenServer> MakeStore(const Option& option) const {
    // Only the fields the options vary are filled in; every store shares the fixture's context.
    TRuraDodudGroupSetup setup;
    setup.Enabled = true;
    setup.DatabaseName = option.name;
    setup.StoreType = option.type;
    setup.LogFolder = option.folder;
    setup.FileNamePicture = option.picture;
    setup.FileNameMode = static_cast<uint8_t>(option.mode);
    switch (option.type) {
      case kStoreLogger:
        return std::make_unique<TLOGServer>(setup, context_);
      case kStoreExcel:
        return std::make_unique<TExcelServer>(setup, context_);
      case kStoreXml:
        return std::make_unique<TXMLServer>(setup, context_);
      // Every other type, the Vardex option included, gets the generic file store.
      default:
        return std::make_unique<TFileServer>(setup, context_);
    }
  }

  std::vector<TFileClaim> Claims(const std::vector<Option>& options) const {
    std::vector<TOptionFiles> files;
    for (const Option& option : options) {
      std::unique_ptr<TGenServer> store = MakeStore(option);
      // The label comes from the store's own setup, matching the text in the expected refusals.
      files.push_back({option.name, StoreTypeLabel(store->GetSetup()), store->WrittenFiles()});
    }
    // The folder's environment resolves the folders and gives the clock that the example names
    // come from.
    return ClaimWrittenFiles(*folder_.Env(), files);
  }

  std::string Rooted(const char* text) const {
    std::string out;
    for (const char* c = text; *c != 0; ++c) {
      // Each "@" becomes the test folder's root, as the expected texts write it.
      if (*c == '@') {
        out += root_;
      } else {
        out.push_back(*c);
      }
    }
    return out;
  }

  TTestFolder folder_{"claims"};
  // A reference into folder_, which is declared first and so is built before this and context_ use
  // it.
  const std::string& root_ = folder_.Root();
  // Tests change this shared context (quality-log settings, lookup) between calls to Claims, and
  // every store built afterward sees the change.
  std::shared_ptr<TStorageContext> context_ = MakeEditableContext(nullptr, {.Env = folder_.Env()});
};

// The decoder and RTU quality logs are on (LOG\QLyymmdd.Log, LOG\RTUQLyymmdd.Log).
TEST_F(WrittenFileCheckTest, SecondWriterOfAFileIsRefused) {
  // Each case lists options in setup order with one decision per option; the later claimant is
  // refused whatever the store types. In the pictures case the names can coincide even though
  // folder spelling and extension case differ; in the station case mode 1 lets QVLog's names reach
  // the folder QVPump writes; in the last case the refused QVExcel claims nothing, so QVXml is
  // checked only against QVLog, and QVLog2's quality logs are left to option 0.
  const ClaimCase cases[] = {
      {"workbook first, log second, on one picture",
       {{"QVExcel", kStoreExcel}, {"QVLog", kStoreLogger}},
       {{},
        {"\"QVLog\" (LOGGER - LOG\\) stores nothing: its data files would be the data files of "
         "storage option \"QVExcel\" (EXCEL - LOG\\), for example \"@LOG/20260425.log\"; no two "
         "storage options write one file"}}},
      {"log first, workbook second",
       {{"QVLog", kStoreLogger}, {"QVExcel", kStoreExcel}},
       {{},
        {"\"QVExcel\" (EXCEL - LOG\\) stores nothing: its data files would be the data files of "
         "storage option \"QVLog\" (LOGGER - LOG\\), for example \"@LOG/20260425.log\"; no two "
         "storage options write one file"}}},
      {"an XML option on the log store's picture",
       {{"QVXml", kStoreXml}, {"QVLog", kStoreLogger}},
       {{},
        {"\"QVLog\" (LOGGER - LOG\\) stores nothing: its data files would be the data files of "
         "storage option \"QVXml\" (XML - LOG\\), for example \"@LOG/20260425.log\"; no two "
         "storage options write one file"}}},
      {"pictures that name one file on different days",
       {{"QVLog", kStoreLogger, "LOG\\", "ddmmyyyy.log"},
        {"QVLog2", kStoreLogger, "./LOG/", "mmddyyyy.LOG"}},
       {{},
        {"\"QVLog2\" (LOGGER - ./LOG/) stores nothing: its data files would be the data files "
         "of storage option \"QVLog\" (LOGGER - LOG\\), for example \"@LOG/04252026.LOG\"; no "
         "two storage options write one file"}}},
      {"data files on the quality logs of another option",
       {{"QVLog", kStoreLogger}, {"QVQual", kStoreLogger, "LOG\\", "QLyymmdd.Log"}},
       {{},
        {"\"QVQual\" (LOGGER - LOG\\) stores nothing: its data files would be its own GOES "
         "quality logs, for example \"@LOG/QL260425.Log\"; no two storage options write one "
         "file"}}},
      {"station files of one option in the folder of another",
       {{"QVLog", kStoreLogger, "LOG\\", "yyyymmdd.log", 1},
        {"QVPump", kStoreExcel, "PUMP7 LOG\\", "yyyymmdd.log"}},
       {{},
        {"\"QVPump\" (EXCEL - PUMP7 LOG\\) stores nothing: its data files would be the data "
         "files of storage option \"QVLog\" (LOGGER - LOG\\), for example "
         "\"@PUMP7 LOG/20260425.log\"; no two storage options write one file"}}},
      {"a refused option claims nothing; the third is checked against the first",
       {{"QVLog", kStoreLogger},
        {"QVExcel", kStoreExcel},
        {"QVXml", kStoreXml, "LOG\\", "yyyymmdd.xml"},
        {"QVLog2", kStoreLogger, "LOG\\two\\"}},
       {{},
        {"\"QVExcel\" (EXCEL - LOG\\) stores nothing: its data files would be the data files of "
         "storage option \"QVLog\" (LOGGER - LOG\\), for example \"@LOG/20260425.log\"; no two "
         "storage options write one file"},
        {},
        {nullptr, 0, 0}}},
  };
  for (const ClaimCase& c : cases) {
    const std::vector<TFileClaim> claims = Claims(c.options);
    ASSERT_EQ(claims.size(), c.decisions.size()) << c.what;
    for (size_t i = 0; i < claims.size(); ++i) {
      const Decision& decision = c.decisions[i];
      // Accepted options expect an empty refusal.
      const std::string expected = decision.refusal == nullptr
                                       ? ""
                                       : "Error 680: Storage option " + Rooted(decision.refusal);
      EXPECT_EQ(claims[i].Refusal, expected) << c.what << ", option " << i;
      // Writer indices are compared only for accepted options; a refused option's are not part of
      // its decision.
      if (decision.refusal != nullptr) continue;
      EXPECT_EQ(claims[i].GoesQualityWriter, decision.goes_writer) << c.what << ", option " << i;
      EXPECT_EQ(claims[i].RtuQualityWriter, decision.rtu_writer) << c.what << ", option " << i;
    }
  }
}

// The quality logs are named by the decoder and RTU setups for every option:
// the first option that writes them keeps them, whatever its store, and
// the later ones leave them to it.
TEST_F(WrittenFileCheckTest, QualityLogsOfTheSameNamesAreLeftToTheFirstWriter) {
  // The Vardex option comes first, so it claims the quality logs named by the shared setup; QVLog
  // writes data to LOG\one\, yet its quality logs still fall in LOG\, as the notice shows.
  const std::vector<TFileClaim> claims = Claims({{"QVDat", kStoreVardex},
                                                 {"QVLog", kStoreLogger, "LOG\\one\\"},
                                                 {"QVExcel", kStoreExcel, "XL\\", "yyyymmdd.xlsx"},
                                                 {"QVXml", kStoreXml, "XML\\", "yyyymmdd.xml"}});
  // No option is refused: every later quality log matches the first exactly instead of merely
  // overlapping.
  for (size_t i = 0; i < claims.size(); ++i) EXPECT_EQ(claims[i].Refusal, "") << i;
  // The first writer leaves nothing to anyone, so it has no notice.
  EXPECT_EQ(claims[0].Notice, "");
  EXPECT_EQ(claims[1].GoesQualityWriter, 0);
  EXPECT_EQ(claims[1].RtuQualityWriter, 0);
  // The expected notice has one line per quality log left to another option, separated by CRLF.
  EXPECT_EQ(claims[1].Notice,
            Rooted("Storage option \"QVLog\" leaves its GOES quality logs to storage option "
                   "\"QVDat\", which writes the same files (for example \"@LOG/QL260425.Log\").\r\n"
                   "Storage option \"QVLog\" leaves its RTU quality logs to storage option "
                   "\"QVDat\", which writes the same files (for example "
                   "\"@LOG/RTUQL260425.Log\")."));
  // The workbook store leaves both logs too, so the outcome does not depend on the store type.
  EXPECT_EQ(claims[2].GoesQualityWriter, 0);
  EXPECT_EQ(claims[2].RtuQualityWriter, 0);
  // The XML store writes its GOES quality document under its own name.
  EXPECT_EQ(claims[3].GoesQualityWriter, -1);
  EXPECT_EQ(claims[3].RtuQualityWriter, -1);
}

// Quality logs whose texts are not stored are no files of anyone; and a
// quality log that would be another option's data file refuses the option.
TEST_F(WrittenFileCheckTest, QualityLogsCountOnlyWhenWritten) {
  const std::vector<Option> options = {{"QVQual", kStoreLogger, "LOG\\", "QLyymmdd.Log"},
                                       {"QVDat", kStoreVardex}};
  std::vector<TFileClaim> claims = Claims(options);
  // QVQual's data picture names its own GOES quality logs in LOG\, so it is refused.
  EXPECT_NE(claims[0].Refusal, "");
  context_->GoesQualityLog.Enabled = false;
  claims = Claims(options);
  // With GOES quality texts off, those logs are no one's files, so both options pass.
  EXPECT_EQ(claims[0].Refusal, "");
  EXPECT_EQ(claims[1].Refusal, "");

  context_->GoesQualityLog.Enabled = true;
  context_->GoesQualityLog.Folder = "DATA\\";
  claims = Claims({{"QVXml", kStoreXml, "DATA\\", "QLyymmdd.Log"}, {"QVLog", kStoreLogger}});
  EXPECT_EQ(claims[0].Refusal, "");
  EXPECT_EQ(claims[1].Refusal,
            Rooted("Error 680: Storage option \"QVLog\" (LOGGER - LOG\\) stores nothing: its GOES "
                   "quality logs would be the data files of storage option \"QVXml\" (XML - "
                   "DATA\\), for example \"@DATA/QL260425.Log\"; no two storage options write "
                   "one file"));
}

// A database option's backup logs are its files as much as any data file.
TEST_F(WrittenFileCheckTest, BackupLogsAreFilesOfTheirOption) {
  // A database option built by hand: its only declared file set is its backup logs in LOG\.
  TRuraDodudGroupSetup database;
  database.DatabaseName = "QVData";
  database.StoreType = kStoreSqlServer;
  database.LogFolder = "LOG\\";
  const TOptionFiles backup{
      "QVData",
      StoreTypeLabel(database),
      {SetupDataFiles(database, TWrittenFiles::TRole::kBackupLog,
                      TWrittenFiles::TFormat::kTextLines, TStationNameStyle::kBlank)}};
  std::unique_ptr<TGenServer> log = MakeStore({"QVLog", kStoreLogger});
  const TOptionFiles logs{"QVLog", StoreTypeLabel(log->GetSetup()), log->WrittenFiles()};
  // The database comes first, so the log store's data files collide with its backup logs.
  const std::vector<TFileClaim> claims = ClaimWrittenFiles(*folder_.Env(), {backup, logs});
  EXPECT_EQ(claims[0].Refusal, "");
  EXPECT_EQ(claims[1].Refusal,
            Rooted("Error 680: Storage option \"QVLog\" (LOGGER - LOG\\) stores nothing: its data "
                   "files would be the backup logs of storage option \"QVData\" (ODBC - QVData), "
                   "for example \"@LOG/20260425.log\"; no two storage options write one file"));
  // The reading form drops the labels and the example but keeps both roles.
  EXPECT_EQ(claims[1].ReadingRefusal,
            "Error 680: Storage option \"QVLog\" stores nothing: its data files would be the "
            "backup logs of storage option \"QVData\"");
}

// What each store declares is what it writes: every file a log store and a
// day data file store make while storing values and quality texts is one
// of their declared names.
TEST_F(WrittenFileCheckTest, DeclaredNamesAreTheNamesWritten) {
  // Marks sensor WL of PUMP7 enabled in the setup lookup the stores consult.
  auto lookup = std::make_shared<TMemorySetupLookup>();
  lookup->SetSensor("PUMP7", "WL", "Enable", "TRUE");
  context_->Lookup = lookup;
  for (const Option& option : {Option{"QVLog", kStoreLogger, "LOG\\", "yyyymmdd.log", 0},
                               Option{"QVLog1", kStoreLogger, "LOG\\", "yymmddhh", 1},
                               Option{"QVLog2", kStoreLogger, "@LOGS\\", "yyyymmdd.txt", 2},
                               Option{"QVDat", kStoreVardex}}) {
    // The folder is emptied each round, so only this store's files are counted.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_.Path())) {
      fs::remove_all(entry.path());
    }
    Option rooted = option;
    const std::string folder = Rooted(option.folder);
    // `folder` outlives every use of `rooted` in this iteration.
    rooted.folder = folder.c_str();
    std::unique_ptr<TGenServer> store = MakeStore(rooted);
    store->Prepare();
    std::string info, error;
    // The store must connect before it can write anything.
    ASSERT_TRUE(store->Connect("test", error)) << error;
    const std::string time = FormatText("%j", EncodeTimeValue(2026, 4, 25, 9, 0, 0));
    // The Vardex option stores only the quality texts here.
    if (option.type != kStoreVardex) {
      EXPECT_TRUE(
          store->StoreDataValue("PUMP7", "WL", "$GOESRANDOM", time, "1", false, info, error))
          << error;
    }
    EXPECT_TRUE(store->StoreGoesQuality("PUMP7", "$QUALITY", time, "a,b", info, error)) << error;
    EXPECT_TRUE(store->StoreRtuQuality("PUMP7", "$RTUQUALITY", time, "c,d", info, error)) << error;
    store->Disconnect();
    // Built from the same fields the check itself uses.
    std::vector<TDatedNamePattern> declared;
    for (const TWrittenFiles& files : store->WrittenFiles()) {
      declared.emplace_back(files.Picture, files.Folder, files.DefaultExtension, files.Mode,
                            files.Style);
    }
    int found = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder_.Path())) {
      if (!entry.is_regular_file()) continue;
      ++found;
      // Each written path becomes a pattern of its own, with no folder or extension added, so an
      // overlap means the declared names include that file.
      const TDatedNamePattern written(entry.path().string(), "", "", 0, TStationNameStyle::kBlank);
      EXPECT_TRUE(std::any_of(declared.begin(), declared.end(),
                              [&](const TDatedNamePattern& names) {
                                return DatedNamesOverlap(*folder_.Env(), names, written);
                              }))
          << option.name << ": " << entry.path();
    }
    // Loggers write a data file plus GOES and RTU quality logs; the Vardex option writes only the
    // two quality logs.
    EXPECT_EQ(found, option.type == kStoreVardex ? 2 : 3) << option.name;
  }
}

}  // namespace
}  // namespace qv
