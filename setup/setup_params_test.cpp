/*
 * Exercises TSetupParams against an in-memory setup application. The tests check which application
 * each thread reaches, the defaults on failure, the keys that are built, the caching of single
 * values and the fallback to last answers. The fixture connects app_ as the main application and
 * fixes the env's clock at kNow, so default time stamps can be compared. Calls made through
 * OnWorker run on a separate, joined thread, so they count as non-main calls.
 */
#include "setup/setup_params.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "env/testing/faulty_env.h"
#include "platform/env/posix_env.h"
#include "setup/storage_option_setup.h"

namespace qv {
namespace {

// A setup application held in memory: records by method, values by key.
class MemorySetupApplication : public ISetupApplication {
 public:
  TCallStatus GetRecord(TSetupMethod method, std::string_view name, TSetupRecordAnswer& answer,
                        std::string& error) override {
    // calls counts record and value calls alike, including failed ones.
    ++calls;
    last_name = std::string(name);
    // A non-kOk status makes every call fail before the maps are looked at.
    if (status != TCallStatus::kOk) {
      error = "failed";
      return status;
    }
    auto it = records.find(method);
    // A method with no stored array gives the null answer.
    answer = it == records.end() ? TSetupRecordAnswer() : TSetupRecordAnswer(it->second);
    return TCallStatus::kOk;
  }
  TCallStatus GetValue(std::string_view key, std::string& answer, std::string& error) override {
    ++calls;
    last_key = std::string(key);
    if (status != TCallStatus::kOk) {
      error = "failed";
      return status;
    }
    auto it = values.find(std::string(key));
    // A missing key answers "ERROR", as the interface describes for a value that does not exist.
    answer = it == values.end() ? "ERROR" : it->second;
    return TCallStatus::kOk;
  }

  std::map<TSetupMethod, TSetupArray> records;
  std::map<std::string, std::string> values;
  TCallStatus status = TCallStatus::kOk;
  // Atomic because worker threads increment it.
  std::atomic<int> calls{0};
  std::string last_key, last_name;
};

// Runs `f` on a thread other than the main one.
template <class F>
void OnWorker(F f) {
  // Joining before returning keeps the lambda's references valid and makes its results visible to
  // the test.
  std::thread worker(f);
  worker.join();
}

class SetupParamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.Clock = kNow;
    // No running application is set, so workers find nothing unless a test sets one.
    params_.SetMainApplication(&app_);
  }
  static constexpr TimeValue kNow = 123456;
  TFaultyEnv clock_{PosixEnv()};
  MemorySetupApplication app_;
  // Declared after clock_ because it holds a reference to it, and members are built in declaration
  // order.
  TSetupParams params_{clock_};
};

TEST_F(SetupParamsTest, MainThreadFetchesRecordsFromTheConnectedApplication) {
  TGeneralSetup sent;
  sent.DecoderInUse = 1;
  app_.records[TSetupMethod::kGeneralSetup] = RecordToArray(sent);
  TGeneralSetup general;
  EXPECT_TRUE(params_.GetGeneralSetup(general));
  EXPECT_EQ(general.DecoderInUse, 1);

  TMuxSetup mux;
  // No kMuxSetup record is stored, so the answer is null, yet the name still reaches the
  // application.
  EXPECT_FALSE(params_.GetMuxSetup("M1", mux));  // null answer
  EXPECT_EQ(app_.last_name, "M1");
}

TEST_F(SetupParamsTest, NullDataServerSetupLeavesTheDefaultRecord) {
  TDataServerSetup record;
  record.OptionList = "A,B";
  record.PrimaryName = "A";
  // The null answer replaces the caller's values with the defaults, including PrimaryName
  // "QVAccess".
  EXPECT_FALSE(params_.GetDataServerSetup(record));
  EXPECT_EQ(record.OptionList, "");
  EXPECT_EQ(record.PrimaryName, "QVAccess");
}

TEST_F(SetupParamsTest, FailedCallsGiveDefaults) {
  app_.records[TSetupMethod::kDecoderSetup] = RecordToArray(TDecoderSetup());
  // Every call now fails even though a record is stored.
  app_.status = TCallStatus::kFailed;
  TDecoderSetup decoder;
  decoder.AppName = "stale";
  EXPECT_FALSE(params_.GetDecoderSetup(decoder));
  EXPECT_EQ(decoder.AppName, "");
  EXPECT_EQ(decoder.TimeStamp, kNow);  // the defaults are made now, by the env's clock
  // A failed value call gives the parameter's default.
  EXPECT_EQ(params_.GetSetupParam("Sensor", "S", "W", "dflt", "RoundOffTime"), "dflt");
  std::string value;
  EXPECT_FALSE(params_.AskSetupValue("SetupLoad", value));
}

TEST_F(SetupParamsTest, NoConnectedApplicationOnTheMainThreadFails) {
  // The main thread does not fall back to the running application: it fails without any call.
  params_.SetMainApplication(nullptr);
  params_.SetRunningApplication(&app_);
  app_.values["SetupLoad"] = "OK";
  std::string value;
  EXPECT_FALSE(params_.AskSetupValue("SetupLoad", value));
  EXPECT_EQ(app_.calls, 0);
}

TEST_F(SetupParamsTest, ParamsAskForTheBuiltKey) {
  params_.GetSetupParam("Sensor", "STN1", "WL", "", "IsText");
  EXPECT_EQ(app_.last_key, "Sensor:STN1:WL,IsText");
  params_.GetSetupParam("Sensor", "", "", "", "IsText");
  EXPECT_EQ(app_.last_key, "Sensor,IsText");
  params_.GetSetupParam("SetupLoad", "", "", "", "");
  EXPECT_EQ(app_.last_key, "SetupLoad");
}

TEST_F(SetupParamsTest, StorageOptionRecordsOrTheirKeysDefaults) {
  TRuraDodudGroupSetup sent;
  sent.OptionKey = "LOG1";
  sent.Enabled = true;
  sent.StoreType = 3;
  sent.DatabaseName = "QVLog";
  app_.records[TSetupMethod::kRuraDodudGroupSetup] = RecordToArray(sent);
  TRuraDodudGroupSetup record;
  ASSERT_TRUE(params_.GetRuraDodudGroupSetup("LOG1", record));
  EXPECT_EQ(app_.last_name, "LOG1");
  EXPECT_TRUE(record.Enabled);
  EXPECT_EQ(record.StoreType, 3);
  EXPECT_EQ(record.DatabaseName, "QVLog");
  EXPECT_EQ(RecordToArray(record).size(), 19u);

  app_.records.clear();
  // With no record, the defaults come from the key "7": OptionNumber 7, not enabled, and AuxTime
  // stamped kNow.
  EXPECT_FALSE(params_.GetRuraDodudGroupSetup("7", record));
  EXPECT_FALSE(record.Enabled);
  EXPECT_EQ(record.OptionKey, "7");
  EXPECT_EQ(record.OptionNumber, 7);
  EXPECT_EQ(record.AuxTime, kNow);
}

TEST_F(SetupParamsTest, MainLookupUsesTheMainConnectionFromAnyThread) {
  MemorySetupApplication running;
  params_.SetRunningApplication(&running);
  app_.values["STATION:S1,Enabled"] = "YES";
  std::string value;
  bool ok = false;
  OnWorker([&] { ok = params_.GetMainSetupValue("STATION:S1,Enabled", value); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(value, "YES");
  // The worker's main-only lookup reaches app_, never the running application.
  EXPECT_EQ(running.calls, 0);
}

TEST_F(SetupParamsTest, ParamsAndBooleansFollowTheAnswer) {
  app_.values["Sensor:STN1:WL,IsText"] = "TRUE";
  app_.values["Sensor:STN1:WL,Enable"] = "ERROR";
  app_.values["Sensor:STN1:WL,RoundOffTime"] = "00:15:00";
  app_.values["Sensor:STN1:TA,Enable"] = "maybe";
  EXPECT_TRUE(params_.GetSetupBool("Sensor", "STN1", "WL", false, "IsText"));
  // An "ERROR" answer is absent, so each call returns its own default.
  EXPECT_TRUE(params_.GetSetupBool("Sensor", "STN1", "WL", true, "Enable"));
  EXPECT_FALSE(params_.GetSetupBool("Sensor", "STN1", "WL", false, "Enable"));
  // "maybe" is no Boolean word, so the default true holds.
  EXPECT_TRUE(params_.GetSetupBool("Sensor", "STN1", "TA", true, "Enable"));
  EXPECT_EQ(params_.GetSetupParam("Sensor", "STN1", "WL", "00:00:00", "RoundOffTime"), "00:15:00");
  // Key "Sensor:STN1:XX,RoundOffTime" is missing, so the answer is "ERROR" and the default is
  // returned.
  EXPECT_EQ(params_.GetSetupParam("Sensor", "STN1", "XX", "00:00:00", "RoundOffTime"), "00:00:00");
}

TEST_F(SetupParamsTest, WorkerWithoutRunningApplicationReadsEmptyTexts) {
  std::string param = "unset";
  bool flag_default_true = false, flag_default_false = true, got = false;
  TGeneralSetup general;
  general.Text0 = "stale";
  bool record_ok = true;
  OnWorker([&] {
    param = params_.GetSetupParam("Sensor", "S", "W", "dflt", "IsText");
    flag_default_true = params_.GetSetupBool("Sensor", "S", "W", true, "Enable");
    flag_default_false = params_.GetSetupBool("Sensor", "S", "W", false, "Enable");
    std::string value = "x";
    got = params_.AskSetupValue("SetupLoad", value) && value.empty();
    record_ok = params_.GetGeneralSetup(general);
  });
  // kNotRunning reads as empty text, so "" wins over "dflt".
  EXPECT_EQ(param, "");
  // The empty text does not scan as a Boolean, so each default survives.
  EXPECT_TRUE(flag_default_true);
  EXPECT_FALSE(flag_default_false);
  EXPECT_TRUE(got);
  EXPECT_FALSE(record_ok);
  // The record failed on the worker and was reset to its defaults.
  EXPECT_EQ(general.Text0, "");
  EXPECT_EQ(app_.calls, 0);  // the main thread's application is not used
}

TEST_F(SetupParamsTest, WorkerAsksTheRunningApplication) {
  MemorySetupApplication running;
  running.values["Sensor:S:W,Enable"] = "TRUE";
  running.records[TSetupMethod::kZLinkSetup] = RecordToArray(TZLinkSetup());
  params_.SetRunningApplication(&running);
  bool enabled = false, record_ok = false;
  OnWorker([&] {
    enabled = params_.GetSetupBool("Sensor", "S", "W", false, "Enable");
    TZLinkSetup zlink;
    record_ok = params_.GetZLinkSetup(zlink);
  });
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(record_ok);
  // One value call and one record call, both to the running application.
  EXPECT_EQ(running.calls, 2);
  EXPECT_EQ(app_.calls, 0);
}

TEST_F(SetupParamsTest, WorkerCallThatFindsNoApplicationReadsEmpty) {
  MemorySetupApplication gone;
  // The running application itself reports kNotRunning, which a worker treats like no application
  // at all.
  gone.status = TCallStatus::kNotRunning;
  params_.SetRunningApplication(&gone);
  std::string param = "unset";
  OnWorker([&] { param = params_.GetSetupParam("Sensor", "S", "W", "dflt", "Enable"); });
  EXPECT_EQ(param, "");
  OnWorker([&] { param = params_.GetSetupParam("Sensor", "S", "W", "dflt", "Enable"); });
  EXPECT_EQ(gone.calls, 2);  // not cached: asked again
}

// The setup application goes away: the worker keeps the answers it had,
// however old, and can tell a value never answered from an absent one.
TEST_F(SetupParamsTest, WorkerKeepsTheLastAnswersWhileTheApplicationIsUnreachable) {
  using namespace std::chrono_literals;
  MemorySetupApplication running;
  running.values["Sensor:S:W,Enable"] = "TRUE";
  params_.SetRunningApplication(&running);
  // With a 1 ms maximum age, the 5 ms sleeps below make every cached entry stale.
  params_.Cache().SetMaxAge(1ms);
  bool enabled = false;
  std::string value;
  TLookupAnswer absent = TLookupAnswer::kValue, unknown = TLookupAnswer::kValue;
  OnWorker([&] {
    EXPECT_TRUE(params_.GetSetupBool("Sensor", "S", "W", false, "Enable"));
    // The "ERROR" answer for GONE becomes its last kept answer.
    params_.LookupSetupValue("Sensor:S:GONE,Enable", value);  // answered "ERROR"
    EXPECT_FALSE(params_.SetupUnreachable());
  });
  // Both kinds of failure must fall back the same way.
  for (TCallStatus status : {TCallStatus::kNotRunning, TCallStatus::kFailed}) {
    running.status = status;
    std::this_thread::sleep_for(5ms);  // every answer is older than the maximum age
    OnWorker([&] {
      enabled = params_.GetSetupBool("Sensor", "S", "W", false, "Enable");
      // The kept "ERROR" gives kAbsent, not kUnknown.
      absent = params_.LookupSetupValue("Sensor:S:GONE,Enable", value);
      // NEW was never answered, so nothing is kept for it.
      unknown = params_.LookupSetupValue("Sensor:S:NEW,Enable", value);
    });
    EXPECT_TRUE(enabled);
    EXPECT_EQ(absent, TLookupAnswer::kAbsent);
    EXPECT_EQ(unknown, TLookupAnswer::kUnknown);
    EXPECT_TRUE(params_.SetupUnreachable());
  }

  running.status = TCallStatus::kOk;
  running.values["Sensor:S:W,Enable"] = "FALSE";
  std::this_thread::sleep_for(5ms);
  OnWorker([&] {
    // The default is true here, so reading false proves the fresh "FALSE" replaced the kept
    // "TRUE".
    enabled = params_.GetSetupBool("Sensor", "S", "W", true, "Enable");
    unknown = params_.LookupSetupValue("Sensor:S:NEW,Enable", value);
  });
  EXPECT_FALSE(enabled);
  // NEW is now answered "ERROR", so it reads as absent.
  EXPECT_EQ(unknown, TLookupAnswer::kAbsent);
  EXPECT_FALSE(params_.SetupUnreachable());
}

TEST_F(SetupParamsTest, SingleValuesAreCachedUntilCleared) {
  app_.values["Sensor:S:W,Enable"] = "TRUE";
  EXPECT_TRUE(params_.GetSetupBool("Sensor", "S", "W", false, "Enable"));
  app_.values["Sensor:S:W,Enable"] = "FALSE";
  // Still true: the cached "TRUE" hides the change.
  EXPECT_TRUE(params_.GetSetupBool("Sensor", "S", "W", false, "Enable"));
  EXPECT_EQ(app_.calls, 1);
  params_.Cache().Clear();
  EXPECT_FALSE(params_.GetSetupBool("Sensor", "S", "W", true, "Enable"));
  EXPECT_EQ(app_.calls, 2);
}

TEST_F(SetupParamsTest, AbsentValuesAreCachedToo) {
  // The "ERROR" answer is cached, so the second reading does not ask.
  EXPECT_EQ(params_.GetSetupParam("Sensor", "S", "W", "d", "RuraDodudInterval"), "d");
  EXPECT_EQ(params_.GetSetupParam("Sensor", "S", "W", "d", "RuraDodudInterval"), "d");
  EXPECT_EQ(app_.calls, 1);
}

TEST_F(SetupParamsTest, UncachedLookupAsksEveryTime) {
  app_.values["SetupLoad"] = "LOADING";
  std::string value;
  EXPECT_TRUE(params_.AskSetupValue("SetupLoad", value));
  EXPECT_EQ(value, "LOADING");
  app_.values["SetupLoad"] = "OK";
  EXPECT_TRUE(params_.AskSetupValue("SetupLoad", value));
  EXPECT_EQ(value, "OK");
  // AskSetupValue bypasses the cache, so both readings reach the application.
  EXPECT_EQ(app_.calls, 2);
}

}  // namespace
}  // namespace qv
