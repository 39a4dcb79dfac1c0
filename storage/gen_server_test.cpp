/*
 * Tests how storage classifies data types and how TGenServer decides whether to store a reading:
 * the selection lists, the "Enable" setting, time-tag rounding and the interval check, the gate's
 * answers, setup queries, and the defaults a store gives with no storage behind it. They also test
 * how TReadingTextStore splits reading texts into single StoreDataValue calls. The fixture builds
 * each store over a shared in-memory setup lookup and connects it, because the selection lists are
 * only taken at Connect. Helper subclasses override StoreDataValue to run the gate alone, to
 * record each call, or to take the lock twice.
 */
#include "storage/gen_server.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "env/testing/faulty_env.h"
#include "platform/env/posix_env.h"
#include "storage/data_types.h"
#include "storage/reading_text_store.h"
#include "storage/testing/memory_setup_lookup.h"
#include "text/formatter.h"

namespace qv {
namespace {

// Neither the leading "$" nor letter case changes the letter for the named types, so "goestimed"
// and "$argos" still give "S". Only upper-case "X" gives "X"; "x", "$QUALITY" and the empty type
// give "?".
TEST(DataTypes, SourceLetters) {
  const std::pair<const char*, const char*> cases[] = {
      {"$GOESTIMED", "S"}, {"goestimed", "S"},   {"$INTLTIMED", "S"}, {"INTLTIMED", "S"},
      {"$argos", "S"},     {"$GOESRANDOM", "R"}, {"GOESRANDOM", "R"}, {"$intlrandom", "R"},
      {"INTLRANDOM", "R"}, {"$REALTIME", "C"},   {"$Current", "C"},   {"RTURT", "C"},
      {"$TIMETAG", "T"},   {"rtutt", "T"},       {"$ALARM", "A"},     {"X", "X"},
      {"x", "?"},          {"$QUALITY", "?"},    {"", "?"},
  };
  for (const auto& [type, letter] : cases) EXPECT_EQ(DataTypeToSource(type), letter) << type;
}

// Unlike the source letter, the group needs the "$": "GOESTIMED" has no group, while "$GOESTIMED"
// is timed. The RTU types "RTUTT" and "rturt" get a group without one, and "$ALARM" counts as
// realtime.
TEST(DataTypes, StorageGroups) {
  const std::pair<const char*, TStorageGroup> cases[] = {
      {"$GOESTIMED", TStorageGroup::kTimed},     {"$intltimed", TStorageGroup::kTimed},
      {"$ARGOS", TStorageGroup::kTimed},         {"$TIMETAG", TStorageGroup::kTimed},
      {"RTUTT", TStorageGroup::kTimed},          {"$GOESRANDOM", TStorageGroup::kRealtime},
      {"$INTLRANDOM", TStorageGroup::kRealtime}, {"$REALTIME", TStorageGroup::kRealtime},
      {"$CURRENT", TStorageGroup::kRealtime},    {"rturt", TStorageGroup::kRealtime},
      {"$ALARM", TStorageGroup::kRealtime},      {"GOESTIMED", TStorageGroup::kNone},
      {"$QUALITY", TStorageGroup::kNone},        {"", TStorageGroup::kNone},
  };
  for (const auto& [type, group] : cases) EXPECT_EQ(StorageGroupOf(type), group) << type;
}

class GenServerTest : public ::testing::Test {
 protected:
  // The two strings become the realtime and timed selection lists. Connect has to run here, since
  // a store that was created but not connected stores nothing. A failed connect fails the test,
  // but the store is still returned.
  std::unique_ptr<TGenServer> MakeStore(const std::string& realtime, const std::string& timed) {
    TRuraDodudGroupSetup setup;
    setup.RealtimeSensors = realtime;
    setup.TimedSensors = timed;
    auto store = std::make_unique<TGenServer>(setup, MakeContext(lookup_));
    std::string error;
    EXPECT_TRUE(store->Connect("qvruradodud", error));
    return store;
  }

  // Read when MakeStore runs, so a test that swaps in a new lookup before MakeStore gives that
  // lookup to the store.
  std::shared_ptr<TMemorySetupLookup> lookup_ = std::make_shared<TMemorySetupLookup>();
};

// One row of the filter table. A nullptr in round_off or interval leaves that setting out of the
// setup.
struct FilterCase {
  const char* name;
  const char* data_type;
  const char* station;
  const char* sensor;
  const char* realtime;  // RealtimeSensors
  const char* timed;     // TimedSensors
  const char* enable;    // nullptr: not in the setup
  // Written to "RoundOffTime" as hh:mm:ss.
  const char* round_off;
  // Written to "RuraDodudInterval" as hh:mm:ss.
  const char* interval;
  const char* tag_in;
  bool stored;
  // The tag expected after ShouldStore, which rewrites it when rounding applies.
  const char* tag_out;
};

TEST_F(GenServerTest, ShouldStoreTable) {
  const char* t = "12/31/2003 10:02:30";
  // Worked rows: 10:02:30 is halfway between 10:00:00 and 10:05:00 and rounds up, while 10:02:29
  // rounds down. Rounding to the hour carries 23:59:59 into the next day and year. In "interval
  // after rounding", 10:16:00 first rounds to 10:15:00, and the interval check then sees a
  // multiple of 15 minutes. A station.sensor entry selects a reading from either list, ignoring
  // case, even when the type has no group. "*" selects only within the type's own group. "TRUE",
  // "Yes" and "1" enable the sensor; "NO", "maybe" and a missing setting do not.
  const FilterCase cases[] = {
      {"empty station", "$GOESRANDOM", "", "WL", "*", "*", "TRUE", nullptr, nullptr, t, false, t},
      {"empty sensor", "$GOESRANDOM", "STN1", "", "*", "*", "TRUE", nullptr, nullptr, t, false, t},
      {"realtime star", "$GOESRANDOM", "STN1", "WL", "*", "", "TRUE", nullptr, nullptr, t, true, t},
      {"timed not by realtime star", "$GOESTIMED", "STN1", "WL", "*", "", "TRUE", nullptr, nullptr,
       t, false, t},
      {"timed star", "$GOESTIMED", "STN1", "WL", "", "*", "TRUE", nullptr, nullptr, t, true, t},
      {"entry in realtime list", "$GOESTIMED", "STN1", "WL", "A.B,stn1.wl", "", "TRUE", nullptr,
       nullptr, t, true, t},
      {"entry in timed list", "$GOESRANDOM", "STN1", "WL", "", "X.Y,STN1.WL", "TRUE", nullptr,
       nullptr, t, true, t},
      {"other entry only", "$GOESRANDOM", "STN1", "WL", "STN1.Q", "STN2.WL", "TRUE", nullptr,
       nullptr, t, false, t},
      {"no group, star", "$QUALITY", "STN1", "WL", "*", "*", "TRUE", nullptr, nullptr, t, false, t},
      {"no group, entry", "$QUALITY", "STN1", "WL", "*", "STN1.WL", "TRUE", nullptr, nullptr, t,
       true, t},
      {"GOESTIMED without $", "GOESTIMED", "STN1", "WL", "*", "*", "TRUE", nullptr, nullptr, t,
       false, t},
      {"type case ignored", "$goesrandom", "STN1", "WL", "*", "", "Yes", nullptr, nullptr, t, true,
       t},
      {"enable missing", "$GOESRANDOM", "STN1", "WL", "*", "*", nullptr, nullptr, nullptr, t, false,
       t},
      {"enable NO", "$GOESRANDOM", "STN1", "WL", "*", "*", "NO", nullptr, nullptr, t, false, t},
      {"enable not a word", "$GOESRANDOM", "STN1", "WL", "*", "*", "maybe", nullptr, nullptr, t,
       false, t},
      {"enable 1", "$GOESRANDOM", "STN1", "WL", "*", "*", "1", nullptr, nullptr, t, true, t},
      {"round 5 min up", "$GOESRANDOM", "STN1", "WL", "*", "*", "TRUE", "00:05:00", nullptr,
       "12/31/2003 10:02:30", true, "12/31/2003 10:05:00"},
      {"round 5 min down", "$GOESRANDOM", "STN1", "WL", "*", "*", "TRUE", "00:05:00", nullptr,
       "12/31/2003 10:02:29", true, "12/31/2003 10:00:00"},
      {"round into next day", "$GOESRANDOM", "STN1", "WL", "*", "*", "TRUE", "01:00:00", nullptr,
       "12/31/2003 23:59:59", true, "01/01/2004 00:00:00"},
      {"round zero leaves tag", "$GOESRANDOM", "STN1", "WL", "*", "*", "TRUE", "00:00:00", nullptr,
       t, true, t},
      {"interval hit", "$GOESRANDOM", "STN1", "WL", "*", "*", "TRUE", nullptr, "00:15:00",
       "12/31/2003 10:15:00", true, "12/31/2003 10:15:00"},
      {"interval miss", "$GOESRANDOM", "STN1", "WL", "*", "*", "TRUE", nullptr, "00:15:00",
       "12/31/2003 10:16:00", false, "12/31/2003 10:16:00"},
      {"interval after rounding", "$GOESRANDOM", "STN1", "WL", "*", "*", "TRUE", "00:15:00",
       "00:15:00", "12/31/2003 10:16:00", true, "12/31/2003 10:15:00"},
      {"interval after rounding up", "$GOESRANDOM", "STN1", "WL", "*", "*", "TRUE", "00:15:00",
       "00:15:00", "12/31/2003 10:07:30", true, "12/31/2003 10:15:00"},
      {"zero interval not written 00:00:00", "$GOESRANDOM", "STN1", "WL", "*", "*", "TRUE", nullptr,
       "0:00:00", "12/31/2003 10:16:01", true, "12/31/2003 10:16:01"},
  };
  // A new lookup per row keeps the settings of earlier rows out of the setup.
  for (const FilterCase& c : cases) {
    lookup_ = std::make_shared<TMemorySetupLookup>();
    if (c.enable) lookup_->SetSensor(c.station, c.sensor, "Enable", c.enable);
    if (c.round_off) lookup_->SetSensor(c.station, c.sensor, "RoundOffTime", c.round_off);
    if (c.interval) lookup_->SetSensor(c.station, c.sensor, "RuraDodudInterval", c.interval);
    auto store = MakeStore(c.realtime, c.timed);
    // A copy, because ShouldStore may round the tag in place.
    std::string tag = c.tag_in;
    EXPECT_EQ(store->ShouldStore(c.data_type, c.station, c.sensor, tag), c.stored) << c.name;
    EXPECT_EQ(tag, c.tag_out) << c.name;
    // FilterReading gets its own fresh copy of tag_in. With the setup reachable, it must agree
    // with ShouldStore: true gives kStore and false gives kDeclined.
    std::string again = c.tag_in;
    EXPECT_EQ(store->FilterReading(c.data_type, c.station, c.sensor, again),
              c.stored ? TFilterVerdict::kStore : TFilterVerdict::kDeclined)
        << c.name;
  }
}

// The store shares lookup_, so making it unreachable after the store is built still affects the
// store.
TEST_F(GenServerTest, UnreachableSetupStoresNothing) {
  lookup_->SetSensor("STN1", "WL", "Enable", "TRUE");
  auto store = MakeStore("*", "*");
  std::string tag = "12/31/2003 10:00:00";
  EXPECT_TRUE(store->ShouldStore("$GOESRANDOM", "STN1", "WL", tag));
  lookup_->SetUnreachable(true);
  // ShouldStore folds an unknown setup into false.
  EXPECT_FALSE(store->ShouldStore("$GOESRANDOM", "STN1", "WL", tag));
  // The verdict of one reading never carries over to the next: the base
  // stores without asking its filter.
  std::string info, error;
  EXPECT_EQ(store->StoreReading("STN1", "WL", "$GOESRANDOM", tag, "1", false, info, error).Verdict,
            TFilterVerdict::kStore);
  // FilterReading tells the unknown setup apart from a refusal.
  EXPECT_EQ(store->FilterReading("$GOESRANDOM", "STN1", "WL", tag), TFilterVerdict::kUndecided);
  // The empty sensor is declined before any lookup, so the unreachable setup makes no difference
  // here.
  EXPECT_EQ(store->FilterReading("$GOESRANDOM", "STN1", "", tag), TFilterVerdict::kDeclined)
      << "a reading without a sensor never asks";
}

// A store whose data operation is the gate alone, by a rule the test sets:
// its answer, or "stored" when the gate lets the reading on; it counts
// what the gate hands to KeepUndecided.
class GateStore : public TGenServer {
 public:
  using TGenServer::TGateRule;
  using TGenServer::TTextsCleared;
  using TGenServer::TUndecidedRule;
  using TEmptyFields = TGenServer::TEmptyFieldRule;

  // Built with empty selection lists and connected at once, so the gate's answers come from the
  // rule and the setup alone.
  GateStore(const TGateRule& rule, const TStorageContextPtr& context)
      : TGenServer(TRuraDodudGroupSetup{}, context), rule_(rule) {
    std::string error;
    Connect("qvruradodud", error);
  }
  // GateReading returns an answer when the gate settles the reading, and nothing when the reading
  // should go on to be stored. Going on is reported here as "stored".
  bool StoreDataValue(const std::string& Station, const std::string& Sensor,
                      const std::string& DataType, const std::string& TimeTag,
                      const std::string& Value, bool IsText, std::string& InfoText,
                      std::string& ErrorText) override {
    // A copy of the tag, because the gate is handed it by reference.
    std::string tag = TimeTag;
    if (const std::optional<bool> answer = GateReading(rule_, Station, Sensor, DataType, tag, Value,
                                                       IsText, InfoText, ErrorText)) {
      return *answer;
    }
    InfoText = "stored";
    return true;
  }
  // Counts how many readings the gate hands over as undecided, instead of storing them.
  void KeepUndecided(const std::string&, const std::string&, const std::string&, const std::string&,
                     const std::string&, bool, std::string&, std::string&) override {
    ++kept;
  }
  // Starts at 0 for each GateStore, and each case builds its own store.
  int kept = 0;

 private:
  TGateRule rule_;
};

// Each step of the gate, by the rule's named parameters.
TEST_F(GenServerTest, TheGateAnswersByTheStoresRule) {
  using Rule = GateStore::TGateRule;
  using Empty = GateStore::TEmptyFields;
  using Undecided = GateStore::TUndecidedRule;
  // The default rule. The table shows that paused and declined readings answer true and add no
  // note. An undecided reading answers false with the error text.
  constexpr Rule kQuiet{};
  // Under this rule, a paused or declined reading answers false. The error text is cleared before
  // the note, so a declined reading's error starts with a line break. Empty fields get a note, and
  // undecided readings are kept through KeepUndecided.
  constexpr Rule kSql{.PausedAnswer = false,
                      .Cleared = GateStore::TTextsCleared::kError,
                      .EmptyFields = Empty::kNote,
                      .EmptyFieldAnswer = false,
                      .DeclinedAnswer = false,
                      .DeclinedNote = "Do not store data type ",
                      .Undecided = Undecided::kKeep};
  // An empty value is answered true with no note. An empty sensor goes on to the filter, which
  // declines it, and the default declined answer is true. Undecided readings go on to be stored,
  // so info becomes "stored".
  constexpr Rule kValueOnly{.EmptyFields = Empty::kValue, .Undecided = Undecided::kStoreOn};
  // The error that replaces "old error" whenever the setup can't be reached, whether the reading
  // is then refused or kept.
  const char* kUndecidedText =
      "Error 661: QV Setup cannot be reached and the setup of \"STN1.WL\" is not known: data "
      "for 12/31/2003 10:00:00 not stored";
  // Each output starts as "old info" or "old error", so an expected value equal to that text shows
  // the gate left the output untouched.
  struct Case {
    const char* name;
    Rule rule;
    bool paused;
    bool unreachable;
    const char* sensor;
    const char* value;
    bool answer;
    const char* info;   // after "old info"
    const char* error;  // after "old error"
    int kept;
  };
  const Case cases[] = {
      {"paused", kQuiet, true, false, "WL", "1", true, "old info", "old error", 0},
      {"paused, false", kSql, true, false, "WL", "1", false, "old info", "old error", 0},
      {"stored", kQuiet, false, false, "WL", "1", true, "stored", "old error", 0},
      {"declined", kQuiet, false, false, "OFF", "1", true, "old info", "old error", 0},
      {"declined, noted", kSql, false, false, "OFF", "1", false, "old info",
       "\r\nDo not store data type $GOESTIMED|STN1.OFF.", 0},
      {"empty value, noted", kSql, false, false, "WL", "", false, "old info", "\r\nNull value.", 0},
      {"empty sensor, noted", kSql, false, false, "", "1", false, "old info", "\r\nNull sensor.",
       0},
      {"empty value answered", kValueOnly, false, false, "WL", "", true, "old info", "old error",
       0},
      {"empty sensor to the filter", kValueOnly, false, false, "", "1", true, "old info",
       "old error", 0},
      {"undecided, refused", kQuiet, false, true, "WL", "1", false, "old info", kUndecidedText, 0},
      {"undecided, kept", kSql, false, true, "WL", "1", false, "old info", kUndecidedText, 1},
      {"undecided, stored on", kValueOnly, false, true, "WL", "1", true, "stored", "old error", 0},
  };
  // WL is enabled and OFF is not, which gives the path to the stored answer and the path to the
  // declined answer.
  lookup_->SetSensor("STN1", "WL", "Enable", "TRUE");
  lookup_->SetSensor("STN1", "OFF", "Enable", "FALSE");
  for (const Case& c : cases) {
    GateStore store(c.rule, MakeContext(lookup_));
    store.SetPaused(c.paused);
    // Set on every case because lookup_ is shared, so an unreachable setup would otherwise carry
    // into the next case.
    lookup_->SetUnreachable(c.unreachable);
    std::string info = "old info", error = "old error";
    EXPECT_EQ(store.StoreDataValue("STN1", c.sensor, "$GOESTIMED", "12/31/2003 10:00:00", c.value,
                                   false, info, error),
              c.answer)
        << c.name;
    EXPECT_EQ(info, c.info) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(store.kept, c.kept) << c.name;
  }
}

// With no context, ShouldStore answers false and GetRightDigits falls back to 2.
TEST_F(GenServerTest, NoLookupStoresNothing) {
  TGenServer store(TRuraDodudGroupSetup{}, nullptr);
  std::string error;
  store.Connect("app", error);
  std::string tag = "12/31/2003 10:00:00";
  EXPECT_FALSE(store.ShouldStore("$GOESRANDOM", "STN1", "WL", tag));
  EXPECT_EQ(store.GetRightDigits("STN1", "WL"), 2);
}

// The store already has "*" in its realtime list and an enabled sensor, yet answers false until
// Connect.
TEST_F(GenServerTest, SelectionsAreTakenAtConnect) {
  lookup_->SetSensor("STN1", "WL", "Enable", "TRUE");
  TRuraDodudGroupSetup setup;
  setup.RealtimeSensors = "*";
  TGenServer store(setup, MakeContext(lookup_));
  std::string tag = "12/31/2003 10:00:00";
  EXPECT_FALSE(store.ShouldStore("$GOESRANDOM", "STN1", "WL", tag)) << "created, not connected";
  std::string error;
  store.Connect("app", error);
  EXPECT_TRUE(store.ShouldStore("$GOESRANDOM", "STN1", "WL", tag));
}

// A zero second count, a tag that is not a time and an empty tag all leave the text unchanged. For
// a negative count, -300 gives 10:05:00 from 10:02:30, the same as the 5-minute row of the filter
// table.
TEST(RoundTimeTag, FailuresLeaveTheTag) {
  const std::pair<int32_t, const char*> cases[] = {
      {0, "12/31/2003 10:02:30"}, {300, "not a time"}, {300, ""}};
  for (const auto& [seconds, tag] : cases) {
    std::string text = tag;
    TGenServer::RoundTimeTag(seconds, text);
    EXPECT_EQ(text, tag) << seconds;
  }
  std::string negative = "12/31/2003 10:02:30";
  TGenServer::RoundTimeTag(-300, negative);
  EXPECT_EQ(negative, "12/31/2003 10:05:00");
}

// "abc" and a missing setting both give the RightDigits default of 2. The station's "Enabled"
// accepts lower-case "yes", while the sensor's "Enabled" rejects "TRUE". The eight queries are 3
// GetRightDigits, 3 IsStationEnabled and 2 IsSensorEnabled, all on the main connection; Connect
// adds none.
TEST_F(GenServerTest, SetupQueries) {
  lookup_->Set("Sensor:STN1:WL,RightDigits", "3");
  lookup_->Set("Sensor:STN1:Q,RightDigits", "abc");
  lookup_->Set("STATION:STN1,Enabled", "yes");
  lookup_->Set("STATION:STN2,Enabled", "NO");
  lookup_->Set("Sensor:STN1:WL,Enabled", "YES");
  lookup_->Set("Sensor:STN1:Q,Enabled", "TRUE");
  auto store = MakeStore("*", "*");
  EXPECT_EQ(store->GetRightDigits("STN1", "WL"), 3);
  EXPECT_EQ(store->GetRightDigits("STN1", "Q"), 2);
  EXPECT_EQ(store->GetRightDigits("STN1", "TA"), 2);
  EXPECT_TRUE(store->IsStationEnabled("STN1"));
  EXPECT_FALSE(store->IsStationEnabled("STN2"));
  EXPECT_FALSE(store->IsStationEnabled("STN3"));
  EXPECT_TRUE(store->IsSensorEnabled("STN1", "WL"));
  EXPECT_FALSE(store->IsSensorEnabled("STN1", "Q")) << "\"Enabled\" compares with YES";
  EXPECT_EQ(lookup_->MainQueries(), 8) << "these always use the main connection";
  EXPECT_EQ(lookup_->Queries(), 0);
}

// With the StoreType set here, the store reports itself connected before Connect. Every operation
// then answers success, info and error keep their old text, and no query reaches the lookup.
TEST_F(GenServerTest, NoStorageOptionAcceptsEverything) {
  TRuraDodudGroupSetup setup;
  setup.StoreType = 12;
  TGenServer store(setup, MakeContext(lookup_));
  std::string info = "before", error = "before";
  EXPECT_TRUE(store.IsConnected());
  EXPECT_TRUE(store.Connect("app", error));
  EXPECT_TRUE(store.StoreDataValue("S", "X", "$GOESRANDOM", "", "1", false, info, error));
  EXPECT_TRUE(store.StoreGoesQuality("S", "$QUALITY", "", "q", info, error));
  EXPECT_TRUE(store.UpdateLastUpdate("S", 0, info, error));
  EXPECT_TRUE(store.PurgeOldData(info, error));
  EXPECT_TRUE(store.CheckConnection(error));
  EXPECT_EQ(info, "before");
  EXPECT_EQ(error, "before");
  // OpenDataFile answers 1 and GetShift answers 0.
  EXPECT_EQ(store.OpenDataFile("f", "h", true), 1);
  EXPECT_EQ(store.GetShift("S", "X"), 0.0f);
  EXPECT_EQ(store.GetMaxDecodeSeqNum("T", "S", "X"), 0);
  // A list that already has an entry, to show GetStationList empties it.
  TStringList list{"stale"};
  EXPECT_TRUE(store.GetStationList(true, list, error));
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(error.empty());
  EXPECT_TRUE(store.Disconnect());
  EXPECT_EQ(lookup_->Queries() + lookup_->MainQueries(), 0);
}

// The queries of the interface answer true with their outputs emptied.
TEST_F(GenServerTest, QueryDefaultsEmptyTheirOutputs) {
  // Never connected, so these answers come from the defaults and not from the setup.
  TGenServer store(TRuraDodudGroupSetup{}, MakeContext(lookup_));
  std::string value = "kept", info = "stale", error = "stale", line = "stale";
  TTransferRequest transfer;
  EXPECT_TRUE(store.ReadDataValue("S", "X", "$GOESRANDOM", "", false, value, info, error));
  // The joined text is "kept" only if value kept its old text and info and error were emptied.
  EXPECT_EQ(value + info + error, "kept");
  info = error = "stale";
  EXPECT_TRUE(store.ReadFileData("f", "r", transfer, info, error));
  EXPECT_EQ(info + error, "");
  EXPECT_TRUE(store.GetStationSummary("S", false, line));
  EXPECT_EQ(line, "");
  TStringList list{"stale"};
  error = "stale";
  EXPECT_TRUE(store.GetSensorList("S", true, list, error));
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(error, "");
}

// Records the values handed to StoreDataValue and uses the shared
// reading-text algorithms.
class RecordingStore : public TReadingTextStore {
 public:
  using TReadingTextStore::TReadingTextStore;

  // What one StoreDataValue call received.
  struct Call {
    std::string station, sensor, time_tag, value;
  };

  // Records the call before checking for failure, so failed pairs also show up in calls.
  bool StoreDataValue(const std::string& Station, const std::string& Sensor, const std::string&,
                      const std::string& TimeTag, const std::string& Value, bool,
                      std::string& InfoText, std::string& ErrorText) override {
    calls.push_back({Station, Sensor, TimeTag, Value});
    if (Sensor == failing_sensor) {
      ErrorText = "failed " + Sensor;
      return false;
    }
    InfoText = "stored " + Sensor;
    return true;
  }

  std::vector<Call> calls;
  // The sensor whose store fails. It starts empty, which matches none of the sensors these tests
  // use.
  std::string failing_sensor;
};

// One time then sensor, value pairs: each pair becomes one call with the shared time tag. The info
// texts of the pairs are joined by "\r\n".
TEST(ReadingTexts, StoreItemValueAtWalksThePairs) {
  RecordingStore store(TRuraDodudGroupSetup{}, nullptr);
  std::string info, error;
  EXPECT_TRUE(store.StoreItemValueAt("STN1", "$GOESTIMED", "12/31/2003 10:00:00,WL,1.5,Q,2", false,
                                     info, error));
  ASSERT_EQ(store.calls.size(), 2u);
  EXPECT_EQ(store.calls[0].station, "STN1");
  EXPECT_EQ(store.calls[0].sensor, "WL");
  EXPECT_EQ(store.calls[0].value, "1.5");
  EXPECT_EQ(store.calls[0].time_tag, "12/31/2003 10:00:00");
  EXPECT_EQ(store.calls[1].sensor, "Q");
  EXPECT_EQ(store.calls[1].value, "2");
  EXPECT_EQ(info, "stored WL\r\nstored Q");
  EXPECT_EQ(error, "");
}

// A failed first pair doesn't stop the walk, and the answer is the last pair's. With WL failing
// and Q stored, the call answers true. The error is WL's text, then the line break added after it,
// then the empty text for a failed pair.
TEST(ReadingTexts, ResultIsThatOfTheLastPair) {
  RecordingStore store(TRuraDodudGroupSetup{}, nullptr);
  store.failing_sensor = "WL";
  std::string info, error;
  EXPECT_TRUE(store.StoreItemValueAt("STN1", "$GOESTIMED", "12/31/2003 10:00:00,WL,1.5,Q,2", false,
                                     info, error));
  EXPECT_EQ(info, "stored Q");
  EXPECT_EQ(error, "failed WL\r\n");
  store.failing_sensor = "Q";
  // Now the last pair, Q, fails, so the whole call answers false.
  EXPECT_FALSE(store.StoreItemValueAt("STN1", "$GOESTIMED", "12/31/2003 10:00:00,WL,1.5,Q,2", false,
                                      info, error));
}

// An undecodable time stops the walk before any pair, with message 611 naming the station and the
// whole text.
TEST(ReadingTexts, UndecodableTimeIsMessage611) {
  RecordingStore store(TRuraDodudGroupSetup{}, nullptr);
  std::string info, error;
  EXPECT_FALSE(
      store.StoreItemValueAt("STN1", "$GOESTIMED", "yesterday,WL,1.5", false, info, error));
  EXPECT_EQ(error,
            "Error 611: Unable to decode date/time in STN1 data for data \"yesterday,WL,1.5\"");
  EXPECT_TRUE(store.calls.empty());
}

// The trailing line break ends the walk after the one pair.
TEST(ReadingTexts, LineBreakEndsTheWalk) {
  RecordingStore store(TRuraDodudGroupSetup{}, nullptr);
  std::string info, error;
  EXPECT_TRUE(store.StoreItemValueAt("STN1", "$GOESTIMED", "12/31/2003 10:00:00,WL,1.5\r\n", false,
                                     info, error));
  EXPECT_EQ(store.calls.size(), 1u);
}

// Only the sensor part after the dot reaches StoreDataValue ("X.WL" gives "WL"). The station
// always comes from the argument.
TEST(ReadingTexts, WildcardUsesTheStationArgument) {
  RecordingStore store(TRuraDodudGroupSetup{}, nullptr);
  std::string info, error;
  EXPECT_TRUE(store.StoreWildcardValue("PUMP1", "$GOESRANDOM", "12/31/2003 10:00:00,X.WL,1.5,Y.Q,2",
                                       true, false, info, error));
  ASSERT_EQ(store.calls.size(), 2u);
  EXPECT_EQ(store.calls[0].station, "PUMP1");
  EXPECT_EQ(store.calls[0].sensor, "WL");
  EXPECT_EQ(store.calls[1].station, "PUMP1");
  EXPECT_EQ(store.calls[1].sensor, "Q");
  EXPECT_EQ(store.calls[1].value, "2");
}

TEST(ReadingTexts, StoreItemValueUsesNow) {
  // Fixes the clock, so the time tag that StoreItemValue takes from the environment is known.
  TFaultyEnv env(PosixEnv());
  env.Clock = EncodeTimeValue(2003, 12, 31, 8, 30, 0);
  RecordingStore store(TRuraDodudGroupSetup{}, MakeContext(nullptr, {.Env = &env}));
  store.failing_sensor = "Q";
  std::string info, error;
  EXPECT_TRUE(store.StoreItemValue("STN1.WL", "$REALTIME", "4.5", false, info, error));
  // Outputs are cleared at the start of each call, so error holds only Q's failure. The failure
  // gets a line break at the end.
  EXPECT_FALSE(store.StoreItemValue("STN1.Q", "$REALTIME", "4.5", false, info, error));
  ASSERT_EQ(store.calls.size(), 2u);
  EXPECT_EQ(store.calls[0].station, "STN1");
  EXPECT_EQ(store.calls[0].sensor, "WL");
  EXPECT_EQ(store.calls[0].time_tag, "12/31/2003 08:30:00");
  EXPECT_EQ(error, "failed Q\r\n");
}

// Lock is a recursive_mutex. StoreDataValue holds it while SensorExists takes it again on the same
// thread, and this must not block.
TEST(Lock, IsReentrantForItsThread) {
  class LockingStore : public TGenServer {
   public:
    using TGenServer::TGenServer;
    bool StoreDataValue(const std::string&, const std::string& Sensor, const std::string&,
                        const std::string&, const std::string&, bool, std::string&,
                        std::string& ErrorText) override {
      std::lock_guard<std::recursive_mutex> guard(Lock);
      return SensorExists("S", Sensor, ErrorText);
    }
    bool SensorExists(const std::string&, const std::string&, std::string&) override {
      std::lock_guard<std::recursive_mutex> guard(Lock);
      return true;
    }
  };
  LockingStore store(TRuraDodudGroupSetup{}, nullptr);
  std::string info, error;
  EXPECT_TRUE(store.StoreDataValue("S", "X", "$CURRENT", "", "1", false, info, error));
}

}  // namespace
}  // namespace qv
