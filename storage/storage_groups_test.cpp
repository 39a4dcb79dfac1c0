/*
 * Tests the fan-out of TRuraDodudGroups, which hands each operation to every option. ScriptedStore
 * answers each call as a test's Script says, or raises. The tests use it to check how the results
 * and texts of primary and other options combine, and that a raising option never stops the walk.
 * FilteringStore runs the real storage filter to tell stored, declined and failed readings and
 * their counts apart. MapSource feeds records to BuildFromSetup to check which records become
 * items and which store class each gets. GroupsOnFilesTest runs real log stores in a test folder
 * to check the claiming of files at ConnectAll.
 */
#include "storage/storage_groups.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/env/posix_env.h"
#include "storage/files/log_server.h"
#include "storage/store_types.h"
#include "storage/testing/memory_setup_lookup.h"
#include "storage/testing/test_folder.h"
#include "text/formatter.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// A store whose answers a test sets, and which records that it was called.
class ScriptedStore : public TGenServer {
 public:
  // The tests' brace lists fill these fields in this order: result, info, error, connected,
  // throws. So {true, "", "", true, true} is a connected store whose every scripted call raises.
  struct Script {
    bool result = true;
    std::string info;
    std::string error;
    // IsConnected reports this, whatever Connect answered, so a store scripted with false looks
    // unconnected to ConnectAll and DisconnectAll.
    bool connected = true;
    // Each counting call raises only after it has counted, so a test sees that the call was made
    // even though the option failed.
    bool throws = false;
  };

  // No storage context is passed; the overrides below never use one.
  ScriptedStore(const TRuraDodudGroupSetup& setup, Script script)
      : TGenServer(setup, nullptr), script_(std::move(script)) {}

  bool IsConnected() override { return script_.connected; }
  bool Connect(const std::string&, std::string& ErrorText) override {
    ++connects;
    MaybeThrow();
    // The error text is set only on a failed connect, so a successful connect adds nothing to the
    // list's error text.
    if (!script_.result) ErrorText = script_.error;
    return script_.result;
  }
  bool Disconnect() override {
    ++disconnects;
    MaybeThrow();
    return script_.result;
  }
  // Unlike Connect, this sets the error text on success too, so a healthy option here must be
  // scripted with an empty error.
  bool CheckConnection(std::string& ErrorText) override {
    MaybeThrow();
    ErrorText = script_.error;
    return script_.result;
  }
  // Purge, data, quality and poll calls all go through Answer, so calls counts them together. That
  // is how one option reaches 4 after four different operations in
  // EscapingErrorCostsOnlyThatOption.
  bool PurgeOldData(std::string& InfoText, std::string& ErrorText) override {
    return Answer(InfoText, ErrorText);
  }
  bool StoreDataValue(const std::string&, const std::string&, const std::string&,
                      const std::string&, const std::string&, bool, std::string& InfoText,
                      std::string& ErrorText) override {
    return Answer(InfoText, ErrorText);
  }
  bool StoreGoesQuality(const std::string&, const std::string&, const std::string&,
                        const std::string&, std::string& InfoText,
                        std::string& ErrorText) override {
    return Answer(InfoText, ErrorText);
  }
  bool UpdateLastPoll(const std::string&, TimeValue Time, std::string& InfoText,
                      std::string& ErrorText) override {
    last_time = Time;
    return Answer(InfoText, ErrorText);
  }

  // Only calls that reached Answer; connects and disconnects are counted apart, and checks not at
  // all.
  int calls = 0;
  int connects = 0;
  int disconnects = 0;
  // Stays -1 until UpdateLastPoll passes the time value the list scanned from the time tag.
  TimeValue last_time = -1;

 private:
  void MaybeThrow() {
    if (script_.throws) throw std::runtime_error("engine gone");
  }
  // The texts are overwritten, not appended, so each call reports exactly the scripted texts.
  bool Answer(std::string& InfoText, std::string& ErrorText) {
    ++calls;
    MaybeThrow();
    InfoText = script_.info;
    ErrorText = script_.error;
    return script_.result;
  }

  Script script_;
};

class GroupsTest : public ::testing::Test {
 protected:
  // Appends an option, enabled unless told otherwise, with a logger store type and a LogFolder of
  // "LOG\" plus the name. That is why connect announcements read "LOGGER - LOG\name". The returned
  // reference stays valid while groups_ owns the item.
  ScriptedStore& AddOption(const std::string& name, ScriptedStore::Script script,
                           bool enabled = true) {
    auto item = std::make_unique<TRuraDodudGroupItem>();
    item->Setup.DatabaseName = name;
    item->Setup.Enabled = enabled;
    item->Setup.StoreType = kStoreLogger;
    item->Setup.LogFolder = "LOG\\" + name;
    auto store = std::make_unique<ScriptedStore>(item->Setup, std::move(script));
    ScriptedStore& ref = *store;
    item->Store = std::move(store);
    groups_.Add(std::move(item));
    return ref;
  }

  // One fixed reading through StoreDataValue; its texts land in info_ and error_.
  bool StoreValue() {
    return groups_.StoreDataValue("STN1", "WL", "$GOESRANDOM", "12/31/2003 10:00:00", "1", false,
                                  info_, error_);
  }

  TRuraDodudGroups groups_;
  std::string info_;
  std::string error_;
};

TEST_F(GroupsTest, FailingSecondaryOnlyShowsInTheErrorText) {
  // "main" matches the option "MAIN" because the primary comparison ignores case.
  groups_.PrimaryName = "main";
  AddOption("MAIN", {true, "stored main", ""});
  AddOption("other", {false, "", "Error 624: no disk"});
  EXPECT_TRUE(StoreValue());
  // StoreDataValue joins every option's texts, empty ones too. "stored main" plus the separator
  // and the second option's empty info gives "stored main.\r\n". The error text starts empty, so
  // "Error 624: no disk" is added without a separator.
  EXPECT_EQ(info_, "stored main.\r\n");
  EXPECT_EQ(error_, "Error 624: no disk");
}

TEST_F(GroupsTest, FailingPrimaryDecides) {
  groups_.PrimaryName = "main";
  AddOption("other", {true, "stored other", ""});
  AddOption("main", {false, "", "db down"});
  ScriptedStore& last = AddOption("third", {true, "stored third", ""});
  // The primary sits in the middle: its failure decides the result, while the third option still
  // gets the reading.
  EXPECT_FALSE(StoreValue());
  EXPECT_EQ(last.calls, 1) << "every option gets the reading";
  // "stored other", then the separator with the primary's empty info, then the separator with
  // "stored third": hence the doubled separator.
  EXPECT_EQ(info_, "stored other.\r\n.\r\nstored third");
  // The first option's empty error adds nothing to an empty text; "db down" then gets a separator
  // before the third option's empty error.
  EXPECT_EQ(error_, "db down.\r\n");
}

// A store that runs the storage filter first, as the real stores do, and
// answers false for a reading the filter does not pass.
class FilteringStore : public TGenServer {
 public:
  // The context handed to TGenServer carries the lookup that each case sets up for the filter.
  FilteringStore(const TRuraDodudGroupSetup& setup, TStorageContextPtr context, bool result)
      : TGenServer(setup, std::move(context)), result_(result) {}
  bool StoreDataValue(const std::string& Station, const std::string& Sensor,
                      const std::string& DataType, const std::string& TimeTag, const std::string&,
                      bool, std::string&, std::string& ErrorText) override {
    if (skip_filter) return false;  // fails before it filters, as a paused store
    std::string tag = TimeTag;
    // A reading the filter does not store returns false with no error text. The cases below expect
    // StoreReading to call it kDeclined, while the early false of skip_filter is kFailed.
    if (FilterReading(DataType, Station, Sensor, tag) != TFilterVerdict::kStore) return false;
    if (!result_) ErrorText = "write failed";
    return result_;
  }
  bool skip_filter = false;

 private:
  bool result_;
};

// The outcome tells a reading the primary option's filter turned away from
// a failed store; the last primary option decides.
TEST(GroupsOutcome, DeclinedUndecidedAndFailedReadings) {
  struct Case {
    const char* name;
    const char* primary_enable;  // "Enable" of STN1.WL; nullptr: unreachable setup
    bool primary_result;
    TStoreOutcome outcome;
  };
  const Case cases[] = {
      {"stored", "TRUE", true, TStoreOutcome::kStored},
      {"sensor disabled", "FALSE", true, TStoreOutcome::kDeclined},
      {"setup unreachable", nullptr, true, TStoreOutcome::kDeclined},
      {"write failed", "TRUE", false, TStoreOutcome::kFailed},
  };
  for (const Case& c : cases) {
    auto lookup = std::make_shared<TMemorySetupLookup>();
    // With the setup unreachable, the reading is still expected to count as declined, not failed.
    if (c.primary_enable) {
      lookup->SetSensor("STN1", "WL", "Enable", c.primary_enable);
    } else {
      lookup->SetUnreachable(true);
    }
    auto context = std::make_shared<TStorageContext>();
    context->Services.Env = PosixEnv();
    context->Lookup = lookup;
    TRuraDodudGroups groups;
    // The single option's name equals PrimaryName, so it is the primary whose outcome decides.
    groups.PrimaryName = "MAIN";
    auto item = std::make_unique<TRuraDodudGroupItem>();
    item->Setup.DatabaseName = "MAIN";
    item->Setup.Enabled = true;
    item->Setup.RealtimeSensors = "*";
    auto store = std::make_unique<FilteringStore>(item->Setup, context, c.primary_result);
    std::string error;
    store->Connect("app", error);
    FilteringStore& primary = *store;
    item->Store = std::move(store);
    groups.Add(std::move(item));
    std::string info;
    EXPECT_EQ(groups.StoreReading("STN1", "WL", "$GOESRANDOM", "12/31/2003 10:00:00", "1", false,
                                  info, error),
              c.outcome)
        << c.name;
    // A later reading that fails before the filter runs is a failure, not
    // the earlier reading's verdict.
    primary.skip_filter = true;
    EXPECT_EQ(groups.StoreReading("STN1", "WL", "$GOESRANDOM", "12/31/2003 10:00:00", "1", false,
                                  info, error),
              TStoreOutcome::kFailed)
        << c.name;
    // With the filter still skipped, plain StoreDataValue is false as well and adds a second
    // failure.
    EXPECT_FALSE(groups.StoreDataValue("STN1", "WL", "$GOESRANDOM", "12/31/2003 10:00:00", "1",
                                       false, info, error));
    // The list's counts and the option's own agree: one reading as its
    // outcome says, and the failures.
    const uint64_t stored = c.outcome == TStoreOutcome::kStored ? 1 : 0;
    const uint64_t declined = c.outcome == TStoreOutcome::kDeclined ? 1 : 0;
    // Each case makes three calls: the first ends as its outcome, and two more fail before the
    // filter. "write failed" thus counts 3 not stored, and every other case 2.
    const uint64_t failed = c.outcome == TStoreOutcome::kFailed ? 3 : 2;
    EXPECT_EQ(groups.StoredCount(), stored) << c.name;
    EXPECT_EQ(groups.DeclinedCount(), declined) << c.name;
    EXPECT_EQ(groups.NotStoredCount(), failed) << c.name;
    // The option's own Watch counts the same three calls the same way.
    const TOptionCounts own = groups.Item(0).Watch.Counts();
    EXPECT_EQ(own.Stored, stored) << c.name;
    EXPECT_EQ(own.Declined, declined) << c.name;
    EXPECT_EQ(own.NotStored, failed) << c.name;
  }
}

TEST_F(GroupsTest, WithoutPrimaryDataOperationsSucceed) {
  // No option is named "nobody", so there is no primary and data operations answer true despite
  // the failure.
  groups_.PrimaryName = "nobody";
  AddOption("a", {false, "", "a failed"});
  EXPECT_TRUE(StoreValue());
  EXPECT_TRUE(
      groups_.StoreGoesQuality("STN1", "$QUALITY", "12/31/2003 10:00:00", "q", info_, error_));
  // Each operation starts its texts anew: error_ holds the quality call's error alone, not the
  // earlier StoreDataValue's as well.
  EXPECT_EQ(error_, "a failed");
}

// An error escaping one option costs only that option the reading: the
// later options still get it, and the primary option's result decides.
TEST_F(GroupsTest, EscapingErrorCostsOnlyThatOption) {
  groups_.PrimaryName = "b";
  // Option a raises on every scripted call; b, the primary, succeeds.
  ScriptedStore& first = AddOption("a", {true, "", "", true, true});
  ScriptedStore& second = AddOption("b", {true, "stored", ""});
  EXPECT_TRUE(StoreValue());
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 1) << "later options get the reading";
  // StoreDataValue passes on every option's error text, an empty one too.
  EXPECT_EQ(error_, "engine gone.\r\n");
  // a raised before giving any info, so only b's info remains, with no separator before it.
  EXPECT_EQ(info_, "stored");
  // The quality call passes texts by outcome. a failed, so only its error appears; b succeeded, so
  // its empty error is not added and no separator follows.
  EXPECT_TRUE(groups_.StoreGoesQuality("STN1", "", "", "q", info_, error_));
  EXPECT_EQ(second.calls, 2);
  EXPECT_EQ(error_, "engine gone");
  // b still gets the poll time, though a raised again before it.
  EXPECT_TRUE(groups_.UpdateLastPoll("STN1", "12/31/2003 10:00:00", info_, error_));
  EXPECT_EQ(second.calls, 3);
  // Maintenance purges every option; the escape still makes it false.
  EXPECT_FALSE(groups_.DailyMaintenance(info_, error_));
  EXPECT_EQ(second.calls, 4);
  EXPECT_EQ(error_, "engine gone");
}

TEST_F(GroupsTest, AnEscapingPrimaryFailsTheOperationAndTheWalkGoesOn) {
  groups_.PrimaryName = "b";
  AddOption("a", {false, "", "first failed"});
  // The primary itself raises: its exception counts as its failure, so the result is false, yet c
  // is still called.
  AddOption("b", {true, "", "", true, true});
  ScriptedStore& third = AddOption("c", {false, "", "third failed"});
  EXPECT_FALSE(StoreValue());
  EXPECT_EQ(third.calls, 1);
  // The error texts in setup order: a's failure, b's exception message, c's failure.
  EXPECT_EQ(error_, "first failed.\r\nengine gone.\r\nthird failed");
}

// A connect or a health check that raises leaves the other options to be
// connected and checked.
TEST_F(GroupsTest, EscapingConnectAndCheckLeaveTheOthersHandled) {
  groups_.PrimaryName = "logs";
  // broken raises in Connect, CheckConnection and Disconnect; logs, the primary, answers true to
  // all of them.
  ScriptedStore& broken = AddOption("broken", {true, "", "", true, true});
  ScriptedStore& logs = AddOption("logs", {true, "", ""});
  // True because the primary connected; broken's connect still counts once, and its message is the
  // only error text.
  EXPECT_TRUE(groups_.ConnectAll("qvruradodud", info_, error_));
  EXPECT_EQ(broken.connects, 1);
  EXPECT_EQ(logs.connects, 1);
  EXPECT_EQ(info_, "Connected to database LOGGER - LOG\\logs.");
  EXPECT_EQ(error_, "engine gone");
  // Any raise makes the health check false, even from a non-primary option.
  EXPECT_FALSE(groups_.CheckConnections(info_, error_));
  EXPECT_EQ(error_, "engine gone");
  // broken reports itself connected, so DisconnectAll calls it and it raises; logs is still
  // disconnected after it.
  EXPECT_FALSE(groups_.DisconnectAll(info_, error_));
  EXPECT_EQ(logs.disconnects, 1);
}

TEST_F(GroupsTest, OtherOperationsPassTextsByOutcome) {
  groups_.PrimaryName = "a";
  AddOption("a", {true, "a info", "a ignored error"});
  AddOption("b", {false, "b ignored info", "b error"});
  EXPECT_TRUE(
      groups_.StoreGoesQuality("STN1", "$QUALITY", "12/31/2003 10:00:00", "q", info_, error_));
  EXPECT_EQ(info_, "a info");
  EXPECT_EQ(error_, "b error");
}

TEST_F(GroupsTest, StationTimesAreScanned) {
  groups_.PrimaryName = "a";
  ScriptedStore& store = AddOption("a", {true, "", ""});
  EXPECT_TRUE(groups_.UpdateLastPoll("STN1", "12/31/2003 10:00:00", info_, error_));
  EXPECT_EQ(store.last_time, EncodeTimeValue(2003, 12, 31, 10, 0, 0));
}

TEST_F(GroupsTest, ConnectAllNeedsAConnectedPrimary) {
  // "LOGS" matches the option "logs" ignoring case.
  groups_.PrimaryName = "LOGS";
  AddOption("logs", {true, "", ""});
  AddOption("down", {false, "", "Error 504: no server"});
  // half answers its connect with true but then reports not connected, and the expected error text
  // shows Error 1200 for it.
  AddOption("half", {true, "", "", false});
  // The option is disabled, so ConnectAll never calls it.
  ScriptedStore& disabled = AddOption("off", {true, "", ""}, false);
  EXPECT_TRUE(groups_.ConnectAll("qvruradodud", info_, error_));
  EXPECT_EQ(info_, "Connected to database LOGGER - LOG\\logs.");
  EXPECT_EQ(error_, "Error 504: no server.\r\nError 1200: Unable to connect to database.");
  EXPECT_EQ(disabled.connects, 0);

  // With no primary the result is false even though logs connects again. InfoText holds only this
  // call's announcement.
  groups_.PrimaryName = "nobody";
  EXPECT_FALSE(groups_.ConnectAll("qvruradodud", info_, error_));
  EXPECT_EQ(info_, "Connected to database LOGGER - LOG\\logs.");
}

TEST_F(GroupsTest, DisconnectAllAnnouncesConnectedOptions) {
  AddOption("one", {true, "", ""});
  // idle reports not connected, so it is neither disconnected nor announced. PrimaryName stays
  // empty and the result is still true.
  ScriptedStore& idle = AddOption("idle", {true, "", "", false});
  AddOption("two", {true, "", ""});
  EXPECT_TRUE(groups_.DisconnectAll(info_, error_));
  EXPECT_EQ(info_, "Disconnected from database one..\r\nDisconnected from database two..\r\n");
  EXPECT_EQ(idle.disconnects, 0);
}

TEST_F(GroupsTest, CheckConnectionsFailsOnlyForPrimary) {
  groups_.PrimaryName = "main";
  AddOption("side", {false, "", "side lost"});
  // With no primary yet, side's failure shows only in ErrorText.
  EXPECT_TRUE(groups_.CheckConnections(info_, error_));
  EXPECT_EQ(error_, "side lost");
  AddOption("main", {false, "", "main lost"});
  // Adding main as a failing primary turns the same check false.
  EXPECT_FALSE(groups_.CheckConnections(info_, error_));
  EXPECT_EQ(error_, "side lost.\r\nmain lost");
}

TEST_F(GroupsTest, DailyMaintenanceJoinsTexts) {
  groups_.PrimaryName = "a";
  AddOption("a", {true, "Deleted Log file - \"x\"", ""});
  AddOption("b", {false, "", "Unable to delete Log files"});
  AddOption("c", {true, "", ""});
  // True because a, the primary, purged; b's failure only adds its error.
  EXPECT_TRUE(groups_.DailyMaintenance(info_, error_));
  // a's info is followed by the separator that c's empty info brings; b failed, so it adds no
  // info.
  EXPECT_EQ(info_, "Deleted Log file - \"x\".\r\n");
  EXPECT_EQ(error_, "Unable to delete Log files");
}

// Records each key it is asked for, found or not. An unknown key answers false, and the list then
// falls back to that key's defaults, which are not enabled.
class MapSource : public IStorageSetupSource {
 public:
  bool GetRuraDodudGroupSetup(const std::string& key, TRuraDodudGroupSetup& setup) override {
    asked.push_back(key);
    const auto found = records.find(key);
    if (found == records.end()) return false;
    setup = found->second;
    return true;
  }
  std::map<std::string, TRuraDodudGroupSetup> records;
  std::vector<std::string> asked;
};

// Starts from the key's defaults, with aux time 0, and sets only the fields the build tests vary.
TRuraDodudGroupSetup Record(const std::string& key, bool enabled, uint8_t type,
                            const std::string& name) {
  TRuraDodudGroupSetup setup = DefaultRuraDodudGroupSetup(key, 0);
  setup.Enabled = enabled;
  setup.StoreType = type;
  setup.DatabaseName = name;
  return setup;
}

TEST(GroupsBuild, FromTheSetup) {
  // Registering the log server makes its class the store of kStoreLogger records.
  RegisterLOGServer();
  MapSource source;
  source.records["1"] = Record("1", true, kStoreLogger, "Logs");
  source.records["2"] = Record("2", false, kStoreLogger, "Off");
  source.records["4"] = Record("4", true, 0, "Nothing");
  source.records["5"] = Record("5", true, kStoreSqlServer, "Db");
  TRuraDodudGroups groups;
  groups.PrimaryName = "old";
  // Key 3 has no record. PrimaryName "old" is to be replaced, since the list ends up non-empty.
  groups.BuildFromSetup("1,2,3,4,5", "LOGS", source, nullptr);
  EXPECT_EQ(source.asked, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  // The items come from keys 1, 4 and 5: key 2 is disabled, and key 3 falls back to defaults,
  // which are not enabled.
  ASSERT_EQ(groups.Count(), 3u);
  EXPECT_EQ(groups.PrimaryName, "LOGS");
  EXPECT_NE(dynamic_cast<TLOGServer*>(groups.Item(0).Store.get()), nullptr);
  EXPECT_EQ(groups.Item(1).Setup.DatabaseName, "Nothing");
  const TGenServer& plain = *groups.Item(1).Store;
  // The type-0 record still becomes an item, and its store is exactly the base TGenServer.
  EXPECT_EQ(typeid(plain), typeid(TGenServer));
  EXPECT_TRUE(groups.IsPrimary(groups.Item(0)));
  // The store is built from the item's own record.
  EXPECT_EQ(groups.Item(0).Store->GetSetup(), groups.Item(0).Setup);

  // Neither key yields an enabled record, so the list ends empty and PrimaryName keeps "LOGS".
  groups.BuildFromSetup("2,3", "OTHER", source, nullptr);
  EXPECT_EQ(groups.Count(), 0u);
  EXPECT_EQ(groups.PrimaryName, "LOGS") << "an empty list keeps the name";
  groups.BuildFromSetup("", "OTHER", source, nullptr);
  EXPECT_EQ(groups.Count(), 0u);
}

// A refresh builds the list anew: an option it keeps goes on counting.
TEST(GroupsBuild, AKeptOptionKeepsItsCounts) {
  RegisterLOGServer();
  MapSource source;
  source.records["1"] = Record("1", true, kStoreLogger, "Logs");
  source.records["2"] = Record("2", true, kStoreLogger, "Other");
  TRuraDodudGroups groups;
  groups.BuildFromSetup("1,2", "LOGS", source, nullptr);
  // As the counts below show, NoteStore's first argument marks a stored reading and its second a
  // declined one. Logs gets one stored and one not stored; Other gets one declined.
  groups.Item(0).Watch.NoteStore(true, false, 1);
  groups.Item(0).Watch.NoteStore(false, false, 2);
  groups.Item(1).Watch.NoteStore(false, true, 3);
  // In reversed order Logs becomes item 1 and Other item 0, each keeping its counts.
  groups.BuildFromSetup("2,1", "LOGS", source, nullptr);
  ASSERT_EQ(groups.Count(), 2u);
  EXPECT_EQ(groups.Item(1).Watch.Counts().Stored, 1u);
  EXPECT_EQ(groups.Item(1).Watch.Counts().NotStored, 1u);
  EXPECT_EQ(groups.Item(0).Watch.Counts().Declined, 1u);
  // Building without key 2 drops Other, and the next build adds it back from zero. Logs, kept by
  // both builds, keeps its stored reading.
  groups.BuildFromSetup("1", "LOGS", source, nullptr);
  groups.BuildFromSetup("1,2", "LOGS", source, nullptr);
  EXPECT_EQ(groups.Item(0).Watch.Counts().Stored, 1u);
  EXPECT_EQ(groups.Item(1).Watch.Counts().Declined, 0u) << "dropped in between: counts anew";
}

TEST(GroupsBuild, RegisteredClassesAreUsed) {
  constexpr uint8_t kTestType = 200;
  int created = 0;
  // The factory counts its calls, so the test sees BuildFromSetup use the registered class once
  // for the enabled record.
  RegisterStoreClass(kTestType,
                     [&](const TRuraDodudGroupSetup& setup, const TStorageContextPtr& context) {
                       ++created;
                       return std::make_unique<TLOGServer>(setup, context);
                     });
  EXPECT_TRUE(HasStoreClass(kTestType));
  MapSource source;
  source.records["a"] = Record("a", true, kTestType, "x");
  TRuraDodudGroups groups;
  groups.BuildFromSetup("a", "x", source, nullptr);
  EXPECT_EQ(created, 1);
  // Registering nullptr removes the class. Registration is global, so the test leaves type 200
  // unregistered and the logger type registered for later tests.
  RegisterStoreClass(kTestType, nullptr);
  EXPECT_FALSE(HasStoreClass(kTestType));
  RegisterLOGServer();
  EXPECT_TRUE(HasStoreClass(kStoreLogger));
}

// A store type without its store in this program: the option says so at
// Connect and never reports a reading stored; a class registered for the
// type takes over at the next build of the list.
TEST(StoreTypes, TypesWithoutAStoreFailWithTheirName) {
  // Each case pairs a store type with the name its messages must carry.
  const std::pair<uint8_t, const char*> cases[] = {
      {kStoreVardex, "store type 1 (day data files)"},
      {kStoreExcel, "store type 5 (Excel workbooks)"},
      {kStoreXml, "store type 6 (XML files)"},
      {kStoreHdb, "store type 8 (HDB database)"},
      {kStoreInSql, "store type 9 (InSQL database)"},
  };
  for (const auto& [type, name] : cases) {
    // The checks below depend on the type having no registered class when the case starts.
    ASSERT_FALSE(HasStoreClass(type)) << name;
    MapSource source;
    source.records["k"] = Record("k", true, type, "MAIN");
    TRuraDodudGroups groups;
    groups.BuildFromSetup("k", "MAIN", source, nullptr);
    ASSERT_EQ(groups.Count(), 1u);
    std::string info, error;
    // The single option is the primary, so its failed connect makes ConnectAll false; the error
    // names the option and its type.
    EXPECT_FALSE(groups.ConnectAll("qvruradodud", info, error)) << name;
    EXPECT_NE(error.find("Error 1200: Unable to connect to database. Storage option \"MAIN\" is "
                         "of " +
                         std::string(name)),
              std::string::npos)
        << error;
    // The data value is refused with the type's name and the reading; the quality and poll calls
    // that follow fail too.
    EXPECT_FALSE(groups.StoreDataValue("STN1", "WL", "$GOESTIMED", "12/31/2003 10:00:00", "1",
                                       false, info, error));
    EXPECT_NE(error.find(std::string(name) + ", which has no store in this program: "
                                             "\"STN1.WL\" for 12/31/2003 10:00:00 not stored"),
              std::string::npos)
        << error;
    EXPECT_FALSE(
        groups.StoreGoesQuality("STN1", "$QUALITY", "12/31/2003 10:00:00", "q", info, error));
    EXPECT_FALSE(groups.UpdateLastPoll("STN1", "12/31/2003 10:00:00", info, error));

    // A class registered now applies only to lists built afterwards; after the rebuild the
    // option's plain TGenServer store connects.
    RegisterStoreClass(type,
                       [](const TRuraDodudGroupSetup& setup, const TStorageContextPtr& context) {
                         return std::make_unique<TGenServer>(setup, context);
                       });
    groups.BuildFromSetup("k", "MAIN", source, nullptr);
    EXPECT_TRUE(groups.ConnectAll("qvruradodud", info, error)) << error;
    // Unregistered again, so the next case's assertion and later tests find the type without a
    // class.
    RegisterStoreClass(type, nullptr);
  }
}

TEST(StoreTypes, Labels) {
  const std::pair<uint8_t, const char*> cases[] = {
      {0, ""},
      {1, "VARDEX2 - files"},
      {2, "ODBC - alias"},
      {3, "LOGGER - LOG\\"},
      {4, "ODBC - alias"},
      {5, "EXCEL - LOG\\"},
      {6, "XML - LOG\\"},
      {7, "ODBC - alias"},
      {8, "ODBC - alias"},
      {9, "ODBC - alias"},
      {10, ""},
      {255, ""},
  };
  // FileStoreName and DatabaseName hold different texts, so each label shows which field its type
  // reads. Type 1 shows the file store name and the ODBC types the database name. Types 3, 5 and 6
  // show the default log folder, and types 0, 10 and 255 have no label.
  for (const auto& [type, label] : cases) {
    TRuraDodudGroupSetup setup;
    setup.StoreType = type;
    setup.FileStoreName = "files";
    setup.DatabaseName = "alias";
    EXPECT_EQ(StoreTypeLabel(setup), label) << int(type);
  }
}

TEST(GroupSetup, Defaults) {
  // The key "7" gives OptionNumber 7 and the second argument becomes AuxTime; a key that is not a
  // number, such as "SQL1", gives 0.
  const TRuraDodudGroupSetup setup = DefaultRuraDodudGroupSetup("7", 123456);
  EXPECT_EQ(setup.OptionNumber, 7);
  EXPECT_EQ(setup.OptionKey, "7");
  EXPECT_FALSE(setup.Enabled);
  EXPECT_EQ(setup.TimedSensors, "*");
  EXPECT_EQ(setup.RealtimeSensors, "*");
  EXPECT_EQ(setup.LogFolder, "LOG\\");
  EXPECT_EQ(setup.FileNamePicture, "yyyymmdd.log");
  EXPECT_EQ(setup.AuxTime, 123456);
  EXPECT_EQ(DefaultRuraDodudGroupSetup("SQL1", 0).OptionNumber, 0);
}

// Real log stores on real files: the options' files are claimed when the
// list connects.
class GroupsOnFilesTest : public ::testing::Test {
 protected:
  // STN1.WL is enabled, so the filter stores its readings. The context puts the GOES and RTU
  // quality logs of every option in one QUAL folder.
  void SetUp() override {
    lookup_->SetSensor("STN1", "WL", "Enable", "TRUE");
    context_->Lookup = lookup_;
    context_->GoesQualityLog = {Folder("QUAL"), "QLyymmdd.Log", true};
    context_->RtuQualityLog = {Folder("QUAL"), "RTUQLyymmdd.Log", true};
  }

  // Paths under the test folder's root, ending in "/", as the expected messages spell them.
  std::string Folder(const std::string& name) const { return folder_.Root() + name + "/"; }

  // Like AddOption, but with a real TLOGServer writing into the test folder through context_;
  // keep_days becomes the option's KeepDays.
  TLOGServer& AddLog(const std::string& name, const std::string& folder, int keep_days = 0) {
    auto item = std::make_unique<TRuraDodudGroupItem>();
    item->Setup.DatabaseName = name;
    item->Setup.Enabled = true;
    item->Setup.StoreType = kStoreLogger;
    item->Setup.LogFolder = Folder(folder);
    item->Setup.KeepDays = keep_days;
    auto store = std::make_unique<TLOGServer>(item->Setup, context_);
    TLOGServer& ref = *store;
    item->Store = std::move(store);
    groups_.Add(std::move(item));
    return ref;
  }

  bool StoreValue(const std::string& time, const std::string& value) {
    return groups_.StoreDataValue("STN1", "WL", "$GOESRANDOM", time, value, false, info_, error_);
  }

  static std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  TTestFolder folder_{"groups"};
  std::shared_ptr<TMemorySetupLookup> lookup_ = std::make_shared<TMemorySetupLookup>();
  std::shared_ptr<TStorageContext> context_ = MakeEditableContext(nullptr, {.Env = folder_.Env()});
  TRuraDodudGroups groups_;
  std::string info_;
  std::string error_;
};

// Two options on one folder and picture: the second is refused when the
// list connects, stores nothing and says so for every reading; the first
// writes each reading once.
TEST_F(GroupsOnFilesTest, SecondOptionOnTheSameFilesIsRefused) {
  groups_.PrimaryName = "QVLog";
  AddLog("QVLog", "LOG");
  // The second option has the same folder and default picture as the first, so at ConnectAll its
  // data files are already claimed and it is refused with Error 680.
  AddLog("QVLog2", "LOG");
  ASSERT_TRUE(groups_.ConnectAll("test", info_, error_));
  EXPECT_EQ(info_, "Connected to database LOGGER - " + Folder("LOG") + ".");
  EXPECT_EQ(error_, "Error 680: Storage option \"QVLog2\" (LOGGER - " + Folder("LOG") +
                        ") stores nothing: its data files would be the data files of storage "
                        "option \"QVLog\" (LOGGER - " +
                        Folder("LOG") + "), for example \"" + folder_.Root() +
                        "LOG/20260425.log\"; no two storage options write one file");
  // A refused option is never connected.
  EXPECT_FALSE(groups_.Item(1).Store->IsConnected());
  std::string lines;
  for (int minute = 0; minute < 3; ++minute) {
    // Minutes 0, 1 and 2 give the time tags 10:00:00, 10:01:00 and 10:02:00 of one day, so all
    // three lines go to one day file.
    const std::string time = FormatText("12/31/2003 10:0%i:00", minute);
    // True because the primary stored; the refused option answers each reading with its refusal
    // and the reading's name.
    EXPECT_TRUE(StoreValue(time, std::to_string(minute)));
    EXPECT_EQ(error_,
              "Error 680: Storage option \"QVLog2\" stores nothing: its data files would "
              "be the data files of storage option \"QVLog\": \"STN1.WL\" for " +
                  time + " not stored");
    lines += time + ",STN1.WL," + std::to_string(minute) + "\r\n";
  }
  // Each reading appears once, written by QVLog alone.
  EXPECT_EQ(ReadFile(folder_.Path() / "LOG" / "20031231.log"), lines);
  EXPECT_EQ(groups_.StoredCount(), 3u);
}

// A refused primary option makes every reading count as not stored.
TEST_F(GroupsOnFilesTest, RefusedPrimaryStoresNothing) {
  // The primary is QVLog2, the option that gets refused, so ConnectAll is false.
  groups_.PrimaryName = "QVLog2";
  AddLog("QVLog", "LOG");
  AddLog("QVLog2", "LOG");
  EXPECT_FALSE(groups_.ConnectAll("test", info_, error_));
  // False and counted not stored, though QVLog, which is not primary, still wrote the reading.
  EXPECT_FALSE(StoreValue("12/31/2003 10:00:00", "1"));
  EXPECT_EQ(groups_.NotStoredCount(), 1u);
  EXPECT_EQ(ReadFile(folder_.Path() / "LOG" / "20031231.log"), "12/31/2003 10:00:00,STN1.WL,1\r\n");
}

// The purge of a refused option never runs: its KeepDays would delete the
// days of the option whose files it shares.
TEST_F(GroupsOnFilesTest, RefusedOptionPurgesNothing) {
  groups_.PrimaryName = "QVLog";
  AddLog("QVLog", "LOG", 0);
  // QVLog2 would purge with KeepDays 1; QVLog's KeepDays is 0.
  AddLog("QVLog2", "LOG", 1);
  fs::create_directories(folder_.Path() / "LOG");
  std::ofstream(folder_.Path() / "LOG" / "20031231.log") << "12/31/2003 10:00:00,STN1.WL,1\r\n";
  ASSERT_TRUE(groups_.ConnectAll("test", info_, error_));
  // True with no texts at all: the refused option's purge never ran, and the old day file stays.
  EXPECT_TRUE(groups_.DailyMaintenance(info_, error_));
  EXPECT_EQ(info_ + error_, "");
  EXPECT_TRUE(fs::exists(folder_.Path() / "LOG" / "20031231.log"));
}

// Options in folders of their own share the family's quality logs: the
// first writes each quality text once, the second answers with its result.
TEST_F(GroupsOnFilesTest, QualityLogIsWrittenByTheFirstOptionOnly) {
  groups_.PrimaryName = "QVLog2";
  // Each option has its own data folder, so neither is refused; the quality logs in the context
  // are common to both.
  AddLog("QVLog", "one");
  AddLog("QVLog2", "two");
  ASSERT_TRUE(groups_.ConnectAll("test", info_, error_));
  EXPECT_EQ(error_, "");
  // The second option's leaving its GOES quality log to QVLog is announced as info, not as an
  // error.
  EXPECT_NE(info_.find("Storage option \"QVLog2\" leaves its GOES quality logs to storage option "
                       "\"QVLog\", which writes the same files (for example \""),
            std::string::npos)
      << info_;
  // QVLog2, the primary, answers with QVLog's result, so the call is true while the text is
  // written only once.
  EXPECT_TRUE(
      groups_.StoreGoesQuality("STN1", "$QUALITY", "12/31/2003 10:00:00", "a,b,c", info_, error_));
  EXPECT_TRUE(
      groups_.StoreRtuQuality("STN1", "$RTUQUALITY", "12/31/2003 10:00:00", "d,e", info_, error_));
  EXPECT_EQ(ReadFile(folder_.Path() / "QUAL" / "QL031231.Log"), "a,b,c\r\n");
  EXPECT_EQ(ReadFile(folder_.Path() / "QUAL" / "RTUQL031231.Log"), "d,e\r\n");
  // Data values go to both options' day files, each option writing its own.
  EXPECT_TRUE(StoreValue("12/31/2003 10:00:00", "1"));
  EXPECT_EQ(ReadFile(folder_.Path() / "one" / "20031231.log"), "12/31/2003 10:00:00,STN1.WL,1\r\n");
  EXPECT_EQ(ReadFile(folder_.Path() / "two" / "20031231.log"), "12/31/2003 10:00:00,STN1.WL,1\r\n");

  // The writer's failure is the second option's answer too.
  fs::remove_all(folder_.Path() / "QUAL");
  // QUAL becomes a file, so QVLog cannot write its quality log. QVLog2, the primary, answers with
  // that failure, so the call is false.
  std::ofstream(folder_.Path() / "QUAL");  // a file where the folder was
  EXPECT_FALSE(
      groups_.StoreGoesQuality("STN1", "$QUALITY", "01/01/2004 10:00:00", "x", info_, error_));
}

}  // namespace
}  // namespace qv
