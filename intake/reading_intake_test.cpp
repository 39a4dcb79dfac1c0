/*
 * Tests the reading intake against a real input queue and a recording status sink. Each test feeds
 * reading texts through IntakeReading, drains the queue into comparable Rec values, and checks the
 * records, the data-available event and the status lines. The fixture routes the queue's wait step
 * to on_wait_step_, so a test can run code while a push waits in a full queue: start another
 * intake, free room with Pop, or close the queue. StatusLog keeps every line and can throw once on
 * a chosen prefix to drive the intake's error path. The last test checks RecordKindOfTag on its
 * own.
 */
#include "intake/reading_intake.h"

#include <chrono>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "intake/source_ids.h"

namespace qv {
namespace {

using std::chrono::milliseconds;

// Source IDs passed to IntakeReading. The expected records show that FindSourceId maps them to
// rsDecode, rsRtu, rsMBRtu, rsCalc and rsAlarm in this order.
constexpr std::string_view kDecoder = "{5CADF17C-25A5-49F9-A72B-1BE35D6D85BD}";
constexpr std::string_view kRtu = "{F5BC64A5-97AA-4C66-A648-755E2CD8D9CE}";
constexpr std::string_view kMBRtu = "{593A9F6D-AE58-4180-B2ED-21257EEB7C8C}";
constexpr std::string_view kCalc = "{34104257-0135-4A71-9700-FD77A3D70C37}";
constexpr std::string_view kAlarmApp = "{E163F816-7BFE-4E59-9E36-2BC6F9FB3429}";

// kT is the time value that kWhen's leading date and time scan to. The trailing comma in kWhen
// ends the time, so cases append their fields straight after it.
const TimeValue kT = EncodeTimeValue(2003, 1, 2, 4, 5, 6);
const std::string kWhen = "01/02/2003 04:05:06,";

// A record as the tests compare it.
struct Rec {
  // Only the fields the tests compare; the record's JournalSequence and SkipLastUpdate are not
  // copied by Drain.
  std::string station, sensor, value;
  TRecordKind kind;
  TRecordSource source;
  TimeValue time;
  std::string data_type;
  // Memberwise equality lets EXPECT_EQ compare whole record vectors, so the order in which records
  // were queued is checked too.
  bool operator==(const Rec&) const = default;
};

// Found by argument-dependent lookup, so a failed comparison prints each record's fields and not
// raw bytes.
void PrintTo(const Rec& r, std::ostream* os) {
  *os << "{" << r.station << "|" << r.sensor << "|" << r.value << " kind " << int(r.kind)
      << " source " << int(r.source) << " time " << r.time << " " << r.data_type << "}";
}

// Status sink that keeps each line with its level and reports the detail level the test chose.
class StatusLog : public IStatusSink {
 public:
  void AddStatusLine(std::string_view text, TMessageLevel level) override {
    // The flag is cleared before throwing. The intake's own "Error 637" line, added after
    // catching, is therefore recorded and not thrown again.
    if (throw_on_ && text.starts_with(throw_on_prefix_)) {
      throw_on_ = false;
      throw std::runtime_error("status log broke");
    }
    lines.emplace_back(std::string(text), level);
  }
  // The intake asks for this on each reading and each triple through ShowsHighDetail.
  int DetailLevel() const override { return detail; }
  void ThrowOnceOn(std::string prefix) {
    throw_on_ = true;
    throw_on_prefix_ = std::move(prefix);
  }

  // At this level the table cases expect no information lines, only errors; tests raise it to
  // kDetailHigh to see each step.
  int detail = kDetailMed;
  std::vector<std::pair<std::string, TMessageLevel>> lines;

 private:
  bool throw_on_ = false;
  std::string throw_on_prefix_;
};

class ReadingIntakeTest : public ::testing::Test {
 protected:
  // Takes every queued record out.
  std::vector<Rec> Drain() {
    // Pops until the queue yields nothing, so records come out in queue order, fillers included.
    std::vector<Rec> records;
    std::unique_ptr<TInputSensorItem> r;
    while (queue_.Pop(r)) {
      records.push_back(
          {r->Station, r->Sensor, r->Value, r->Kind, r->Source, r->TimeTag, r->DataType});
    }
    return records;
  }

  void Intake(std::string_view id, std::string_view tag, std::string_view text) {
    // IntakeReading takes its texts by value, so the views are copied into owned strings here.
    intake_.IntakeReading(std::string(id), std::string(tag), std::string(text));
  }

  TDataAvailableEvent event_;
  // Called by the queue on each step of a waiting push. The tests return true to go on waiting;
  // the closing test returns false after Close().
  std::function<bool()> on_wait_step_ = [] { return true; };
  // The lambda reads on_wait_step_ at each call, so a test may replace the hook after the queue is
  // built. Members are declared before their users: the event and hook before the queue, and all
  // four before intake_.
  TInputStationSensorBuffer queue_{[this] { return on_wait_step_(); }, event_};
  std::atomic<bool> not_ready_{false};
  StatusLog log_;
  TReadingIntake intake_{log_, queue_, event_, not_ready_};
};

// One table row: expected records in queue order. An empty list means the reading is dropped, with
// the worker woken only if wakes_without_records is set.
struct IntakeCase {
  const char* name;
  std::string_view source_id;
  std::string tag;
  std::string text;
  std::vector<Rec> expected;
  // Parsing ran (so the worker is woken) although no record came of it.
  bool wakes_without_records = false;
};

TEST_F(ReadingIntakeTest, ReadingsBecomeRecords) {
  // Worked cases. "S.A:2B" holds ":2", so the sensor loses its last two characters and becomes
  // "A:". Only a non-first ":2" triple with "ok" in any case is dropped. "$ALARM" with no fields
  // after the sensor makes no records, but parsing ran, so TSignalOnExit still wakes the worker.
  // Battery's %p value stops at the next comma, so the trailing 9 is ignored. A time-only text
  // still queues one empty first triple.
  const std::vector<IntakeCase> cases = {
      {"two data triples",
       kDecoder,
       "$GOESTIMED",
       kWhen + "STN1.WL,12.5,STN1.TA,3.0",
       {{"STN1", "WL", "12.5", rkData, rsDecode, kT, "$GOESTIMED"},
        {"STN1", "TA", "3.0", rkData, rsDecode, kT, "$GOESTIMED"}}},
      {"tag upper-cased",
       kRtu,
       "$realtime",
       kWhen + "S.A,1",
       {{"S", "A", "1", rkData, rsRtu, kT, "$REALTIME"}}},
      {"source ID in lower case",
       "{593a9f6d-ae58-4180-b2ed-21257eeb7c8c}",
       "$TIMETAG",
       kWhen + "S.A,1",
       {{"S", "A", "1", rkData, rsMBRtu, kT, "$TIMETAG"}}},
      {"current from calc",
       kCalc,
       "$CURRENT",
       kWhen + "S.A,1,T.B,2,",
       {{"S", "A", "1", rkData, rsCalc, kT, "$CURRENT"},
        {"T", "B", "2", rkData, rsCalc, kT, "$CURRENT"}}},
      {"alarm mark on the first triple",
       kDecoder,
       "$GOESRANDOM",
       kWhen + "STN1.WL:2,HIGH",
       {{"STN1", "WL", "HIGH", rkAlarm, rsDecode, kT, "$GOESRANDOM"}}},
      {"first triple OK still stored",
       kDecoder,
       "$GOESTIMED",
       kWhen + "STN1.WL:2,OK",
       {{"STN1", "WL", "OK", rkAlarm, rsDecode, kT, "$GOESTIMED"}}},
      {"later OK alarm triple dropped",
       kDecoder,
       "$GOESTIMED",
       kWhen + "STN1.TA,3,STN1.WL:2,ok,STN1.WL:2,HIGH,STN1.HG,4",
       {{"STN1", "TA", "3", rkData, rsDecode, kT, "$GOESTIMED"},
        {"STN1", "WL", "HIGH", rkAlarm, rsDecode, kT, "$GOESTIMED"},
        {"STN1", "HG", "4", rkData, rsDecode, kT, "$GOESTIMED"}}},
      {"mark anywhere cuts the last two",
       kDecoder,
       "$GOESTIMED",
       kWhen + "S.A:2B,1",
       {{"S", "A:", "1", rkAlarm, rsDecode, kT, "$GOESTIMED"}}},
      {"empty fields still make records",
       kDecoder,
       "$GOESTIMED",
       kWhen + "S.A,,T.,5",
       {{"S", "A", "", rkData, rsDecode, kT, "$GOESTIMED"},
        {"T", "", "5", rkData, rsDecode, kT, "$GOESTIMED"}}},
      {"time only: first triple is empty",
       kDecoder,
       "$GOESTIMED",
       "01/02/2003 04:05:06",
       {{"", "", "", rkData, rsDecode, kT, "$GOESTIMED"}}},
      {"alarm field list",
       kDecoder,
       "$ALARM",
       kWhen + "STN1.WL,2,HIGH,LOW",
       {{"STN1", "WL", "HIGH", rkAlarm, rsDecode, kT, "$ALARM"},
        {"STN1", "WL", "LOW", rkAlarm, rsDecode, kT, "$ALARM"}}},
      {"data tag from the alarm application",
       kAlarmApp,
       "$GOESTIMED",
       kWhen + "STN1.WL,2,HIGH,LOW",
       {{"STN1", "WL", "HIGH", rkAlarm, rsAlarm, kT, "$GOESTIMED"},
        {"STN1", "WL", "LOW", rkAlarm, rsAlarm, kT, "$GOESTIMED"}}},
      {"alarm without values", kAlarmApp, "$ALARM", kWhen + "STN1.WL,2", {}, true},
      {"alarm list ends at a line break",
       kAlarmApp,
       "$ALARM",
       kWhen + "STN1.WL,2,HIGH,LOW\r\nMORE,X",
       {{"STN1", "WL", "HIGH", rkAlarm, rsAlarm, kT, "$ALARM"},
        {"STN1", "WL", "LOW", rkAlarm, rsAlarm, kT, "$ALARM"}}},
      {"quality keeps the whole text",
       kRtu,
       "$QUALITY",
       kWhen + "STN1.Q,-42,7,OK",
       {{"STN1", "Q", kWhen + "STN1.Q,-42,7,OK", rkQuality, rsRtu, kT, "$QUALITY"}}},
      {"battery takes its first field as type",
       kMBRtu,
       "$Battery",
       kWhen + "Volts,STN1.BV,12.6",
       {{"STN1", "BV", "12.6", rkBattery, rsMBRtu, kT, "Volts"}}},
      {"battery value runs to the next comma",
       kRtu,
       "$BATTERY",
       kWhen + "V,S.B,12.6,9",
       {{"S", "B", "12.6", rkBattery, rsRtu, kT, "V"}}},
      {"tag that makes no records", kDecoder, "$STATUS", kWhen + "STN1.WL,1", {}},
      {"tag of the family not taken in", kDecoder, "$INTLTIMED", kWhen + "STN1.WL,1", {}},
      {"unknown source ID",
       "{00000000-0000-0000-0000-000000000000}",
       "$GOESTIMED",
       kWhen + "STN1.WL,1",
       {}},
      {"own source ID", kOwnSourceId, "$GOESTIMED", kWhen + "STN1.WL,1", {}},
      {"date that does not scan", kDecoder, "$GOESTIMED", "yesterday,STN1.WL,1", {}},
      {"time missing its seconds", kDecoder, "$GOESTIMED", "01/02/2003 04:05,STN1.WL,1", {}},
  };
  // The fixture is reused across cases, so each case drains the queue and clears the log before
  // the next one runs.
  for (const IntakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Intake(c.source_id, c.tag, c.text);
    EXPECT_EQ(Drain(), c.expected);
    // The worker is woken exactly when the reading got as far as its records.
    EXPECT_EQ(event_.WaitFor(milliseconds(0)), !c.expected.empty() || c.wakes_without_records);
    // front() is streamed only when the expectation fails, that is when lines is non-empty.
    EXPECT_TRUE(log_.lines.empty()) << log_.lines.front().first;
    log_.lines.clear();
  }
}

// A reading whose time the time value cannot hold is neither stored under
// a wrapped time nor dropped in silence: it is reported with its text.
TEST_F(ReadingIntakeTest, ReadingsPastTheLastTimeAreReported) {
  // Both dates fail the %J scan, and DateTimeBeyondRange finds them past the last time, so the
  // text is reported as an error instead of dropped in silence.
  for (const char* when : {"01/01/2060 00:00:00,", "01/01/2170 00:00:00,"}) {
    const std::string text = std::string(when) + "STN1.WL,1";
    Intake(kDecoder, "$GOESTIMED", text);
    EXPECT_TRUE(Drain().empty()) << when;
    ASSERT_EQ(log_.lines.size(), 1u) << when;
    EXPECT_EQ(log_.lines[0].first,
              "Error 637: Reading time after 01/18/2053 03:14:07, the last time that can be "
              "stored; reading not stored: " +
                  text);
    EXPECT_EQ(log_.lines[0].second, mlError);
    log_.lines.clear();
  }
  // The boundary time itself scans and is stored. Its time value is 2147483647, the largest signed
  // 32-bit integer.
  Intake(kDecoder, "$GOESTIMED", "01/18/2053 03:14:07,STN1.WL,1");
  const std::vector<Rec> last = {{"STN1", "WL", "1", rkData, rsDecode, 2147483647, "$GOESTIMED"}};
  EXPECT_EQ(Drain(), last);
  EXPECT_TRUE(log_.lines.empty());
}

TEST_F(ReadingIntakeTest, NothingWhileNotReady) {
  // The flag is checked right after QueueHeldRecords and before any parsing, so neither a record
  // nor a signal comes of the reading.
  not_ready_ = true;
  Intake(kDecoder, "$GOESTIMED", kWhen + "STN1.WL,1");
  EXPECT_TRUE(Drain().empty());
  EXPECT_FALSE(event_.WaitFor(milliseconds(0)));
  not_ready_ = false;
  Intake(kDecoder, "$GOESTIMED", kWhen + "STN1.WL,1");
  EXPECT_EQ(Drain().size(), 1u);
}

TEST_F(ReadingIntakeTest, HighDetailReportsEachStep) {
  log_.detail = kDetailHigh;
  // The last ":2" triple is not the first and its value is "Ok", so QueueTriple logs it as scanned
  // and returns before "Adding data". That leaves two records.
  const std::string text = kWhen + "STN1.WL:2,HIGH,STN1.TA,3,STN1.WL:2,Ok";
  Intake(kDecoder, "$goesTimed", text);
  const std::vector<std::pair<std::string, TMessageLevel>> expected = {
      {"Received data from  QV DECODE:  $GOESTIMED - " + text + " ", mlInformation},
      {"Scanned sensors : STN1 - WL:2: HIGH ", mlInformation},
      {"Adding data to buffer  STN1 - WL:2: HIGH ", mlInformation},
      {"Scanned sensors : STN1 - TA: 3 ", mlInformation},
      {"Adding data to buffer  STN1 - TA: 3 ", mlInformation},
      {"Scanned sensors : STN1 - WL:2: Ok ", mlInformation},
  };
  EXPECT_EQ(log_.lines, expected);
  EXPECT_EQ(Drain().size(), 2u);

  // A reading whose date does not scan is announced, then dropped.
  log_.lines.clear();
  // The "Received" line is written before the time scan, so a bad date still logs it. "bad" is not
  // past the range, so no error follows.
  Intake(kRtu, "$TIMETAG", "bad,S.A,1");
  ASSERT_EQ(log_.lines.size(), 1u);
  EXPECT_EQ(log_.lines[0].first, "Received data from  QV RTU:  $TIMETAG - bad,S.A,1 ");
  EXPECT_TRUE(Drain().empty());
}

TEST_F(ReadingIntakeTest, ErrorWhileParsingIsReportedAndQueuedRecordsStay) {
  log_.detail = kDetailHigh;
  // The throw happens when S.B is scanned. S.A was already pushed, since without a journal there
  // is no hold. The exception unwinds through QueueByKind to IntakeGuarded, which reports its
  // text, and TSignalOnExit signals during the unwinding.
  log_.ThrowOnceOn("Scanned sensors : S - B");
  Intake(kDecoder, "$GOESTIMED", kWhen + "S.A,1,S.B,2,S.C,3");
  ASSERT_FALSE(log_.lines.empty());
  EXPECT_EQ(log_.lines.back(), std::make_pair(std::string("Error 637: status log broke"), mlError));
  const std::vector<Rec> expected = {{"S", "A", "1", rkData, rsDecode, kT, "$GOESTIMED"}};
  EXPECT_EQ(Drain(), expected);
  EXPECT_TRUE(event_.WaitFor(milliseconds(0)));
}

// Walks end on every text: a character 0 or a line break inside the triples
// cannot hold the walk in place.
TEST_F(ReadingIntakeTest, WalksEndOnStopCharacters) {
  // The length constructor keeps the embedded '\0' that a plain literal would cut off. The size
  // bound only checks that each walk ends.
  const std::string texts[] = {kWhen + std::string("S.A,1\0,S.B,2", 12),
                               kWhen + std::string("S\0.A,1", 6),
                               kWhen + "S.A,1\r\n",
                               kWhen + "S.A,1\r\n\r\n,,,",
                               kWhen + "\r",
                               kWhen + "\n,\n.\n",
                               kWhen + std::string(1, '\0')};
  for (const std::string& text : texts) {
    for (std::string_view tag : {"$GOESTIMED", "$ALARM", "$QUALITY", "$BATTERY"}) {
      Intake(kDecoder, tag, text);
      const std::vector<Rec> records = Drain();
      EXPECT_LE(records.size(), text.size()) << tag;
    }
  }
  // Records behind a line break inside an alarm list are dropped.
  Intake(kDecoder, "$ALARM", kWhen + "S.A,2,X\rY,Z");
  // "%P" stops at '\r', giving X. The next scan consumes nothing, so Y and Z are dropped.
  const std::vector<Rec> expected = {{"S", "A", "X", rkAlarm, rsDecode, kT, "$ALARM"}};
  EXPECT_EQ(Drain(), expected);
}

// While a reading waits in a full queue, another event runs its own intake
// inside the wait. That intake does not wait in turn: its records are held
// and follow the waiting reading's, each reading with its own texts, time
// and scan position.
TEST_F(ReadingIntakeTest, NestedIntakeWhileWaitingInAFullQueue) {
  // One slot stays free, so A.P fits and A.Q waits. On the first wait step the nested reading's
  // two records are held, and PushDepth keeps its QueueHeldRecords from queueing them. The second
  // step pops four, A.Q and A.R fit, and the outer reading's final QueueHeldRecords queues B.X and
  // B.Y behind them.
  const int fillers = TInputStationSensorBuffer::kCapacity - 1;
  for (int i = 0; i < fillers; ++i) {
    ASSERT_TRUE(queue_.Push(
        std::make_unique<TInputSensorItem>("F", "0", rkData, rsRtu, 0, "$TIMETAG", "F")));
  }
  const TimeValue t2 = EncodeTimeValue(2010, 6, 7, 8, 9, 10);
  bool nested_done = false;
  int deepest = 0;
  int held_seen = 0;
  on_wait_step_ = [&] {
    deepest = std::max(deepest, queue_.PushDepth());
    if (!nested_done) {
      nested_done = true;  // the second event arrives during the first wait
      Intake(kRtu, "$REALTIME", "06/07/2010 08:09:10,B.X,7,B.Y,8");
      held_seen = queue_.HeldCount();
    } else {
      // The worker makes room for four records.
      std::unique_ptr<TInputSensorItem> taken;
      for (int i = 0; i < 4; ++i) EXPECT_TRUE(queue_.Pop(taken));
    }
    return true;
  };
  Intake(kDecoder, "$GOESTIMED", kWhen + "A.P,1,A.Q,2,A.R,3");
  EXPECT_EQ(deepest, 1) << "a push waited inside another";
  EXPECT_EQ(held_seen, 2);
  EXPECT_EQ(queue_.HeldCount(), 0);
  std::vector<Rec> records = Drain();
  // The fillers minus the four the worker took, plus the five records of the two readings.
  ASSERT_EQ(records.size(), static_cast<size_t>(fillers - 4 + 5));
  records.erase(records.begin(), records.end() - 5);
  const std::vector<Rec> expected = {
      {"A", "P", "1", rkData, rsDecode, kT, "$GOESTIMED"},
      {"A", "Q", "2", rkData, rsDecode, kT, "$GOESTIMED"},
      {"A", "R", "3", rkData, rsDecode, kT, "$GOESTIMED"},
      {"B", "X", "7", rkData, rsRtu, t2, "$REALTIME"},
      {"B", "Y", "8", rkData, rsRtu, t2, "$REALTIME"},
  };
  EXPECT_EQ(records, expected);
}

// Readings keep arriving while the queue stays full: the held records stay
// bounded, and a reading that finds no room even there is reported, not
// dropped in silence. Once room frees, the held ones are queued in order.
TEST_F(ReadingIntakeTest, ReadingsBeyondTheHeldListAreReported) {
  // The queue is full, so A.P waits. Its first wait step runs held_capacity + 2 one-record
  // readings: the first held_capacity are held and the last two find the held list full and are
  // reported. Later steps run the worker until A.P fits.
  for (int i = 0; i < TInputStationSensorBuffer::kCapacity; ++i) {
    ASSERT_TRUE(queue_.Push(
        std::make_unique<TInputSensorItem>("F", "0", rkData, rsRtu, 0, "$TIMETAG", "F")));
  }
  const int held_capacity = TInputStationSensorBuffer::kHeldCapacity;
  int arrived = 0;
  std::vector<Rec> stored;
  auto worker = [&] {  // takes every queued record but the fillers
    for (Rec& r : Drain()) {
      if (r.station != "F") stored.push_back(std::move(r));
    }
  };
  on_wait_step_ = [&] {
    if (arrived < held_capacity + 2) {
      for (; arrived < held_capacity + 2; ++arrived) {
        Intake(kRtu, "$REALTIME", "06/07/2010 08:09:10,B.X," + std::to_string(arrived));
      }
    } else {
      worker();
    }
    return true;
  };
  Intake(kDecoder, "$GOESTIMED", kWhen + "A.P,1");
  worker();
  int errors = 0;
  for (const auto& [text, level] : log_.lines) {
    errors += text.starts_with("Error 637: ") && level == mlError ? 1 : 0;
  }
  // Exactly the two readings that found no room in the held list.
  EXPECT_EQ(errors, 2);
  EXPECT_EQ(queue_.HeldCount(), 0);
  ASSERT_EQ(stored.size(), static_cast<size_t>(held_capacity + 1));
  EXPECT_EQ(stored[0].station, "A");
  // Held records keep arrival order: value i came from the i-th nested reading.
  for (int i = 0; i < held_capacity; ++i) {
    ASSERT_EQ(stored[static_cast<size_t>(i) + 1].value, std::to_string(i));
  }
}

// The shutdown closes the queue while a reading waits in it: the waiting
// record and the rest of its reading are reported with the reading's text,
// never dropped without a word; a reading arriving afterwards likewise.
TEST_F(ReadingIntakeTest, ReadingsRefusedByAClosedQueueAreReported) {
  for (int i = 0; i < TInputStationSensorBuffer::kCapacity; ++i) {
    ASSERT_TRUE(queue_.Push(
        std::make_unique<TInputSensorItem>("F", "0", rkData, rsRtu, 0, "$TIMETAG", "F")));
  }
  // Closing makes the waiting push fail. Queue then throws TReadingNotQueued, and IntakeGuarded
  // reports it with the reading's whole text; A.Q is never scanned.
  on_wait_step_ = [&] {
    queue_.Close();
    return false;
  };
  Intake(kDecoder, "$GOESTIMED", kWhen + "A.P,1,A.Q,2");
  // No journal was set, so the closed-queue check finds journal sequence 0 and reports the
  // reading.
  Intake(kRtu, "$REALTIME", kWhen + "B.X,7");
  const std::vector<std::pair<std::string, TMessageLevel>> expected = {
      {"Error 637: Shutting down; reading not stored: " + kWhen + "A.P,1,A.Q,2", mlError},
      {"Error 637: Shutting down; reading not stored: " + kWhen + "B.X,7", mlError},
  };
  EXPECT_EQ(log_.lines, expected);
  // Only the fillers remain: neither reading added a record.
  EXPECT_EQ(queue_.Count(), TInputStationSensorBuffer::kCapacity);
}

TEST(RecordKindOfTagTest, EightTagsMakeRecords) {
  struct Case {
    std::string_view tag;
    TRecordSource source;
    bool makes;
    TRecordKind kind;
  };
  // A source with no sending program in the table, so SenderOf yields null and every tag fails.
  const auto unknown = static_cast<TRecordSource>(5);  // no program's source
  const Case cases[] = {
      {"$GOESTIMED", rsDecode, true, rkData},  {"$GOESRANDOM", rsRtu, true, rkData},
      {"$TIMETAG", rsMBRtu, true, rkData},     {"$REALTIME", rsCalc, true, rkData},
      {"$CURRENT", rsAlarm, true, rkAlarm},    {"$GOESTIMED", rsAlarm, true, rkAlarm},
      {"$QUALITY", rsAlarm, true, rkQuality},  {"$ALARM", rsDecode, true, rkAlarm},
      {"$BATTERY", rsAlarm, true, rkBattery},  {"$LASTUPDATE", rsDecode, false, rkData},
      {"$goestimed", rsDecode, false, rkData}, {"", rsDecode, false, rkData},
      {"$GOESTIMED", unknown, false, rkData},  {"$QUALITY", unknown, false, rkData},
  };
  for (const Case& c : cases) {
    // A kind no case expects, so a successful lookup must overwrite it.
    TRecordKind kind = rkLastPoll;
    // The lookup does not fold case: "$goestimed" fails here, which is why the intake upper-cases
    // the tag before calling it.
    EXPECT_EQ(RecordKindOfTag(c.tag, c.source, kind), c.makes) << c.tag;
    if (c.makes) {
      EXPECT_EQ(kind, c.kind) << c.tag;
    }
  }
}

}  // namespace
}  // namespace qv
