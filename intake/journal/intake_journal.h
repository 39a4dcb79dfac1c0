// TIntakeJournal: every accepted reading event is appended to segment files
// before its records reach the storage worker, so that readings still
// queued when the process dies are stored at the next start.
//
// The main thread appends; a flusher thread writes the appended events to
// the active segment and flushes them to disk (fdatasync) in groups: every
// flush window or every group-size events, whichever comes first. An event
// is acknowledged once its group is on disk. The worker reports the last
// event it finished (IBatchCheckpoint); the flusher writes that checkpoint
// atomically and removes the segments it covers. Open finds the events
// after the checkpoint for the replay through the intake.
//
// The journal never holds up the intake: when its size bound is reached, or
// the disk refuses a write, events are not journalled (sequence 0) and go on
// to the stores; the notices of Append say so once and, when journalling
// resumes, how many readings were not protected and when.
#ifndef QV_INTAKE_JOURNAL_INTAKE_JOURNAL_H_
#define QV_INTAKE_JOURNAL_INTAKE_JOURNAL_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "env/env.h"
#include "intake/batch_checkpoint.h"
#include "intake/journal/journal_record.h"
#include "sync/mutex.h"
#include "sync/thread_annotations.h"
#include "text/time_value.h"

namespace qv {

struct TJournalOptions {
  // The journal's own folder (created when missing); a native path.
  std::string Folder = "journal";
  // The most bytes the segments may take; beyond it events are not journalled.
  uint64_t SizeBound = 64ull << 20;
  // A segment is closed and a new one begun once it reaches this size (or
  // an eighth of the size bound, when that is less).
  uint64_t SegmentBytes = 4ull << 20;
  // Appended events are flushed to disk at least this often ...
  std::chrono::milliseconds FlushWindow{10};
  // ... and as soon as this many wait.
  int GroupEvents = 1000;
  // The checkpoint file is written at most this often (and at Close).
  std::chrono::milliseconds CheckpointInterval{100};
  // After a failed write, how long events are not journalled before the
  // next attempt.
  std::chrono::milliseconds RetryInterval{1000};
  // Files, folders and the clock (the program's environment); a journal
  // without one does not open.
  TEnv* Env = nullptr;
};

// A line for the status log.
struct TJournalNotice {
  std::string Text;
  bool Error = false;
};

// What Open found in the folder.
struct TJournalOpenReport {
  // The last event the previous run had stored.
  uint64_t Checkpoint = 0;
  // Events after it, handed out by TakeReplay.
  int Replay = 0;
  // Records skipped as damaged, and segments whose end was cut off.
  int Damaged = 0;
  int TornTails = 0;
};

class TIntakeJournal : public IBatchCheckpoint {
 public:
  explicit TIntakeJournal(TJournalOptions options);
  // Closes the journal when it is open.
  ~TIntakeJournal() override;
  TIntakeJournal(const TIntakeJournal&) = delete;
  TIntakeJournal& operator=(const TIntakeJournal&) = delete;

  // Main thread, once: reads the checkpoint and the segments, keeps the
  // events after the checkpoint for TakeReplay, removes what the checkpoint
  // covers and starts the flusher. False, with `notices` saying why, when
  // the folder cannot be made or read: the journal stays off (Append
  // returns 0). Otherwise `notices` reports the replay and any damage.
  bool Open(std::vector<TJournalNotice>& notices);
  bool IsOpen() const { return open_; }
  const TJournalOpenReport& OpenReport() const { return report_; }
  // The events after the checkpoint, oldest first; handed out once. Their
  // records carry their old sequence numbers: they are not appended again.
  std::vector<TJournalEvent> TakeReplay();

  // Main thread. Appends an event and returns its sequence number, or 0
  // when it is not journalled (journal off, full, or the disk refused the
  // last write). `notice` is set when the status log should say something:
  // that journalling stopped (once) or that it resumed, with the readings
  // not journalled meanwhile. Never blocks on the disk.
  uint64_t Append(std::string_view source_id, std::string_view data_type, std::string_view text,
                  TJournalNotice& notice);

  // Worker thread: every event up to `last_sequence` is finished. Written
  // to the checkpoint file by the flusher.
  void BatchStored(uint64_t last_sequence) override;

  // The highest sequence number whose group is on disk (acknowledged).
  uint64_t DurableSequence() const { return durable_.load(); }
  // The highest sequence number the worker finished (BatchStored).
  uint64_t StoredSequence() const { return stored_.load(); }
  // The sequence number of the last event appended (or of the last one the
  // previous run left); 0 for none.
  uint64_t LastAppended() const LOCKS_EXCLUDED(mutex_);
  // The checkpoint last written to disk.
  uint64_t WrittenCheckpoint() const { return written_checkpoint_.load(); }
  // Bytes the segments and the events waiting for the flusher take.
  uint64_t SizeInUse() const LOCKS_EXCLUDED(mutex_);
  // Waits until event `sequence` is on disk; false after `timeout`.
  bool WaitDurable(uint64_t sequence, std::chrono::milliseconds timeout);

  // Main thread, after the worker stopped: flushes what waits, writes the
  // checkpoint, removes every segment it covers and stops the flusher.
  // Returns the notice of the readings kept for the next start (empty text
  // when there are none).
  TJournalNotice Close();

  // The names of the files in the folder.
  static constexpr std::string_view kCheckpointName = "checkpoint";
  // The segment file of number `number` ("segment-0000000000000001.qvj").
  static std::string SegmentName(uint64_t number);

 private:
  struct TSegment {
    uint64_t Number = 0;
    uint64_t Bytes = 0;
    uint64_t LastSequence = 0;  // 0: holds no event
  };

  std::string PathOf(std::string_view name) const;
  // Open's steps.
  bool ReadFolder(std::vector<uint64_t>& numbers, std::string& error);
  void ReadCheckpoint();
  void LoadSegment(uint64_t number);
  // Accept or refuse an event.
  bool RefuseLocked(TimeValue now_value, std::chrono::steady_clock::time_point now, size_t size,
                    TJournalNotice& notice) EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  void StartOutageLocked(TimeValue now_value) EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  TJournalNotice EndOutageLocked(TimeValue now_value) EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  // Flusher thread.
  void FlusherLoop();
  void WriteGroup(const std::string& group, uint64_t last_sequence, int events);
  bool EnsureActiveSegment();
  void FailGroup(const std::string& reason, size_t bytes, int events);
  void WriteCheckpoint(bool force);
  uint64_t SegmentLimit() const;
  bool ReleaseCoveredActive();
  void RemoveCoveredSegments(uint64_t checkpoint, bool active_too);
  // The events on disk after `checkpoint` (read back from the segments).
  uint64_t KeptEvents(uint64_t checkpoint);

  const TJournalOptions options_;
  TEnv* const env_;
  bool open_ = false;
  TJournalOpenReport report_;
  std::vector<TJournalEvent> replay_;
  std::thread flusher_;
  std::atomic<uint64_t> durable_{0};
  std::atomic<uint64_t> stored_{0};
  std::atomic<uint64_t> written_checkpoint_{0};

  mutable TMutex mutex_;
  TCondVar wake_flusher_;
  TCondVar durable_changed_;
  bool stop_ GUARDED_BY(mutex_) = false;
  uint64_t next_sequence_ GUARDED_BY(mutex_) = 1;
  // Encoded records not yet given to the flusher.
  std::string pending_ GUARDED_BY(mutex_);
  int pending_events_ GUARDED_BY(mutex_) = 0;
  uint64_t pending_last_ GUARDED_BY(mutex_) = 0;
  // Segments plus pending_ and the group in hand.
  uint64_t total_bytes_ GUARDED_BY(mutex_) = 0;
  // Oldest first; the last is the active one.
  std::deque<TSegment> segments_ GUARDED_BY(mutex_);
  // The highest segment number used.
  uint64_t last_number_ GUARDED_BY(mutex_) = 0;
  // Journalling stopped (full or failed) and not yet resumed.
  bool outage_ GUARDED_BY(mutex_) = false;
  bool failed_ GUARDED_BY(mutex_) = false;
  std::chrono::steady_clock::time_point retry_at_ GUARDED_BY(mutex_);
  std::string failure_ GUARDED_BY(mutex_);
  TimeValue outage_began_ GUARDED_BY(mutex_) = 0;
  uint64_t not_journalled_ GUARDED_BY(mutex_) = 0;
  bool outage_noticed_ GUARDED_BY(mutex_) = false;

  // Flusher thread only.
  std::unique_ptr<TRandomFile> active_;
  uint64_t active_size_ = 0;
  std::chrono::steady_clock::time_point last_checkpoint_{};
};

}  // namespace qv

#endif  // QV_INTAKE_JOURNAL_INTAKE_JOURNAL_H_
