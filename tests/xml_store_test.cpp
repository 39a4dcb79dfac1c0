// The XML store on real files, every document checked by xmllint.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "env/testing/faulty_env.h"
#include "env/testing/random_file_wrapper.h"
#include "platform/env/posix_env.h"
#include "platform/xml/pugi_xml_document_check.h"
#include "storage/files/log_server.h"
#include "storage/files/xml_server.h"
#include "storage/storage_groups.h"
#include "storage/store_types.h"
#include "storage/testing/memory_setup_lookup.h"
#include "text/formatter.h"

namespace qv {
namespace {

// The program's check of existing documents.
const TPugiXmlDocumentCheck kXmlCheck;

namespace fs = std::filesystem;

// Builds a store time from calendar fields, with the time of day left at midnight unless given;
// At(2003, 12, 31, 10) is 10:00:00 on 31 December 2003, the day behind kDay.
TimeValue At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return EncodeTimeValue(year, month, day, hour, minute, second);
}

// The time tag text handed to the stores. Every test that stores a reading goes through it, so
// readings and expected log lines agree on one format.
std::string Tag(TimeValue time) { return FormatText("%j", time); }

// Station "S<n>".
std::string StationNumber(int n) { return FormatText("S%i", n); }

// Reads the whole file in binary mode, so "\r\n" endings survive for byte comparisons. A file that
// cannot be opened reads as an empty string, which the ".bad" checks compare against.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Creates missing parent folders first, so "LOG/…" can be written before any store has made LOG. A
// bare name such as "LOG" has no parent and is written in the current folder, which puts a plain
// file where the store expects its folder.
void WriteFile(const fs::path& path, const std::string& content) {
  if (!path.parent_path().empty()) fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Output of a shell command, and its exit status.
std::string Shell(const std::string& command, int* status = nullptr) {
  // Only standard output is captured; a command must redirect its own stderr with 2>&1 to have
  // complaints included.
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  // If popen fails, the output is empty and the status is left as the caller set it.
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int rc = ::pclose(pipe);
  // WEXITSTATUS turns pclose's wait status into the command's exit code, 0 meaning success.
  if (status != nullptr) *status = WEXITSTATUS(rc);
  return output;
}

// Whether xmllint finds the file well-formed (its complaint otherwise).
::testing::AssertionResult WellFormed(const fs::path& path) {
  // Starts at -1 so that a command that never ran counts as not well-formed rather than as
  // passing.
  int status = -1;
  // The path is wrapped in single quotes for the shell. xmllint's errors are merged into the
  // output so the failure message carries the parser's complaint.
  const std::string output = Shell("xmllint --noout '" + path.string() + "' 2>&1", &status);
  if (status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << path << ": " << output;
}

// The value of an XPath expression, as xmllint reads it.
std::string XPath(const fs::path& path, const std::string& expression) {
  // Errors are discarded, so an expression that matches nothing or a file that does not parse
  // gives an empty string.
  std::string value =
      Shell("xmllint --xpath '" + expression + "' '" + path.string() + "' 2>/dev/null");
  if (!value.empty() && value.back() == '\n') value.pop_back();  // xmllint ends with a line
  return value;
}

// Counts DATA children of the root through xmllint. The leading "0" turns an empty answer into 0,
// so a missing or unreadable file counts as zero elements; an answer of "3" becomes "03", which is
// 3.
int CountData(const fs::path& path, const std::string& root = "QV_DATA") {
  return std::stoi("0" + XPath(path, "count(/" + root + "/DATA)"));
}

// Each test runs in its own temporary folder, made current so that the stores' relative "LOG"
// folder and every path in the tests resolve inside it. One shared setup lookup enables the
// sensors.
class XmlStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The previous folder is saved so TearDown can step out before deleting the test folder.
    previous_ = fs::current_path();
    // The folder name carries the process id and the test name, so concurrent runs and different
    // tests never share a folder. Removing it first discards anything a crashed earlier run left.
    folder_ = fs::temp_directory_path() /
              ("qv_xml_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::current_path(folder_);
    // Enables every sensor for stations holding path characters and XML markup as well as plain
    // ones. The sensor "Off" is never enabled, which a later test relies on for a reading that is
    // filtered out.
    for (const char* sensor : {"WL", "Stage", "Q", "V"}) {
      for (const char* station : {"STN1", "Pump1", "PUMP1", "../x", "a\\b", "..", "S<&>"}) {
        lookup_->SetSensor(station, sensor, "Enable", "TRUE");
      }
    }
  }
  // The folder is left before it is checked and removed, so the next test does not start in a
  // deleted directory.
  void TearDown() override {
    fs::current_path(previous_);
    // Every document a test leaves behind is well-formed.
    for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      // Only names ending in ".xml" or ".XML" are checked, so files set aside as "….xml.1.bad" may
      // stay malformed.
      if (entry.is_regular_file() && (name.ends_with(".xml") || name.ends_with(".XML"))) {
        EXPECT_TRUE(WellFormed(entry.path()));
      }
    }
    fs::remove_all(folder_);
  }

  // Options of an XML store naming one document per day. The tests find it under LOG/, as in kDay,
  // though no folder is set here.
  TRuraDodudGroupSetup XmlSetup() {
    TRuraDodudGroupSetup setup;
    setup.StoreType = kStoreXml;
    setup.FileNamePicture = "yyyymmdd.xml";
    return setup;
  }

  // Each call gets its own context unless one is passed. Tests pass a shared one when two stores
  // must see the same quality-file picture or the same fake clock or file system. Prepare runs
  // before Connect.
  std::unique_ptr<TXMLServer> MakeStore(TRuraDodudGroupSetup setup,
                                        TStorageContextPtr context = nullptr) {
    auto store = std::make_unique<TXMLServer>(
        setup, context ? context : MakeContext(lookup_, {.XmlCheck = &kXmlCheck}));
    store->Prepare();
    // Seeded with text so the expectation below proves that Connect clears the error on success.
    std::string error = "stale";
    EXPECT_TRUE(store->Connect("qvruradodud", error));
    EXPECT_EQ(error, "");
    return store;
  }
  std::unique_ptr<TXMLServer> MakeStore() { return MakeStore(XmlSetup()); }

  // Stores one reading with the fixture's info_ and error_ as outputs, cleared first so each
  // call's messages stand alone. The default type $GOESRANDOM gives SOURCE "R" in the document;
  // $GOESTIMED gives "S".
  bool Store(TGenServer& store, const std::string& station, const std::string& sensor,
             TimeValue time, const std::string& value = "1",
             const std::string& type = "$GOESRANDOM") {
    info_.clear();
    error_.clear();
    return store.StoreDataValue(station, sensor, type, Tag(time), value, false, info_, error_);
  }

  // Shared by every store a test makes. Sensors enabled after SetUp still reach stores created
  // later, as in ManyStationsInTurn.
  std::shared_ptr<TMemorySetupLookup> lookup_ = std::make_shared<TMemorySetupLookup>();
  fs::path previous_;
  fs::path folder_;
  std::string info_;
  std::string error_;
};

// The daily document that the default picture gives for 31 December 2003, relative to the test
// folder.
const fs::path kDay("LOG/20031231.xml");

TEST_F(XmlStoreTest, EveryElementIsOnDiskWhenTheCallReturns) {
  auto store = MakeStore();
  EXPECT_TRUE(store->IsConnected());
  // No document exists until the first reading is stored.
  EXPECT_FALSE(fs::exists(kDay));
  ASSERT_TRUE(Store(*store, "Pump1", "Stage", At(2003, 12, 31, 10), "12.5")) << error_;
  EXPECT_EQ(info_, "Logged data values for: \"Pump1\" for 12/31/2003 10:00:00");
  EXPECT_EQ(error_, "");
  // The exact bytes after one reading: CRLF line ends, station and sensor upper-cased ("Pump1"
  // becomes "PUMP1"), and the closing root tag already written.
  EXPECT_EQ(ReadFile(kDay),
            "<?xml version=\"1.0\"?>\r\n<QV_DATA>\r\n<DATA><STATION_ID>PUMP1</STATION_ID>"
            "<SENSORNAME>STAGE</SENSORNAME><TIME_TAG>12/31/2003 10:00:00</TIME_TAG>"
            "<SOURCE>R</SOURCE><VALUE>12.5</VALUE></DATA>\r\n</QV_DATA>\r\n");
  // Starts at 2 so the element count equals i after each store. Odd i uses $GOESTIMED, so element
  // 29 has SOURCE "S" and element 30 holds "30".
  for (int i = 2; i <= 30; ++i) {
    ASSERT_TRUE(Store(*store, "STN1", "WL", At(2003, 12, 31, 10, i), std::to_string(i),
                      i % 2 ? "$GOESTIMED" : "$GOESRANDOM"));
    ASSERT_TRUE(WellFormed(kDay)) << "after element " << i;
    ASSERT_EQ(CountData(kDay), i);
  }
  EXPECT_EQ(XPath(kDay, "string(/QV_DATA/DATA[30]/VALUE)"), "30");
  EXPECT_EQ(XPath(kDay, "string(/QV_DATA/DATA[29]/SOURCE)"), "S");
  EXPECT_TRUE(store->DataDocOpen());
  // Disconnect closes the open document, and everything written stays readable.
  EXPECT_TRUE(store->Disconnect());
  EXPECT_FALSE(store->DataDocOpen());
  EXPECT_EQ(CountData(kDay), 30);
}

// Whatever a reading holds, the document stays well-formed and reads back
// the same characters (8-bit texts as Windows-1252, forbidden controls as
// U+FFFD).
TEST_F(XmlStoreTest, ReadingsOfAnyContentStayWellFormed) {
  struct ValueCase {
    std::string Value;
    std::string ReadBack;  // as xmllint prints it (UTF-8)
  };
  // The control characters NUL, 0x01 and 0x1F each read back as U+FFFD (EF BF BD). Bytes E9, 80
  // and FF read back as é, € and ÿ in UTF-8. The last case is a 100 KiB value.
  const ValueCase cases[] = {
      {"a<b&c>d", "a<b&c>d"},
      {"]]>", "]]>"},
      {"\"quoted\" 'single'", "\"quoted\" 'single'"},
      {std::string("c\0t\x01r\x1F", 6), "c\xEF\xBF\xBDt\xEF\xBF\xBDr\xEF\xBF\xBD"},
      {"caf\xE9 \x80 \xFF", "caf\xC3\xA9 \xE2\x82\xAC \xC3\xBF"},
      {"<![CDATA[x]]><!-- -->", "<![CDATA[x]]><!-- -->"},
      {std::string(100 * 1024, 'x'), std::string(100 * 1024, 'x')},
  };
  auto store = MakeStore();
  int n = 0;
  for (const ValueCase& c : cases) {
    // Each reading gets its own minute. n is incremented before the XPath because XPath positions
    // start at 1.
    ASSERT_TRUE(Store(*store, "S<&>", "V", At(2003, 12, 31, 10, n), c.Value)) << error_;
    ++n;
    ASSERT_TRUE(WellFormed(kDay)) << c.Value.substr(0, 40);
    EXPECT_EQ(XPath(kDay, "string(/QV_DATA/DATA[" + std::to_string(n) + "]/VALUE)"), c.ReadBack);
  }
  // Markup characters in the station survive as text, not as markup.
  EXPECT_EQ(XPath(kDay, "string(/QV_DATA/DATA[1]/STATION_ID)"), "S<&>");
  // A station with those characters appears in a file name only by
  // FileNameMode, which the next test covers.
}

// One file-naming case: the FileNameMode value, the station and the relative path the document is
// expected at.
struct NameCase {
  int Mode;
  const char* Station;
  const char* File;
};

TEST_F(XmlStoreTest, FileNameModeKeepsTheStationInsideTheFolder) {
  // Mode 0 is the plain date name. Mode 1 puts the station before the date, mode 2 after it, and
  // mode 3 on both sides. "../x" becomes "_._x", "a\b" becomes "a_b" and ".." becomes "_.". Mode 7
  // gives the plain name, as mode 0 does.
  const NameCase cases[] = {
      {0, "PUMP1", "LOG/20031231.xml"},      {1, "PUMP1", "LOG/PUMP120031231.xml"},
      {2, "PUMP1", "LOG/20031231PUMP1.xml"}, {3, "PUMP1", "LOG/PUMP120031231PUMP1.xml"},
      {1, "../x", "LOG/_._x20031231.xml"},   {2, "a\\b", "LOG/20031231a_b.xml"},
      {1, "..", "LOG/_.20031231.xml"},       {7, "PUMP1", "LOG/20031231.xml"},
  };
  for (const NameCase& c : cases) {
    TRuraDodudGroupSetup setup = XmlSetup();
    setup.FileNameMode = static_cast<uint8_t>(c.Mode);
    auto store = MakeStore(setup);
    ASSERT_TRUE(Store(*store, c.Station, "WL", At(2003, 12, 31, 10))) << error_;
    EXPECT_TRUE(fs::exists(c.File))
        << c.Mode << " " << c.Station << " gave " << store->DataDocFileName();
    // The store is destroyed before its document is counted and the folder removed.
    store.reset();
    EXPECT_EQ(CountData(c.File), 1) << c.File;
    fs::remove_all("LOG");
  }
  // LOG is removed after every case, so an empty test folder shows that no station name placed a
  // file outside LOG.
  EXPECT_TRUE(fs::is_empty(folder_)) << "nothing outside the log folder";
}

// Under FileNameMode 1 to 3 every station has its own document.
TEST_F(XmlStoreTest, EachStationHasItsOwnDocument) {
  TRuraDodudGroupSetup setup = XmlSetup();
  setup.FileNameMode = 2;
  auto store = MakeStore(setup);
  for (int i = 0; i < 4; ++i) {
    // Even i stores for PUMP1 and odd i for STN1, two readings each, so two documents stay open.
    ASSERT_TRUE(Store(*store, i % 2 ? "STN1" : "PUMP1", "WL", At(2003, 12, 31, 10, i)));
  }
  EXPECT_EQ(store->DataDocsOpen(), 2u);
  EXPECT_EQ(CountData("LOG/20031231STN1.xml"), 2);
  EXPECT_EQ(CountData("LOG/20031231PUMP1.xml"), 2);
  ASSERT_TRUE(Store(*store, "STN1", "WL", At(2004, 1, 1)));
  // The 2004 reading starts a new period: PUMP1's document from the old day is closed and only
  // STN1's new one is open.
  EXPECT_EQ(store->DataDocsOpen(), 1u) << "a new period closes the others";
  EXPECT_EQ(CountData("LOG/20040101STN1.xml"), 1) << "the station stays in later names";
}

// Beyond the open documents' bound the least recently written is closed and
// taken up again where it was left; one changed meanwhile is read afresh.
TEST_F(XmlStoreTest, ManyStationsInTurn) {
  TRuraDodudGroupSetup setup = XmlSetup();
  setup.FileNameMode = 1;
  // Eight more stations than documents may be open at once, so every round must close and reopen
  // some.
  const int stations = static_cast<int>(TXMLServer::kMaxOpenDataDocs) + 8;
  for (int s = 0; s < stations; ++s) lookup_->SetSensor(StationNumber(s), "WL", "Enable", "TRUE");
  auto store = MakeStore(setup);
  for (int round = 0; round < 3; ++round) {
    for (int s = 0; s < stations; ++s) {
      // Round r stores at minute r, so after three rounds each station's document should hold
      // three elements.
      ASSERT_TRUE(Store(*store, StationNumber(s), "WL", At(2003, 12, 31, 10, round))) << error_;
    }
  }
  // The open count is capped at the bound. The documents still open are those written last, so S0,
  // written first in the last round, is closed.
  EXPECT_EQ(store->DataDocsOpen(), TXMLServer::kMaxOpenDataDocs);
  // S0 is closed now; another program rewrites it in between.
  const fs::path s0("LOG/S020031231.xml");
  // Replaces S0's document with a one-element document, as another program might.
  WriteFile(s0, "<QV_DATA><DATA><VALUE>other</VALUE></DATA></QV_DATA>");
  ASSERT_TRUE(Store(*store, "S0", "WL", At(2003, 12, 31, 11)));
  // Two elements, the replaced one first, show that the store reread the changed file instead of
  // writing over it from its own earlier state.
  EXPECT_EQ(CountData(s0), 2);
  EXPECT_EQ(XPath(s0, "string(/QV_DATA/DATA[1]/VALUE)"), "other");
  store.reset();
  // Starts at 1 because S0's document was replaced above.
  for (int s = 1; s < stations; ++s) {
    ASSERT_EQ(CountData("LOG/" + StationNumber(s) + "20031231.xml"), 3) << s;
  }
}

TEST_F(XmlStoreTest, PeriodSwitching) {
  auto store = MakeStore();
  // The last second of 2003, so the next reading falls in a new daily period.
  ASSERT_TRUE(Store(*store, "STN1", "WL", At(2003, 12, 31, 23, 59, 59)));
  std::string info, error;
  ASSERT_TRUE(
      store->StoreGoesQuality("STN1", "$GOESTIMED", "", "12/31/2003 23:59:00,x,S", info, error));
  EXPECT_TRUE(store->GoesDocOpen());
  ASSERT_TRUE(Store(*store, "STN1", "WL", At(2004, 1, 1)));
  EXPECT_FALSE(store->GoesDocOpen()) << "a new data period closes both documents";
  ASSERT_TRUE(Store(*store, "STN1", "WL", At(2004, 1, 1, 0, 1)));
  EXPECT_EQ(CountData("LOG/20031231.xml"), 1);
  // The 2003 document keeps its single reading. The two 2004 readings share one document.
  EXPECT_EQ(CountData("LOG/20040101.xml"), 2);
  // An earlier reading goes back to its own day's document.
  ASSERT_TRUE(Store(*store, "STN1", "WL", At(2003, 12, 31, 12)));
  EXPECT_EQ(CountData("LOG/20031231.xml"), 2);
}

TEST_F(XmlStoreTest, GoesQualityDocument) {
  auto store = MakeStore();
  // With this picture, 31 December 2003 gives the file QL031231.XML.
  EXPECT_EQ(store->GoesDocPicture(), "QLyymmdd.XML");
  // The values sit at every other field. The words between only mark positions here; the expected
  // values show they do not reach the document.
  const std::string text =
      "12/31/2003 10:00:00,Time,$GOESTIMED,Type,195,Channel,CE12345A,Address,G,Fail,47,Signal,"
      "+0,Freq,N,Mod,N,Qual,E,Sat,x<y,Carrier,00123,Len,00120,Actual,0,Parity,0,Empty";
  std::string info, error;
  // The SOURCE "R" comes from the type argument "$goesrandom", even in lower case, not from the
  // $GOESTIMED in the text. TIME_TAG comes from the text, not from the 1999 time argument.
  ASSERT_TRUE(
      store->StoreGoesQuality("Pump1", "$goesrandom", "01/01/1999 00:00:00", text, info, error))
      << error;
  EXPECT_EQ(info, "Logged Quality data: \"CE12345A - Pump1\" at \"12/31/2003 10:00:00\"");
  const fs::path doc("LOG/QL031231.XML");
  ASSERT_TRUE(fs::exists(doc));
  EXPECT_EQ(CountData(doc, "QV_GOESQC"), 1);
  const std::string names[] = {
      "NESDIS_ID",   "TIME_TAG",   "SOURCE",   "STATION_ID",   "FAILURE_CODE",   "SIG_STRENGTH",
      "FREQ_OFFSET", "MOD_INDEX",  "MOD_QUAL", "CHANNEL",      "SAT_LOC",        "UC_STATUS",
      "MESSAGE_LEN", "ACTUAL_LEN", "PARITY",   "BUFFER_EMPTY", "BATTERY_VOLTAGE"};
  // The expected text of each element, in the order of names. BATTERY_VOLTAGE has no field in the
  // text and stays empty. "x<y" is kept as text.
  const std::string values[] = {"CE12345A", "12/31/2003 10:00:00",
                                "R",        "PUMP1",
                                "G",        "47",
                                "+0",       "N",
                                "N",        "195",
                                "E",        "x<y",
                                "00123",    "00120",
                                "0",        "0",
                                ""};
  // The element count and each element's position and text are all checked, so order matters as
  // much as content.
  EXPECT_EQ(XPath(doc, "count(/QV_GOESQC/DATA/*)"), "17");
  for (int i = 0; i < 17; ++i) {
    EXPECT_EQ(XPath(doc, "name(/QV_GOESQC/DATA/*[" + std::to_string(i + 1) + "])"), names[i]);
    EXPECT_EQ(XPath(doc, "string(/QV_GOESQC/DATA/" + names[i] + ")"), values[i]) << names[i];
  }
  // A short text still gives all 17 elements; a time that does not read is
  // message 613 and writes nothing.
  ASSERT_TRUE(
      store->StoreGoesQuality("Pump1", "$GOESTIMED", "", "12/31/2003 11:00:00,t", info, error));
  EXPECT_EQ(XPath(doc, "count(/QV_GOESQC/DATA[2]/*)"), "17");
  // "soon" does not read as a time. The error names "ADDR", the seventh field, which holds the
  // address CE12345A in the full text.
  EXPECT_FALSE(
      store->StoreGoesQuality("Pump1", "$GOESTIMED", "", "soon,t,x,y,z,w,ADDR", info, error));
  EXPECT_EQ(error, "Error 613: Unable to insert Quality data for ADDR at \"soon\"");
  // The failed call added nothing: the two earlier entries remain.
  EXPECT_EQ(CountData(doc, "QV_GOESQC"), 2);
}

TEST_F(XmlStoreTest, NothingStoredWhilePausedAndNoTraceOfRtuOrAlarm) {
  auto store = MakeStore();
  std::string info, error;
  // RTU quality and alarm values report success but write nothing, as the missing LOG folder below
  // shows.
  EXPECT_TRUE(store->StoreRtuQuality("STN1", "RTUTT", "12/31/2003 10:00:00", "q", info, error));
  EXPECT_TRUE(store->StoreAlarmValue("STN1", "WL", "$ALARM", "12/31/2003 10:00:00", "1", false,
                                     info, error));
  // While paused, data and GOES quality calls still return true but produce no messages and no
  // files.
  store->SetPaused(true);
  EXPECT_TRUE(Store(*store, "STN1", "WL", At(2003, 12, 31, 10)));
  EXPECT_TRUE(
      store->StoreGoesQuality("STN1", "$GOESTIMED", "", "12/31/2003 10:00:00", info, error));
  EXPECT_EQ(info + error + info_ + error_, "");
  EXPECT_FALSE(fs::exists("LOG"));
  // Filtered out: true without a word, nothing written.
  store->SetPaused(false);
  // "Off" was never enabled, so the reading is dropped in silence.
  EXPECT_TRUE(Store(*store, "STN1", "Off", At(2003, 12, 31, 10)));
  EXPECT_EQ(info_ + error_, "");
  EXPECT_FALSE(fs::exists("LOG"));
}

// Documents written by other tools are appended to; what was there stays
// byte for byte.
TEST_F(XmlStoreTest, AppendsToDocumentsOfOtherTools) {
  // The first store's documents are closed when it is destroyed, before the other tools rewrite
  // them.
  auto first = MakeStore();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Store(*first, "STN1", "WL", At(2003, 12, 31, 10, i)));
  first.reset();
  // xmllint --format reindents the document with spaces and LF line ends, which the next check
  // confirms.
  Shell("xmllint --format LOG/20031231.xml > formatted.xml && mv formatted.xml LOG/20031231.xml");
  ASSERT_NE(ReadFile(kDay).find("  <DATA>\n"), std::string::npos) << "indented by xmllint";
  // A document without an XML declaration, holding one element with a non-ASCII value, written by
  // Python's ElementTree.
  Shell(
      "python3 -c \"import xml.etree.ElementTree as E; r=E.Element('QV_DATA'); "
      "d=E.SubElement(r,'DATA'); E.SubElement(d,'VALUE').text='\\u00e9'; "
      "E.ElementTree(r).write('LOG/20040101.xml')\"");
  // A document with a declaration and an empty root, which ElementTree writes as a self-closing
  // tag.
  Shell(
      "python3 -c \"import xml.etree.ElementTree as E; "
      "E.ElementTree(E.Element('QV_DATA')).write('LOG/20040102.xml', encoding='utf-8', "
      "xml_declaration=True)\"");
  // Each file, a reading time on its day, and the number of DATA elements it holds before the
  // store appends.
  const struct {
    fs::path file;
    TimeValue time;
    int before;
  } cases[] = {{kDay, At(2003, 12, 31, 11), 3},
               {"LOG/20040101.xml", At(2004, 1, 1, 11), 1},
               {"LOG/20040102.xml", At(2004, 1, 2, 11), 0}};
  for (const auto& c : cases) {
    const std::string before = ReadFile(c.file);
    ASSERT_EQ(CountData(c.file), c.before) << before;
    auto store = MakeStore();
    // Latin-1 byte E9, which must read back as UTF-8 C3 A9.
    ASSERT_TRUE(Store(*store, "STN1", "WL", c.time, "\xE9")) << error_;
    EXPECT_EQ(error_, "");
    ASSERT_TRUE(WellFormed(c.file));
    EXPECT_EQ(CountData(c.file), c.before + 1) << ReadFile(c.file);
    EXPECT_EQ(XPath(c.file, "string(/QV_DATA/DATA[last()]/VALUE)"), "\xC3\xA9");
    const std::string after = ReadFile(c.file);
    // The prefix that must stay unchanged ends at the last closing root tag, or at the "/>" of a
    // self-closing empty root, as in the 20040102 document.
    const size_t kept = before.rfind("</QV_DATA>") != std::string::npos ? before.rfind("</QV_DATA>")
                                                                        : before.rfind("/>");
    EXPECT_EQ(after.substr(0, kept), before.substr(0, kept)) << "existing bytes kept";
  }
}

// Files that are not the store's documents are kept under a numbered ".bad"
// name with a status line; a document cut short is repaired, not set aside.
TEST_F(XmlStoreTest, ExistingFilesAreNeverLost) {
  // A complete element from an earlier writer. The station "OLD" lets a repaired document show its
  // first reading survived.
  const std::string element =
      "<DATA><STATION_ID>OLD</STATION_ID><SENSORNAME>WL</SENSORNAME><TIME_TAG>12/31/2003 "
      "09:00:00</TIME_TAG><SOURCE>R</SOURCE><VALUE>7</VALUE></DATA>\r\n";
  const std::string head = "<?xml version=\"1.0\"?>\r\n<QV_DATA>\r\n";
  const struct {
    const char* what;
    std::string content;
    bool moved;
    int elements;  // after one more value is stored
  } cases[] = {
      {"empty", "", false, 1},
      {"binary", std::string("\x00\x01\x02\xFF\xFE binary", 12), true, 1},
      {"another document", "<?xml version=\"1.0\"?><OTHER><DATA/></OTHER>", true, 1},
      {"cut mid-element", head + element + element + element.substr(0, 50), false, 3},
      {"cut in the end tag", head + element + "</QV_D", false, 2},
      {"not XML", "12/31/2003 10:00:00,STN1.WL,1\r\n", true, 1},
  };
  for (const auto& c : cases) {
    WriteFile(kDay, c.content);
    auto store = MakeStore();
    ASSERT_TRUE(Store(*store, "STN1", "WL", At(2003, 12, 31, 10))) << c.what << ": " << error_;
    ASSERT_TRUE(WellFormed(kDay)) << c.what;
    EXPECT_EQ(CountData(kDay), c.elements) << c.what;
    const fs::path bad("LOG/20031231.xml.1.bad");
    EXPECT_EQ(fs::exists(bad), c.moved) << c.what;
    if (c.moved) {
      EXPECT_EQ(ReadFile(bad), c.content) << c.what;
      // The message gives the path with a backslash and names the kept copy.
      EXPECT_EQ(error_.rfind("Error 670: \"LOG\\20031231.xml\" is not a QV_DATA document (", 0), 0u)
          << error_;
      EXPECT_NE(error_.find("it is kept as \"LOG\\20031231.xml.1.bad\""), std::string::npos);
    } else {
      EXPECT_EQ(error_, "") << c.what;
    }
    // Only the mid-element case keeps more than one old element, so only there are the repair note
    // and the old station checked.
    if (c.elements > 2) {
      EXPECT_NE(info_.find("was cut short"), std::string::npos) << info_;
      EXPECT_EQ(XPath(kDay, "string(/QV_DATA/DATA[2]/STATION_ID)"), "OLD");
    }
    store.reset();
    fs::remove_all("LOG");
  }
  // A second bad file takes the next number.
  WriteFile(kDay, "junk");
  // .1.bad is taken, so the next file set aside goes to .2.bad and the older copy stays as it was.
  WriteFile("LOG/20031231.xml.1.bad", "older");
  auto store = MakeStore();
  ASSERT_TRUE(Store(*store, "STN1", "WL", At(2003, 12, 31, 10)));
  EXPECT_EQ(ReadFile("LOG/20031231.xml.2.bad"), "junk");
  EXPECT_EQ(ReadFile("LOG/20031231.xml.1.bad"), "older");
}

// Every file of the fuzz corpus (documents of every shape, many of them
// broken) as an existing document: xmllint accepts what the store leaves,
// and a file it set aside is kept byte for byte.
TEST_F(XmlStoreTest, FuzzCorpusFilesAsExistingDocuments) {
  int files = 0;
  // The corpus folder is given by QV_XML_CORPUS. Each file stands in turn as the existing day
  // document.
  for (const auto& entry : fs::directory_iterator(QV_XML_CORPUS)) {
    const std::string content = ReadFile(entry.path());
    WriteFile(kDay, content);
    auto store = MakeStore();
    // Whatever the file held, storing must succeed and the new reading must be the last element.
    ASSERT_TRUE(Store(*store, "STN1", "WL", At(2003, 12, 31, 10), "added")) << entry.path();
    store.reset();
    ASSERT_TRUE(WellFormed(kDay)) << entry.path();
    EXPECT_EQ(XPath(kDay, "string(/QV_DATA/DATA[last()]/VALUE)"), "added") << entry.path();
    // If the store set the file aside, the copy must match it byte for byte.
    if (fs::exists("LOG/20031231.xml.1.bad")) {
      EXPECT_EQ(ReadFile("LOG/20031231.xml.1.bad"), content) << entry.path();
    }
    fs::remove_all("LOG");
    ++files;
  }
  // Guards against a corpus that is empty or nearly empty passing without testing anything.
  EXPECT_GT(files, 20);
}

// The log store and the XML store keep their own quality files in one
// folder, whichever is prepared first.
TEST_F(XmlStoreTest, LogAndXmlStoresKeepSeparateQualityFiles) {
  // One context for both stores, so they share its GOES quality-log settings.
  auto context = MakeContext(lookup_, {.XmlCheck = &kXmlCheck});
  auto xml = MakeStore(XmlSetup(), context);
  TRuraDodudGroupSetup log_setup;
  log_setup.StoreType = kStoreLogger;
  TLOGServer log(log_setup, context);
  log.Prepare();
  std::string info, error;
  for (int i = 0; i < 3; ++i) {
    const std::string text = "12/31/2003 10:0" + std::to_string(i) + ":00,t,$GOESTIMED,x,1";
    // The XML store gets an empty time argument and takes each time from the text.
    ASSERT_TRUE(xml->StoreGoesQuality("STN1", "$GOESTIMED", "", text, info, error)) << error;
    ASSERT_TRUE(
        log.StoreGoesQuality("STN1", "$GOESTIMED", "12/31/2003 10:00:00", text, info, error));
  }
  // Preparing the XML store leaves the log store's picture unchanged. The XML store writes to its
  // own QL…XML name.
  EXPECT_EQ(context->GoesQualityLog.Picture, "QLyymmdd.Log") << "the shared picture stays";
  EXPECT_EQ(CountData("LOG/QL031231.XML", "QV_GOESQC"), 3);
  // The log store writes each text unchanged, CRLF ended, in order.
  EXPECT_EQ(ReadFile("LOG/QL031231.Log"),
            "12/31/2003 10:00:00,t,$GOESTIMED,x,1\r\n12/31/2003 10:01:00,t,$GOESTIMED,x,1\r\n"
            "12/31/2003 10:02:00,t,$GOESTIMED,x,1\r\n");
}

// An XML option and a log option on the log store's picture, set up in
// either order: the second is refused when the list connects, and the
// first's file holds every reading, a well-formed document or the log's
// lines.
TEST_F(XmlStoreTest, XmlAndLogOptionsOnOnePictureInEitherOrder) {
  // Neither setup sets a picture, so both options point at the same daily name and only the one
  // set up first may write it.
  const fs::path day("LOG/20031231.log");
  for (const bool xml_first : {true, false}) {
    fs::remove_all("LOG");
    TRuraDodudGroups groups;
    for (const uint8_t type :
         {xml_first ? kStoreXml : kStoreLogger, xml_first ? kStoreLogger : kStoreXml}) {
      auto item = std::make_unique<TRuraDodudGroupItem>();
      item->Setup.Enabled = true;
      item->Setup.StoreType = type;
      item->Setup.DatabaseName = type == kStoreXml ? "QVXml" : "QVLog";
      if (type == kStoreXml) {
        item->Store = std::make_unique<TXMLServer>(item->Setup,
                                                   MakeContext(lookup_, {.XmlCheck = &kXmlCheck}));
      } else {
        item->Store = std::make_unique<TLOGServer>(item->Setup,
                                                   MakeContext(lookup_, {.XmlCheck = &kXmlCheck}));
      }
      groups.Add(std::move(item));
    }
    const std::string second = xml_first ? "QVLog" : "QVXml";
    // The option added first is named primary.
    groups.PrimaryName = xml_first ? "QVXml" : "QVLog";
    std::string info, error;
    // ConnectAll still succeeds. The refusal of the second option appears only as error 680 in the
    // error text.
    ASSERT_TRUE(groups.ConnectAll("qvruradodud", info, error)) << error;
    EXPECT_EQ(error.rfind("Error 680: Storage option \"" + second + "\" (", 0), 0u) << error;
    std::string lines;
    for (int i = 0; i < 5; ++i) {
      const std::string time = Tag(At(2003, 12, 31, 10, i));
      EXPECT_TRUE(groups.StoreDataValue("STN1", "WL", "$GOESRANDOM", time, std::to_string(i), false,
                                        info, error));
      // The exact lines a log store writes for each reading, compared when the log option came
      // first.
      lines += time + ",STN1.WL," + std::to_string(i) + "\r\n";
    }
    groups.DisconnectAll(info, error);
    if (xml_first) {
      EXPECT_TRUE(WellFormed(day));
      EXPECT_EQ(CountData(day), 5);
    } else {
      EXPECT_EQ(ReadFile(day), lines);
    }
  }
}

TEST_F(XmlStoreTest, RemoveFileAndObjectExists) {
  auto store = MakeStore();
  // Names are relative to the store's log folder.
  EXPECT_FALSE(store->ObjectExists("20031231.xml"));
  // Removing a file that does not exist reports failure.
  EXPECT_FALSE(store->RemoveFile("20031231.xml", true)) << "nothing to delete is no success";
  ASSERT_TRUE(Store(*store, "STN1", "WL", At(2003, 12, 31, 10)));
  EXPECT_TRUE(store->ObjectExists("20031231.xml"));
  EXPECT_TRUE(store->RemoveFile("20031231.xml", true));
  EXPECT_FALSE(fs::exists(kDay));
  // Removing the day's file also closes the open document, so the next reading makes a new
  // document with one element.
  EXPECT_FALSE(store->DataDocOpen());
  ASSERT_TRUE(Store(*store, "STN1", "WL", At(2003, 12, 31, 11)));
  EXPECT_EQ(CountData(kDay), 1);
}

TEST_F(XmlStoreTest, PurgeByKeepDays) {
  // Wraps the real file system with a fake clock set to 9:00 on 1 February 2004, which decides how
  // old each dated file is.
  TFaultyEnv clock(PosixEnv());
  clock.Clock = EncodeTimeValue(2004, 2, 1, 9, 0, 0);
  const char* names[] = {"20040121.xml", "20040122.xml", "20040131.xml", "QL040101.XML",
                         "PUMP720040120.xml"};
  // Plain date names, a quality-file name, and a mode 1 name for station PUMP7, all holding an
  // empty document.
  for (const char* name : names) WriteFile(fs::path("LOG") / name, "<QV_DATA/>");
  TRuraDodudGroupSetup setup = XmlSetup();
  setup.FileNameMode = 1;
  // Both stores share this context, so both purge by the fake clock.
  const auto context = MakeContext(lookup_, {.Env = &clock, .XmlCheck = &kXmlCheck});
  auto keep_all = MakeStore(setup, context);
  std::string info, error;
  // With KeepDays not set, nothing is deleted and no message is given.
  EXPECT_TRUE(keep_all->PurgeOldData(info, error));
  EXPECT_EQ(info + error, "");
  for (const char* name : names) EXPECT_TRUE(fs::exists(fs::path("LOG") / name)) << name;
  setup.KeepDays = 10;
  auto purging = MakeStore(setup, context);
  EXPECT_TRUE(purging->PurgeOldData(info, error));
  // The PUMP7 file from 20 January is 12 days older than the clock, so it is deleted. The message
  // gives its path with a backslash.
  EXPECT_EQ(info, "Deleted Log file - \"LOG\\PUMP720040120.xml\"");
  EXPECT_EQ(error, "");
  EXPECT_FALSE(fs::exists("LOG/PUMP720040120.xml"));
  // 21 January is also old enough, but only names of this option's mode 1 form are purged.
  EXPECT_TRUE(fs::exists("LOG/20040121.xml")) << "a plain name is no name of a mode 1 option";
  EXPECT_TRUE(fs::exists("LOG/20040122.xml"));
  EXPECT_TRUE(fs::exists("LOG/QL040101.XML")) << "no date under the data picture";
}

TEST_F(XmlStoreTest, TimeTagThatDoesNotReadIsMessage611) {
  auto store = MakeStore();
  // Calls StoreDataValue directly, so the raw "soon" reaches the store instead of a tag made by
  // Tag.
  info_.clear();
  error_.clear();
  EXPECT_FALSE(
      store->StoreDataValue("STN1", "WL", "$GOESRANDOM", "soon", "4.5", false, info_, error_));
  // The message quotes the reading as a log line: time, station.sensor, value.
  EXPECT_EQ(error_,
            "Error 611: Unable to decode date/time in STN1 data for data \"soon,STN1.WL,4.5\"");
  EXPECT_FALSE(fs::exists("LOG"));
}

TEST_F(XmlStoreTest, UnwritableFolderIsMessage624) {
  // A plain file named LOG blocks the folder, so the document cannot be created.
  WriteFile("LOG", "a file where the folder should be");
  auto store = MakeStore();
  EXPECT_FALSE(Store(*store, "STN1", "WL", At(2003, 12, 31, 10)));
  EXPECT_NE(error_.find("Error 624: Unable to write to Log file - \"LOG\\20031231.xml\" data for: "
                        "\"\""),
            std::string::npos)
      << error_;
  fs::remove("LOG");
  // The failure does not spoil the store: once the obstacle is gone, the same store writes
  // normally.
  EXPECT_TRUE(Store(*store, "STN1", "WL", At(2003, 12, 31, 10))) << error_;
  EXPECT_EQ(CountData(kDay), 1);
}

// A writer that stops after the first `cut` bytes of a positioned write
// and then fails every write, as a crash or a full disk would leave it.
class TTornWrites : public TEnvWrapper {
 public:
  // cut_ may equal or exceed a write's length; substr then keeps all of it, yet the write is still
  // reported as failed.
  explicit TTornWrites(size_t cut) : TEnvWrapper(PosixEnv()), cut_(cut) {}
  // Left false while a test builds up state, then set just before the write to tear.
  bool Armed = false;
  std::unique_ptr<TRandomFile> OpenRandom(const std::string& path, bool create) override;

 private:
  class File;
  size_t cut_;
  // Set by the first armed write. From then on every file opened through this wrapper fails to
  // write or truncate.
  bool crashed_ = false;
};

class TTornWrites::File : public TRandomFileWrapper {
 public:
  File(std::unique_ptr<TRandomFile> file, TTornWrites& env)
      : TRandomFileWrapper(std::move(file)), env_(env) {}
  // Before arming, writes go straight through. The first armed write stores a prefix and reports
  // failure, as a write cut off part way would.
  bool WriteAt(uint64_t offset, std::string_view data) override {
    if (env_.crashed_) return false;
    if (!env_.Armed) return Target().WriteAt(offset, data);
    env_.crashed_ = true;
    Target().WriteAt(offset, data.substr(0, env_.cut_));
    return false;
  }
  // Truncation fails after the tear, so the partial bytes stay in the file for the next load to
  // face.
  bool Truncate(uint64_t size) override { return !env_.crashed_ && Target().Truncate(size); }

 private:
  TTornWrites& env_;
};

// Every file opened for positioned writing is wrapped, so the tear hits whichever write comes
// first after arming.
std::unique_ptr<TRandomFile> TTornWrites::OpenRandom(const std::string& path, bool create) {
  auto file = TEnvWrapper::OpenRandom(path, create);
  if (file == nullptr) return nullptr;
  return std::make_unique<File>(std::move(file), *this);
}

// A write cut at any byte leaves a file that the next load takes up with
// every element reported stored.
TEST_F(XmlStoreTest, WritesCutAtAnyByteAreRepairedOnLoad) {
  // The length of the element for value 9 at 10:09. Adding the closing root tag gives write_size,
  // the bytes one append writes after the last element.
  const size_t element_size =
      std::string(
          "<DATA><STATION_ID>STN1</STATION_ID><SENSORNAME>WL</SENSORNAME><TIME_TAG>"
          "12/31/2003 10:09:00</TIME_TAG><SOURCE>R</SOURCE><VALUE>9</VALUE></DATA>\r\n")
          .size();
  const size_t write_size = element_size + std::string("</QV_DATA>\r\n").size();
  // Every cut from nothing written to the whole append is tried, each with a fresh wrapper and
  // folder.
  for (size_t cut = 0; cut <= write_size; ++cut) {
    TTornWrites env(cut);
    // Built directly rather than through MakeContext so the tearing wrapper can be put in as Env.
    auto context = std::make_shared<TStorageContext>();
    context->Lookup = lookup_;
    context->Services = {.Env = &env, .XmlCheck = &kXmlCheck};
    {
      // Inside a scope so the tearing store is destroyed before a normal store loads the file.
      auto store = MakeStore(XmlSetup(), context);
      for (int i = 0; i < 3; ++i) ASSERT_TRUE(Store(*store, "STN1", "WL", At(2003, 12, 31, 10, i)));
      env.Armed = true;
      // The torn write reports failure and error 624.
      EXPECT_FALSE(Store(*store, "STN1", "WL", At(2003, 12, 31, 10, 9), "9")) << cut;
      EXPECT_NE(error_.find("Error 624"), std::string::npos);
    }
    // A store on the real file system loads what the tear left.
    auto store = MakeStore();
    ASSERT_TRUE(Store(*store, "STN1", "WL", At(2003, 12, 31, 11))) << cut << ": " << error_;
    ASSERT_TRUE(WellFormed(kDay)) << cut;
    // A torn write that got as far as the element's end tag leaves it whole.
    const int expected = cut >= element_size - 2 ? 5 : 4;
    EXPECT_EQ(CountData(kDay), expected) << "cut at " << cut << ":\n" << ReadFile(kDay);
    // The torn document is repaired in place, never set aside.
    EXPECT_FALSE(fs::exists("LOG/20031231.xml.1.bad")) << cut;
    store.reset();
    fs::remove_all("LOG");
  }
}

// A writer killed with SIGKILL after n elements were reported stored leaves
// a document that loads with those n elements.
TEST_F(XmlStoreTest, KilledWriterLeavesEveryReportedElement) {
  // Kills the writer after different numbers of reported readings, from the first element to
  // thousands.
  for (const int target : {1, 57, 400, 3000}) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    ::fcntl(report[1], F_SETPIPE_SZ, 4096);  // the writer runs at most ~1000 ahead
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child stores readings numbered from 1 without end, all with the same time tag, and
    // reports each number only after StoreDataValue returned true.
    if (child == 0) {
      ::close(report[0]);
      auto store =
          std::make_unique<TXMLServer>(XmlSetup(), MakeContext(lookup_, {.XmlCheck = &kXmlCheck}));
      store->Prepare();
      std::string info, error;
      store->Connect("qvruradodud", error);
      for (int n = 1;; ++n) {
        if (!store->StoreDataValue("STN1", "WL", "$GOESRANDOM", Tag(At(2003, 12, 31, 10)),
                                   std::to_string(n), false, info, error)) {
          ::_exit(2);
        }
        if (::write(report[1], &n, sizeof n) != sizeof n) ::_exit(3);
      }
    }
    ::close(report[1]);
    int stored = 0;
    // Each read gets the latest number reported. Reading stops once a reported count reaches the
    // target.
    while (stored < target) {
      ASSERT_EQ(::read(report[0], &stored, sizeof stored), static_cast<ssize_t>(sizeof stored));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(report[0]);
    ASSERT_TRUE(WIFSIGNALED(status));
    // SIGKILL can cut a write that spans a page: the load repairs it. The
    // child may have stored more after its last report was read.
    auto store = MakeStore();
    // The reading "last" is appended after whatever the killed child left.
    ASSERT_TRUE(Store(*store, "STN1", "WL", At(2003, 12, 31, 11), "last")) << error_;
    EXPECT_EQ(error_, "");
    EXPECT_FALSE(fs::exists("LOG/20031231.xml.1.bad"));
    // Minus one for the reading "last". The child may have stored more after its last report was
    // read, hence at least target.
    const int loaded = CountData(kDay) - 1;
    EXPECT_GE(loaded, target);
    const std::string nth = "string(/QV_DATA/DATA[" + std::to_string(target) + "]/VALUE)";
    // Readings are numbered in order, so element number target must hold that value.
    EXPECT_EQ(XPath(kDay, nth), std::to_string(target));
    EXPECT_EQ(XPath(kDay, "string(/QV_DATA/DATA[last()]/VALUE)"), "last");
    store.reset();
    fs::remove_all("LOG");
  }
}

TEST_F(XmlStoreTest, RegisteredAsStoreTypeSix) {
  // Registers the XML store type so CreateStore can make it from the setup's store type.
  RegisterXMLServer();
  auto store = CreateStore(XmlSetup(), MakeContext(lookup_, {.XmlCheck = &kXmlCheck}));
  EXPECT_NE(dynamic_cast<TXMLServer*>(store.get()), nullptr);
  TRuraDodudGroupSetup setup = XmlSetup();
  setup.LogFolder = "C:\\XML\\";
  // The label is "XML - " followed by the log folder as configured.
  EXPECT_EQ(StoreTypeLabel(setup), "XML - C:\\XML\\");
}

}  // namespace
}  // namespace qv
