/*
 * Drives TIntakeJournal against real files in a temporary folder: durable appends, checkpoints,
 * replay after a reopen, segment rolling and removal, the size bound, a refused disk write,
 * damaged segments and a folder that cannot be made, then TReadingIntake with a journal attached.
 * Each reopen goes through OpenJournal, so notices_ holds only the latest Open's notices, while
 * appended_notices_ gathers every Append notice of the test. The short flush window and checkpoint
 * interval set in SetUp let groups and checkpoints land well inside the two-second waits.
 */
#include "intake/journal/intake_journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "env/testing/faulty_env.h"
#include "intake/reading_intake.h"
#include "platform/env/posix_env.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The source ID given to every Append; the replay test checks that it comes back byte for byte.
constexpr std::string_view kDecoder = "{5CADF17C-25A5-49F9-A72B-1BE35D6D85BD}";

// The last field is n, so the texts tell events apart and their order shows in a replay.
std::string Reading(int n) { return "01/02/2003 04:05:06,STN1.WL," + std::to_string(n); }

// Polls `condition` for up to two seconds.
bool Eventually(const std::function<bool()>& condition) {
  // 400 polls of 5 ms make the two seconds.
  for (int i = 0; i < 400; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(milliseconds(5));
  }
  // One last check after the final sleep, so a condition that turned true during it still counts.
  return condition();
}

class IntakeJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process ID and the test name keep parallel runs and the tests apart; remove_all clears
    // what an aborted earlier run left.
    folder_ = fs::temp_directory_path() /
              ("qv-journal-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    options_.Env = PosixEnv();
    options_.Folder = folder_.string();
    // A 2 ms window and a 1 ms checkpoint interval make durability and checkpoints quick to
    // observe.
    options_.FlushWindow = milliseconds(2);
    options_.CheckpointInterval = milliseconds(1);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::unique_ptr<TIntakeJournal> OpenJournal() {
    // The constructor takes the options by value, so changing options_ later does not touch a
    // journal already made.
    auto journal = std::make_unique<TIntakeJournal>(options_);
    notices_.clear();
    EXPECT_TRUE(journal->Open(notices_));
    return journal;
  }
  uint64_t Append(TIntakeJournal& journal, int n) {
    TJournalNotice notice;
    const uint64_t sequence = journal.Append(kDecoder, "$GOESTIMED", Reading(n), notice);
    // Only notices with text are kept, so the tests can check that a stop or a resume is reported
    // exactly once.
    if (!notice.Text.empty()) appended_notices_.push_back(notice.Text);
    return sequence;
  }
  int Segments() const {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      // Only segment files count; the checkpoint file has no .qvj extension.
      count += entry.path().extension() == ".qvj";
    }
    return count;
  }
  std::vector<std::string> Texts(const std::vector<TJournalEvent>& events) const {
    std::vector<std::string> texts;
    for (const TJournalEvent& event : events) texts.push_back(event.Text);
    return texts;
  }

  fs::path folder_;
  TJournalOptions options_;
  std::vector<TJournalNotice> notices_;
  std::vector<std::string> appended_notices_;
};

// Five events are appended and two stored, so Close writes checkpoint 2 and leaves events 3 to 5
// for the replay, which keeps their old sequence numbers.
TEST_F(IntakeJournalTest, EventsNotCheckpointedAreReplayedInOrder) {
  {
    auto journal = OpenJournal();
    EXPECT_EQ(journal->OpenReport().Replay, 0);
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(Append(*journal, n), static_cast<uint64_t>(n));
    EXPECT_TRUE(journal->WaitDurable(5, milliseconds(2000)));
    // Reported before Close, so Close writes checkpoint 2.
    journal->BatchStored(2);
    const TJournalNotice kept = journal->Close();
    EXPECT_NE(kept.Text.find("3 readings not yet stored are kept in " + folder_.string()),
              std::string::npos)
        << kept.Text;
  }
  auto journal = OpenJournal();
  EXPECT_EQ(journal->OpenReport().Checkpoint, 2u);
  const std::vector<TJournalEvent> replay = journal->TakeReplay();
  EXPECT_EQ(Texts(replay), (std::vector<std::string>{Reading(3), Reading(4), Reading(5)}));
  EXPECT_EQ(replay.front().Sequence, 3u);
  EXPECT_EQ(replay.front().SourceId, kDecoder);
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_[0].Text,
            "Intake journal: 3 readings not stored before the last stop are stored again");
  // New events follow the old numbers; once all are stored nothing is left.
  EXPECT_EQ(Append(*journal, 6), 6u);
  // No wait for durability is needed: Close flushes what waits before it writes checkpoint 6 and
  // removes the segments it covers.
  journal->BatchStored(6);
  EXPECT_TRUE(journal->Close().Text.empty());
  EXPECT_EQ(Segments(), 0);
}

TEST_F(IntakeJournalTest, SegmentsRollAndGoOnceCheckpointed) {
  // A record here is about a hundred bytes (8 header, 20 fixed, a 38-byte source ID, a 10-byte tag
  // and about 30 text), so a 300-byte segment holds only a few.
  options_.SegmentBytes = 300;
  auto journal = OpenJournal();
  uint64_t last = 0;
  for (int n = 1; n <= 40; ++n) {
    last = Append(*journal, n);
    // Groups of a few events, so that segments fill one after the other.
    if (n % 4 == 0) {
      ASSERT_TRUE(journal->WaitDurable(last, milliseconds(2000)));
    }
  }
  ASSERT_TRUE(journal->WaitDurable(last, milliseconds(2000)));
  const int before = Segments();
  EXPECT_GE(before, 4);
  // Checkpoint 20 lets the flusher remove the segments whose last sequence is 20 or less; the ones
  // holding 21 to 40 must remain.
  journal->BatchStored(20);
  EXPECT_TRUE(Eventually([&] { return journal->WrittenCheckpoint() == 20; }));
  EXPECT_TRUE(Eventually([&] { return Segments() < before; }));
  EXPECT_GT(Segments(), 0);
  journal.reset();  // closed without storing the rest: kept
  journal = OpenJournal();
  std::vector<std::string> expected;
  for (int n = 21; n <= 40; ++n) expected.push_back(Reading(n));
  EXPECT_EQ(Texts(journal->TakeReplay()), expected);
}

// The segments are an eighth of the bound at most (whatever SegmentBytes
// says), so that the checkpoint frees room in steps.
TEST_F(IntakeJournalTest, AFullJournalGoesOnWithoutAndReportsTheLossWindow) {
  // The segment limit becomes 1000 / 8 = 125 bytes, below the default SegmentBytes, so about one
  // record fits per segment and each checkpoint frees a segment's worth of room.
  options_.SizeBound = 1000;
  auto journal = OpenJournal();
  uint64_t last = 0;
  int refused = 0;
  for (int n = 1; n <= 60; ++n) {
    const uint64_t sequence = Append(*journal, n);
    if (sequence == 0) {
      ++refused;
    } else {
      last = sequence;
      // Waiting after each accepted event makes each one a group of its own and keeps the byte
      // count settled before the next Append.
      ASSERT_TRUE(journal->WaitDurable(last, milliseconds(2000)));
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_LE(journal->SizeInUse(), 1000u);
  // Many appends are refused, yet only the first refusal yields a notice.
  ASSERT_EQ(appended_notices_.size(), 1u) << "the full journal is reported once";
  EXPECT_EQ(appended_notices_[0].rfind(
                "Error 2301: The intake journal in " + folder_.string() + " is full", 0),
            0u)
      << appended_notices_[0];
  // Storing every journalled event lets the flusher remove the covered segments and make room
  // again.
  journal->BatchStored(last);
  ASSERT_TRUE(Eventually([&] { return journal->SizeInUse() < 500; }));
  EXPECT_NE(Append(*journal, 61), 0u);
  ASSERT_EQ(appended_notices_.size(), 2u);
  // The resume notice counts exactly the appends that returned 0.
  EXPECT_NE(appended_notices_[1].find("Error 2303: The intake journal works again; " +
                                      std::to_string(refused) + " readings received from "),
            std::string::npos)
      << appended_notices_[1];
}

TEST_F(IntakeJournalTest, ARefusedWriteIsReportedRetriedAndLeavesNoDamage) {
  // TFaultyEnv wraps the POSIX environment; setting DiskFull makes the journal's writes fail.
  TFaultyEnv env(PosixEnv());
  options_.Env = &env;
  options_.RetryInterval = milliseconds(400);
  auto journal = OpenJournal();
  EXPECT_EQ(Append(*journal, 1), 1u);
  ASSERT_TRUE(journal->WaitDurable(1, milliseconds(2000)));
  env.DiskFull = true;
  // Append never touches the disk, so event 2 gets a number; only the flusher's write of its group
  // fails, and it never becomes durable.
  EXPECT_EQ(Append(*journal, 2), 2u);  // taken, then refused by the disk
  EXPECT_FALSE(journal->WaitDurable(2, milliseconds(100)));
  // After the failure, events are refused until RetryInterval has passed.
  EXPECT_EQ(Append(*journal, 3), 0u);
  ASSERT_EQ(appended_notices_.size(), 1u);
  EXPECT_EQ(appended_notices_[0].rfind("Error 2302: The intake journal cannot write in ", 0), 0u)
      << appended_notices_[0];
  env.DiskFull = false;
  // 450 ms exceeds the 400 ms retry interval, so the next Append tries again.
  std::this_thread::sleep_for(milliseconds(450));
  const uint64_t resumed = Append(*journal, 4);
  // Refused events take no number: reading 3 got 0, so reading 4 gets 3, the number after the
  // failed event 2.
  EXPECT_EQ(resumed, 3u);
  ASSERT_TRUE(journal->WaitDurable(resumed, milliseconds(2000)));
  EXPECT_NE(Append(*journal, 5), 0u);
  ASSERT_EQ(appended_notices_.size(), 2u);
  // The two readings are reading 2, whose group failed, and reading 3, which was refused.
  EXPECT_NE(appended_notices_[1].find("works again; 2 readings received from "), std::string::npos)
      << appended_notices_[1];
  journal.reset();
  journal = OpenJournal();
  // Reading 2 never reached the disk whole; what did is read back undamaged.
  EXPECT_EQ(Texts(journal->TakeReplay()),
            (std::vector<std::string>{Reading(1), Reading(4), Reading(5)}));
  // The failed group leaves neither a damaged record nor a torn tail behind.
  EXPECT_EQ(journal->OpenReport().Damaged, 0);
  EXPECT_EQ(journal->OpenReport().TornTails, 0);
}

TEST_F(IntakeJournalTest, TornAndDamagedRecordsAreSkippedWithACount) {
  {
    auto journal = OpenJournal();
    // The block's end destroys the journal with nothing stored, so all three events stay in
    // segment 1, the first segment of a fresh folder.
    for (int n = 1; n <= 3; ++n) Append(*journal, n);
    ASSERT_TRUE(journal->WaitDurable(3, milliseconds(2000)));
  }
  const fs::path segment = folder_ / TIntakeJournal::SegmentName(1);
  {
    std::fstream file(segment, std::ios::in | std::ios::out | std::ios::binary);
    // The 8-byte record header and the 20 fixed payload bytes put offset 30 two bytes into the
    // first record's source ID; its CRC then fails, and the scan skips it by its length.
    file.seekp(static_cast<std::streamoff>(kJournalSegmentMagic.size()) + 30);
    file.put('#');  // inside the first record's text
    file.seekp(0, std::ios::end);
    file.write("\x40\x00\x00\x00\x12", 5);  // a record cut off by a crash
  }
  auto journal = OpenJournal();
  // The damaged first record is left out and the cut-off tail yields no event.
  EXPECT_EQ(Texts(journal->TakeReplay()), (std::vector<std::string>{Reading(2), Reading(3)}));
  EXPECT_EQ(journal->OpenReport().Damaged, 1);
  EXPECT_EQ(journal->OpenReport().TornTails, 1);
  // The third notice is not checked here.
  ASSERT_EQ(notices_.size(), 3u);
  EXPECT_TRUE(notices_[0].Error);
  EXPECT_EQ(notices_[0].Text,
            "Error 2304: The intake journal in " + folder_.string() + " skipped 1 damaged records");
  EXPECT_EQ(notices_[1].Text, "Intake journal: 1 segments ended in a record cut off by a stop");
  // New events go to a new segment, behind no damage.
  EXPECT_EQ(Append(*journal, 4), 4u);
  journal.reset();
  journal = OpenJournal();
  // The damaged record is still skipped, and the new event follows the old ones.
  EXPECT_EQ(Texts(journal->TakeReplay()),
            (std::vector<std::string>{Reading(2), Reading(3), Reading(4)}));
}

TEST_F(IntakeJournalTest, AFolderThatCannotBeMadeLeavesTheJournalOff) {
  { std::ofstream(folder_.string()) << "a file"; }
  options_.Folder = (folder_ / "journal").string();
  TIntakeJournal journal(options_);
  std::vector<TJournalNotice> notices;
  EXPECT_FALSE(journal.Open(notices));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].Text.rfind("Error 2300: The intake journal cannot be used in ", 0), 0u);
  TJournalNotice notice;
  // A journal whose Open failed still accepts Append calls, returning 0.
  EXPECT_EQ(journal.Append(kDecoder, "$GOESTIMED", Reading(1), notice), 0u);
  // The folder is a file here, so fs::remove is enough to delete it.
  fs::remove(folder_);
}

// --- the intake with a journal ---------------------------------------------

class TLines : public IStatusSink {
 public:
  // Gathers the intake's status lines, so a test can check what was or was not reported.
  void AddStatusLine(std::string_view text, TMessageLevel) override { lines.emplace_back(text); }
  int DetailLevel() const override { return kDetailMed; }
  std::vector<std::string> lines;
};

// An intake and its queue, journalling into `journal`.
struct TJournalledIntake {
  // Members are built in declaration order; queue needs event and intake needs all four before it,
  // so their order must stay as it is.
  explicit TJournalledIntake(TIntakeJournal* journal) { intake.SetJournal(journal); }
  TLines status;
  TDataAvailableEvent event;
  TInputStationSensorBuffer queue{nullptr, event};
  std::atomic<bool> not_ready{false};
  TReadingIntake intake{status, queue, event, not_ready};
};

// A reading whose text yields several records gets a single sequence number, carried only by its
// last record.
TEST_F(IntakeJournalTest, OnlyTheLastRecordOfAJournalledReadingCarriesItsSequence) {
  auto journal = OpenJournal();
  TJournalledIntake on(journal.get());
  TReadingIntake& intake = on.intake;
  TInputStationSensorBuffer& queue = on.queue;
  intake.IntakeReading(std::string(kDecoder), "$GOESTIMED",
                       "01/02/2003 04:05:06,STN1.WL,1,STN1.TA,2,STN2.WL,3");
  // A reading that yields no records takes no sequence number: the $ALARM reading after it gets 2.
  intake.IntakeReading(std::string(kDecoder), "$STATUS", "01/02/2003 04:05:06,x");  // no records
  intake.IntakeReading(std::string(kDecoder), "$ALARM", "01/02/2003 04:05:06,STN1.WL,2,HI,LO");
  struct Seen {
    std::string value;
    uint64_t sequence;
    // The defaulted == lets whole vectors of Seen be compared in a single expectation.
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  std::unique_ptr<TInputSensorItem> record;
  while (queue.Pop(record)) seen.push_back({record->Value, record->JournalSequence});
  EXPECT_EQ(seen, (std::vector<Seen>{{"1", 0}, {"2", 0}, {"3", 1}, {"HI", 0}, {"LO", 2}}));
  ASSERT_TRUE(journal->WaitDurable(2, milliseconds(2000)));

  // A replayed reading keeps its number and is not appended again.
  intake.ReplayReading({7, std::string(kDecoder), "$GOESTIMED", Reading(9)});
  ASSERT_TRUE(queue.Pop(record));
  EXPECT_EQ(record->Value, "9");
  EXPECT_EQ(record->JournalSequence, 7u);
  TJournalNotice notice;
  // Replaying number 7 neither appended nor advanced the count, so the next Append gets 3.
  EXPECT_EQ(journal->Append(kDecoder, "$GOESTIMED", Reading(10), notice), 3u);
  EXPECT_TRUE(on.status.lines.empty());
}

// A reading that arrives once a shutdown closed the queue is kept in the
// journal for the next start, not reported as lost; without a journal it is
// reported.
TEST_F(IntakeJournalTest, AReadingAfterTheQueueClosedIsKeptForTheNextStart) {
  auto journal = OpenJournal();
  TJournalledIntake on(journal.get());
  TReadingIntake& intake = on.intake;
  TInputStationSensorBuffer& queue = on.queue;
  const std::vector<std::string>& status = on.status.lines;
  // Closing the queue first sends the reading down the shutdown path.
  queue.Close();
  intake.IntakeReading(std::string(kDecoder), "$GOESTIMED", Reading(5));
  EXPECT_EQ(queue.Count(), 0);
  // status.front() is streamed only when the expectation fails, that is, when a line exists.
  EXPECT_TRUE(status.empty()) << status.front();
  EXPECT_EQ(journal->Close().Text, "Intake journal: 1 readings not yet stored are kept in " +
                                       folder_.string() + " for the next start");
  journal = OpenJournal();
  EXPECT_EQ(Texts(journal->TakeReplay()), std::vector<std::string>{Reading(5)});

  // Without a journal, the same path reports the reading as not stored.
  intake.SetJournal(nullptr);
  intake.IntakeReading(std::string(kDecoder), "$GOESTIMED", Reading(6));
  EXPECT_EQ(status, std::vector<std::string>{"Error 637: Shutting down; reading not "
                                             "stored: " +
                                             Reading(6)});
}

}  // namespace
}  // namespace qv
