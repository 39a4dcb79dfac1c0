/*
 * Keeps a crash journal of incoming readings on disk, in numbered segment files plus a checkpoint
 * file. Open runs first. It reads the checkpoint, loads every segment, collects the events past
 * the checkpoint for TakeReplay, removes the segments the checkpoint covers and starts the flusher
 * thread. On the main thread, Append encodes each event into a pending buffer under mutex_ and
 * gives it a sequence number. The flusher swaps that buffer out in groups, writes and syncs each
 * group to the active segment, advances durable_ for WaitDurable, then checkpoints the sequence
 * that BatchStored reported and deletes the segments that checkpoint covers. Close stops and joins
 * the flusher and counts the events still kept.
 */
#include "intake/journal/intake_journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "text/formatter.h"

namespace qv {
namespace {

// SegmentName and SegmentNumber must agree on this prefix and suffix around the decimal number.
constexpr std::string_view kSegmentPrefix = "segment-";
constexpr std::string_view kSegmentSuffix = ".qvj";
// The checkpoint file holds this label, a decimal sequence number and a newline; ReadCheckpoint
// ignores any other shape.
constexpr char kCheckpointLabel[] = "last-stored ";

constexpr char kCannotOpen[] =
    "Error 2300: The intake journal cannot be used in %p (%p); readings are not journalled";
constexpr char kFull[] =
    "Error 2301: The intake journal in %p is full (%i MB); readings go on to the stores but are "
    "not protected against a crash until it has room again";
constexpr char kCannotWrite[] =
    "Error 2302: The intake journal cannot write in %p (%p); readings go on to the stores but "
    "are not protected against a crash";
constexpr char kResumed[] =
    "Error 2303: The intake journal works again; %i readings received from %j to %j were not "
    "journalled";
constexpr char kDamaged[] = "Error 2304: The intake journal in %p skipped %i damaged records";
constexpr char kReplaying[] =
    "Intake journal: %i readings not stored before the last stop are stored again";
constexpr char kCutOff[] = "Intake journal: %i segments ended in a record cut off by a stop";
constexpr char kKept[] =
    "Intake journal: %i readings not yet stored are kept in %p for the next start";

// The segment number of a file name, or false when it is no segment.
bool SegmentNumber(const std::string& name, uint64_t& number) {
  // At least one character must lie between prefix and suffix, so "segment-.qvj" is rejected.
  if (name.size() <= kSegmentPrefix.size() + kSegmentSuffix.size()) return false;
  if (name.rfind(kSegmentPrefix, 0) != 0) return false;
  if (name.compare(name.size() - kSegmentSuffix.size(), kSegmentSuffix.size(), kSegmentSuffix)) {
    return false;
  }
  const std::string digits = name.substr(
      kSegmentPrefix.size(), name.size() - kSegmentPrefix.size() - kSegmentSuffix.size());
  // With at most 19 digits the value always fits in uint64_t, since nineteen nines are below 2^64.
  if (digits.empty() || digits.size() > 19) return false;
  number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

// WriteGroup and EnsureActiveSegment zero errno first, so a refusal that sets no errno reads as
// the fallback text.
std::string LastError() { return errno != 0 ? std::strerror(errno) : "the disk refused it"; }

}  // namespace

TIntakeJournal::TIntakeJournal(TJournalOptions options)
    : options_(std::move(options)), env_(options_.Env) {}

TIntakeJournal::~TIntakeJournal() { Close(); }

std::string TIntakeJournal::SegmentName(uint64_t number) {
  std::string digits = std::to_string(number);
  // Names are fixed-width up to 16 digits; for example, 42 becomes "segment-0000000000000042.qvj".
  if (digits.size() < 16) digits.insert(0, 16 - digits.size(), '0');
  return std::string(kSegmentPrefix) + digits + std::string(kSegmentSuffix);
}

std::string TIntakeJournal::PathOf(std::string_view name) const {
  // An empty folder yields the bare name, and a trailing slash is not doubled.
  if (options_.Folder.empty() || options_.Folder.back() == '/') {
    return options_.Folder + std::string(name);
  }
  return options_.Folder + '/' + std::string(name);
}

// --- opening -----------------------------------------------------------

bool TIntakeJournal::Open(std::vector<TJournalNotice>& notices) {
  std::vector<uint64_t> numbers;
  std::string error;
  // A second Open returns true and adds no notices.
  if (open_) return true;
  if (!ReadFolder(numbers, error)) {
    notices.push_back({FormatText(kCannotOpen, options_.Folder, error), true});
    return false;
  }
  // The checkpoint is read before segments load, because LoadSegment filters replay events and
  // seeds next_sequence_ by it.
  ReadCheckpoint();
  for (uint64_t number : numbers) LoadSegment(number);
  // Stable, so events with equal sequences keep segment-number order.
  std::stable_sort(
      replay_.begin(), replay_.end(),
      [](const TJournalEvent& a, const TJournalEvent& b) { return a.Sequence < b.Sequence; });
  report_.Replay = static_cast<int>(replay_.size());
  // No segment is active yet, so even the last one may go. For example, checkpoint 500 removes a
  // segment whose last sequence is 480.
  RemoveCoveredSegments(report_.Checkpoint, true);
  open_ = true;
  // Starts only once all state is loaded; the flusher shares segments_, pending_ and total_bytes_
  // under mutex_.
  flusher_ = std::thread([this] { FlusherLoop(); });
  if (report_.Damaged > 0) {
    notices.push_back({FormatText(kDamaged, options_.Folder, report_.Damaged), true});
  }
  if (report_.TornTails > 0) notices.push_back({FormatText(kCutOff, report_.TornTails), false});
  if (report_.Replay > 0) notices.push_back({FormatText(kReplaying, report_.Replay), false});
  return true;
}

bool TIntakeJournal::ReadFolder(std::vector<uint64_t>& numbers, std::string& error) {
  if (env_ == nullptr) {
    error = "no environment was given";
    return false;
  }
  if (!env_->CreateFolders(options_.Folder)) {
    // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) on "..." + s.
    error = "the folder cannot be made: ";
    error += LastError();
    return false;
  }
  std::vector<TFolderEntry> entries;
  if (!env_->ListFolder(options_.Folder, entries)) {
    error = "the folder cannot be read: ";
    error += LastError();
    return false;
  }
  for (const TFolderEntry& entry : entries) {
    uint64_t number = 0;
    // Other entries, the checkpoint file among them, are ignored.
    if (SegmentNumber(entry.Name, number)) numbers.push_back(number);
  }
  std::sort(numbers.begin(), numbers.end());
  return true;
}

// A missing or unreadable checkpoint replays every event found: readings
// may come twice, none is lost.
void TIntakeJournal::ReadCheckpoint() {
  std::string text;
  if (!env_->ReadWholeFile(PathOf(kCheckpointName), text)) return;
  if (text.rfind(kCheckpointLabel, 0) != 0) return;
  uint64_t value = 0;
  size_t at = std::strlen(kCheckpointLabel);
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + static_cast<uint64_t>(text[at] - '0');
  }
  // The digits must end in a newline; a cut-off "last-stored 12" leaves the checkpoint at its
  // default.
  if (at >= text.size() || text[at] != '\n') return;
  report_.Checkpoint = value;
  written_checkpoint_.store(value);
  // stored_ starts at the checkpoint, so WriteCheckpoint writes again only after BatchStored
  // passes it.
  stored_.store(value);
}

void TIntakeJournal::LoadSegment(uint64_t number) {
  std::string bytes;
  // An unreadable segment is still tracked, with no bytes and last sequence 0, so the removal at
  // the end of Open deletes it.
  TSegment segment{number, 0, 0};
  if (env_->ReadWholeFile(PathOf(SegmentName(number)), bytes)) {
    const TJournalScan scan = ScanJournalSegment(bytes);
    report_.Damaged += scan.Damaged;
    if (scan.TornTail) ++report_.TornTails;
    segment.Bytes = bytes.size();
    for (const TJournalEvent& event : scan.Events) {
      segment.LastSequence = std::max(segment.LastSequence, event.Sequence);
      if (event.Sequence > report_.Checkpoint) replay_.push_back(event);
    }
  }
  TMutexLock lock(mutex_);
  // Numbering follows both the highest sequence found and the checkpoint. For example, checkpoint
  // 900 with a segment ending at 850 gives 901.
  next_sequence_ = std::max({next_sequence_, segment.LastSequence + 1, report_.Checkpoint + 1});
  total_bytes_ += segment.Bytes;
  // New segments get numbers past every existing file.
  last_number_ = std::max(last_number_, number);
  segments_.push_back(segment);
}

// Moves the events out, so it is meant for one call after Open.
std::vector<TJournalEvent> TIntakeJournal::TakeReplay() { return std::move(replay_); }

// --- appending (main thread) ---------------------------------------------

uint64_t TIntakeJournal::Append(std::string_view source_id, std::string_view data_type,
                                std::string_view text, TJournalNotice& notice) {
  // 0 means the event was not journalled: the journal is closed, stopping or refused it.
  if (!open_) return 0;
  const auto now = std::chrono::steady_clock::now();
  const TimeValue now_value = env_->Now();
  std::string record;
  TMutexLock lock(mutex_);
  if (stop_) return 0;
  TJournalEvent event{next_sequence_, std::string(source_id), std::string(data_type),
                      std::string(text)};
  // Encoded under the lock because the sequence is assigned there.
  AppendJournalRecord(event, record);
  if (RefuseLocked(now_value, now, record.size(), notice)) return 0;
  // total_bytes_ counts the record before it is written; FailGroup takes it back if the write
  // fails.
  pending_ += record;
  total_bytes_ += record.size();
  pending_last_ = next_sequence_;
  // A full group wakes the flusher early; otherwise the group goes out when FlushWindow ends.
  if (++pending_events_ >= options_.GroupEvents) wake_flusher_.Signal();
  return next_sequence_++;
}

// While a failed write waits for its retry, or while the bound leaves no
// room, the event is counted as not journalled. Once events are taken
// again and the disk took the last group, the outage ends with its notice.
bool TIntakeJournal::RefuseLocked(TimeValue now_value, std::chrono::steady_clock::time_point now,
                                  size_t size, TJournalNotice& notice) {
  // After a failed write, events are refused only until retry_at_. The next event is accepted and
  // its group tries the disk again, but the outage ends only after a write succeeds and clears
  // failed_.
  const bool waiting_retry = failed_ && now < retry_at_;
  // For example, with a 1000-byte bound and 980 bytes in use, a 30-byte record is refused.
  const bool full = total_bytes_ + size > options_.SizeBound;
  if (waiting_retry || full) {
    StartOutageLocked(now_value);
    ++not_journalled_;
    // Only the first refused event of an outage carries the notice; later ones are only counted.
    if (!outage_noticed_) {
      outage_noticed_ = true;
      notice.Error = true;
      notice.Text =
          failed_ ? FormatText(kCannotWrite, options_.Folder, failure_)
                  : FormatText(kFull, options_.Folder, static_cast<int>(options_.SizeBound >> 20));
    }
    return true;
  }
  if (outage_ && !failed_) notice = EndOutageLocked(now_value);
  return false;
}

void TIntakeJournal::StartOutageLocked(TimeValue now_value) {
  // An outage already under way keeps its start time and count.
  if (outage_) return;
  outage_ = true;
  outage_began_ = now_value;
  not_journalled_ = 0;
  outage_noticed_ = false;
}

TJournalNotice TIntakeJournal::EndOutageLocked(TimeValue now_value) {
  outage_ = false;
  TJournalNotice notice;
  notice.Error = true;
  notice.Text = FormatText(kResumed, static_cast<int>(not_journalled_), outage_began_, now_value);
  return notice;
}

uint64_t TIntakeJournal::LastAppended() const {
  TMutexLock lock(mutex_);
  return next_sequence_ - 1;
}

uint64_t TIntakeJournal::SizeInUse() const {
  TMutexLock lock(mutex_);
  return total_bytes_;
}

bool TIntakeJournal::WaitDurable(uint64_t sequence, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  TMutexLock lock(mutex_);
  // WaitUntil returning false ends the loop at the deadline; the return rechecks durable_, so a
  // signal that arrives just in time still counts.
  while (durable_.load() < sequence && durable_changed_.WaitUntil(mutex_, deadline)) {
  }
  return durable_.load() >= sequence;
}

void TIntakeJournal::BatchStored(uint64_t last_sequence) {
  // Only moves forward, so a batch reported late never lowers it.
  if (last_sequence > stored_.load()) stored_.store(last_sequence);
}

// --- the flusher ---------------------------------------------------------

void TIntakeJournal::FlusherLoop() {
  for (;;) {
    std::string group;
    uint64_t last = 0;
    int events = 0;
    bool stopping = false;
    {
      const auto deadline = std::chrono::steady_clock::now() + options_.FlushWindow;
      TMutexLock lock(mutex_);
      // A round lasts at most FlushWindow, and less once GroupEvents are pending or Close sets
      // stop_.
      while (!stop_ && pending_events_ < options_.GroupEvents &&
             wake_flusher_.WaitUntil(mutex_, deadline)) {
      }
      // Swapped under the lock, so Append fills a fresh buffer while this group is written without
      // it.
      group.swap(pending_);
      last = pending_last_;
      events = pending_events_;
      pending_events_ = 0;
      stopping = stop_;
    }
    if (events > 0) WriteGroup(group, last, events);
    // Runs every round, idle ones too, so stored batches get checkpointed without new intake. The
    // round that sees stop_ still writes its group and forces the checkpoint before the loop ends.
    WriteCheckpoint(stopping);
    if (stopping) return;
  }
}

void TIntakeJournal::WriteGroup(const std::string& group, uint64_t last_sequence, int events) {
  // Without a usable segment, the group is dropped and counted as not journalled.
  if (!EnsureActiveSegment()) return FailGroup(LastError(), group.size(), events);
  errno = 0;
  // The group counts as durable only after Sync.
  if (!active_->WriteAt(active_size_, group) || !active_->Sync()) {
    const std::string reason = LastError();
    // A half-written group is cut away, so that the next group does not
    // follow damage; the segment is closed and the next write begins anew.
    active_->Truncate(active_size_);
    active_->Close();
    active_.reset();
    return FailGroup(reason, group.size(), events);
  }
  active_size_ += group.size();
  {
    TMutexLock lock(mutex_);
    // back() is the active segment, pushed by EnsureActiveSegment.
    segments_.back().Bytes = active_size_;
    segments_.back().LastSequence = last_sequence;
    failed_ = false;
    durable_.store(last_sequence);
  }
  // Wakes WaitDurable callers outside the lock.
  durable_changed_.SignalAll();
}

// The active segment, begun anew after a failure or once it is full.
bool TIntakeJournal::EnsureActiveSegment() {
  // The size is checked before a write, so a group may carry a segment past the limit.
  if (active_ && active_size_ < SegmentLimit()) return true;
  if (active_) {
    active_->Close();
    active_.reset();
  }
  uint64_t number = 0;
  {
    TMutexLock lock(mutex_);
    // Reserved under the lock, above every number loaded at Open.
    number = ++last_number_;
  }
  errno = 0;
  auto file = env_->OpenRandom(PathOf(SegmentName(number)), true);
  if (!file) return false;
  // A new segment needs its magic header and a synced folder entry before use; otherwise the
  // partly made file is removed.
  if (!file->Truncate(0) || !file->WriteAt(0, kJournalSegmentMagic) ||
      !env_->SyncFolder(options_.Folder)) {
    file->Close();
    env_->Remove(PathOf(SegmentName(number)));
    return false;
  }
  active_ = std::move(file);
  active_size_ = kJournalSegmentMagic.size();
  TMutexLock lock(mutex_);
  // LastSequence stays 0 until the first group lands.
  segments_.push_back({number, active_size_, 0});
  total_bytes_ += active_size_;
  return true;
}

void TIntakeJournal::FailGroup(const std::string& reason, size_t bytes, int events) {
  TMutexLock lock(mutex_);
  // Takes back what Append counted for the lost group, clamped at zero.
  total_bytes_ -= std::min<uint64_t>(total_bytes_, bytes);
  StartOutageLocked(env_->Now());
  not_journalled_ += static_cast<uint64_t>(events);
  failed_ = true;
  failure_ = reason;
  retry_at_ = std::chrono::steady_clock::now() + options_.RetryInterval;
}

// The checkpoint goes to disk before the segments it covers are removed: a
// crash in between leaves segments that the next Open removes.
void TIntakeJournal::WriteCheckpoint(bool force) {
  const auto now = std::chrono::steady_clock::now();
  const uint64_t stored = stored_.load();
  // A checkpoint is written only when stored_ is ahead of the one on disk, and at most once per
  // CheckpointInterval unless forced at stop.
  if (stored > written_checkpoint_.load() &&
      (force || now - last_checkpoint_ >= options_.CheckpointInterval)) {
    std::string text = kCheckpointLabel;
    text += std::to_string(stored);
    text += '\n';
    // A failed write keeps the old checkpoint and skips removal; the next round tries again.
    if (!env_->WriteFileAtomic(PathOf(kCheckpointName), text)) return;
    written_checkpoint_.store(stored);
    last_checkpoint_ = now;
  }
  // The active segment may go only when stopping or when ReleaseCoveredActive has just closed it.
  RemoveCoveredSegments(written_checkpoint_.load(), force || ReleaseCoveredActive());
}

// Segments are small beside the bound, so that room comes back in steps as
// the checkpoint passes them.
uint64_t TIntakeJournal::SegmentLimit() const {
  // For example, SegmentBytes of 16 MB with a 64 MB bound gives 8 MB segments; the max keeps the
  // limit at least 1 byte.
  return std::min(options_.SegmentBytes, std::max<uint64_t>(options_.SizeBound / 8, 1));
}

// A journal more than half full whose active segment the checkpoint covers
// closes it, so that it can go too; the next group begins a new one.
bool TIntakeJournal::ReleaseCoveredActive() {
  if (!active_) return false;
  {
    TMutexLock lock(mutex_);
    // The segment is kept when events past the checkpoint are in it, or when the journal is at
    // most half full.
    if (segments_.empty() || segments_.back().LastSequence > written_checkpoint_.load() ||
        total_bytes_ <= options_.SizeBound / 2) {
      return false;
    }
  }
  active_->Close();
  active_.reset();
  return true;
}

void TIntakeJournal::RemoveCoveredSegments(uint64_t checkpoint, bool active_too) {
  std::vector<uint64_t> gone;
  {
    TMutexLock lock(mutex_);
    // The active segment (the last) is written to: it goes only at the end.
    while (segments_.size() > (active_too ? 0u : 1u) &&
           segments_.front().LastSequence <= checkpoint) {
      gone.push_back(segments_.front().Number);
      // Clamped so the count never wraps below zero.
      total_bytes_ -= std::min(total_bytes_, segments_.front().Bytes);
      segments_.pop_front();
    }
  }
  // Files are removed outside the lock. A file that fails to go is still covered by the
  // checkpoint, so the next Open removes it.
  for (uint64_t number : gone) env_->Remove(PathOf(SegmentName(number)));
}

uint64_t TIntakeJournal::KeptEvents(uint64_t checkpoint) {
  std::vector<uint64_t> numbers;
  {
    TMutexLock lock(mutex_);
    for (const TSegment& segment : segments_) numbers.push_back(segment.Number);
  }
  uint64_t kept = 0;
  // Rescans the remaining files; an unreadable one counts nothing.
  for (uint64_t number : numbers) {
    std::string bytes;
    if (!env_->ReadWholeFile(PathOf(SegmentName(number)), bytes)) continue;
    for (const TJournalEvent& event : ScanJournalSegment(bytes).Events) {
      kept += event.Sequence > checkpoint;
    }
  }
  return kept;
}

// --- closing -------------------------------------------------------------

TJournalNotice TIntakeJournal::Close() {
  TJournalNotice notice;
  if (!open_) return notice;
  {
    TMutexLock lock(mutex_);
    stop_ = true;
  }
  wake_flusher_.Signal();
  // The flusher writes the last pending group and the forced checkpoint before the join returns.
  if (flusher_.joinable()) flusher_.join();
  // Closed only after the join, because the flusher writes through active_.
  if (active_) active_->Close();
  active_.reset();
  open_ = false;
  // Read after the join, so it is the final checkpoint.
  const uint64_t checkpoint = written_checkpoint_.load();
  const uint64_t kept = KeptEvents(checkpoint);
  if (kept > 0) notice.Text = FormatText(kKept, static_cast<int>(kept), options_.Folder);
  return notice;
}

}  // namespace qv
