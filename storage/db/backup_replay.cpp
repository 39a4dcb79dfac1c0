/*
 * Replays backup log files into a store in bounded passes. TakeNext picks the next listed file
 * whose lines all parse, renames it "<name>.replaying" unless it already is, and opens it.
 * ReadWindow fills lines_ with up to kWindow readings and their offsets, and RunChunk hands them
 * to the store and counts the outcomes; an unreachable store pauses the whole replay. A stop, a
 * read error or destruction cuts the tried lines off by rewriting the file's tail, and a file read
 * to its end is renamed aside and reported.
 */
#include "storage/db/backup_replay.h"

#include <algorithm>
#include <memory>
#include <system_error>

#include "text/formatter.h"

namespace qv {

namespace {

constexpr std::string_view kReplaying = ".replaying";
constexpr std::string_view kReplayed = ".replayed";
// The temporary file of a cut, beside the file it replaces.
constexpr std::string_view kCutting = ".cut";
// The number of bytes copied per read while cutting: 1 << 20 is 1048576.
constexpr size_t kCopyChunk = 1 << 20;

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The paths of the regular files of `folder` in name order; none when it
// cannot be listed.
std::vector<std::string> FilesOf(TEnv& env, const std::string& folder) {
  std::vector<std::string> names;
  std::vector<TFolderEntry> entries;
  if (folder.empty() || !env.ListFolder(folder, entries)) return names;
  const std::string prefix = folder.back() == '/' ? folder : folder + '/';
  for (const TFolderEntry& entry : entries) {
    if (entry.IsFile()) names.push_back(prefix + entry.Name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// `line` without the "\r" of a CR LF line end.
std::string_view WithoutReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Replaces `path` with its bytes from `from` on, a chunk at a time: a
// temporary file beside it is written, flushed and renamed over it, so the
// file is never half-written. False, with `path` unchanged, on failure.
bool ReplaceWithTail(TEnv& env, const std::string& path, uint64_t from) {
  std::unique_ptr<TRandomFile> in = env.OpenForReading(path);
  const std::string temp = path + std::string(kCutting);
  // A leftover temporary file from an earlier cut is removed first; if that removal or the open
  // fails, nothing is written.
  if (!in || !env.Remove(temp)) return false;
  std::unique_ptr<TRandomFile> out = env.OpenRandom(temp, true);
  if (!out) return false;
  bool ok = true;
  // Each chunk is written shifted back by `from`, so with from 100 the byte at 100 lands at 0; an
  // empty chunk marks the end.
  for (uint64_t at = from; ok;) {
    std::string chunk;
    ok = in->ReadAt(at, kCopyChunk, chunk);
    if (!ok || chunk.empty()) break;
    ok = out->WriteAt(at - from, chunk);
    at += chunk.size();
  }
  // The copy is flushed before the rename, and Close runs even after a failure.
  ok = ok && out->Sync();
  ok = out->Close() && ok;
  const size_t slash = path.rfind('/');
  // The folder keeps its slash ("a/b.log" gives "a/") and is synced so that the rename itself is
  // made durable.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  ok = ok && env.Rename(temp, path) && env.SyncFolder(folder);
  if (!ok) env.Remove(temp);
  return ok;
}

// A name for the finished file that no file has yet.
std::string MovedAsideName(TEnv& env, const std::string& original) {
  std::string name = original + std::string(kReplayed);
  // When "x.log.replayed" is taken, the name becomes "x.log.replayed.2", then "x.log.replayed.3",
  // and so on.
  for (int n = 2; env.Exists(name); ++n)
    name = original + std::string(kReplayed) + "." + std::to_string(n);
  return name;
}

}  // namespace

// For "T,S.W,T,S.W,1.5" the commas fall at 1 and 5 and head is "T,S.W,"; the rest starts with
// head, so the reading is T, S, W and 1.5, and the value keeps any commas.
bool ParseBackupLine(std::string_view line, TBackupReading& reading) {
  const size_t time_end = line.find(',');
  // An empty time tag, or a line with only one comma, is no backup line.
  if (time_end == std::string_view::npos || time_end == 0) return false;
  const size_t item_end = line.find(',', time_end + 1);
  if (item_end == std::string_view::npos) return false;
  const std::string_view head = line.substr(0, item_end + 1);  // "T,STN.SEN,"
  const std::string_view rest = line.substr(item_end + 1);
  if (rest.substr(0, head.size()) != head) return false;
  const std::string_view item = line.substr(time_end + 1, item_end - time_end - 1);
  const size_t dot = item.find('.');
  // The first dot splits the item, so a station never holds a dot while a sensor may; neither of
  // them may be empty.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == item.size()) return false;
  reading.TimeTag.assign(line.substr(0, time_end));
  reading.Station.assign(item.substr(0, dot));
  reading.Sensor.assign(item.substr(dot + 1));
  reading.Value.assign(rest.substr(head.size()));
  return true;
}

TBackupReplay::TBackupReplay(TBackupLister lister, TEnv* env)
    : lister_(std::move(lister)), env_(env) {}

TBackupReplay::~TBackupReplay() {
  // A cut that fails leaves the whole file: it is replayed from its first
  // line, which the upserts make harmless.
  std::string ignored;
  if (!current_.empty()) CutReplayed(ignored);
}

// Unfinished files come first, so a half-replayed file is resumed before any dated file is taken.
std::vector<std::string> TBackupReplay::WithUnfinished(TEnv& env, const std::string& folder,
                                                       const std::vector<std::string>& dated) {
  std::vector<std::string> files;
  for (const std::string& name : FilesOf(env, folder)) {
    if (EndsWith(name, kReplaying)) files.push_back(name);
  }
  files.insert(files.end(), dated.begin(), dated.end());
  return files;
}

std::vector<std::string> TBackupReplay::FolderFiles(TEnv& env, const std::string& folder) {
  std::vector<std::string> unfinished, logs;
  for (const std::string& name : FilesOf(env, folder)) {
    if (EndsWith(name, kReplaying)) {
      unfinished.push_back(name);
    } else if (name.find(std::string(kReplayed)) == std::string::npos &&
               !EndsWith(name, std::string(kReplaying) + std::string(kCutting))) {
      // Reached only for names without ".replayed" anywhere and not ending ".replaying.cut", which
      // is the temporary file of a cut.
      logs.push_back(name);
    }
  }
  unfinished.insert(unfinished.end(), logs.begin(), logs.end());
  return unfinished;
}

TBackupFolderSize TBackupReplay::MeasureFolder(TEnv& env, const std::string& folder) {
  TBackupFolderSize size;
  for (const std::string& name : FilesOf(env, folder)) {
    const int64_t file_bytes = env.FileSize(name);
    // A file whose size cannot be read counts nowhere; the file in hand and any temporary files
    // count as waiting.
    if (file_bytes < 0) continue;
    const uint64_t bytes = static_cast<uint64_t>(file_bytes);
    if (name.find(std::string(kReplayed)) != std::string::npos) {
      size.ReplayedBytes += bytes;
    } else {
      size.WaitingBytes += bytes;
      ++size.WaitingFiles;
    }
  }
  return size;
}

TReplayPass TBackupReplay::Run(size_t budget, const TReplayStore& store,
                               const std::function<void()>& before_move,
                               const TStopAsked& stop_asked, std::string& InfoText,
                               std::string& ErrorText) {
  TReplayPass pass;
  // next_look_ starts at the clock's epoch, so the first pass looks at once; passes made before a
  // pause ends do nothing.
  if (Clock::now() < next_look_) return pass;
  const auto stopped = [&stop_asked] { return stop_asked && stop_asked(); };
  while (budget > 0) {
    if (stopped()) {
      if (!current_.empty()) CutReplayed(ErrorText);
      return pass;
    }
    if (current_.empty()) {
      // With no file to take, the lister is not asked again until kPause has passed.
      if (!TakeNext(before_move, ErrorText)) {
        next_look_ = Clock::now() + kPause;
        return pass;
      }
      pass.Worked = true;
    }
    // The window is used up but the file is not, so the next window is read and the loop checks
    // the budget and the stop again.
    if (next_ == lines_.size() && !read_all_) {
      if (!ReadWindow()) {
        PutDown(ErrorText);
        return pass;
      }
      continue;
    }
    // On false the replay paused with the file still in hand; its tried lines stay in it until a
    // later cut.
    if (!RunChunk(budget, pass, store, stopped, InfoText, ErrorText)) return pass;
    if (next_ < lines_.size()) {
      // The budget is spent, or the store left the chunk for a stop.
      if (stopped()) CutReplayed(ErrorText);
      return pass;
    }
    // The file is finished and any budget left goes to the next file.
    if (read_all_) Finish(InfoText, ErrorText);
  }
  return pass;
}

bool TBackupReplay::RunChunk(size_t& budget, TReplayPass& pass, const TReplayStore& store,
                             const std::function<bool()>& stopped, std::string& InfoText,
                             std::string& ErrorText) {
  // A budget of 100 with 4096 readings left offers 100; the store may try fewer.
  const size_t size = std::min(budget, lines_.size() - next_);
  if (size == 0) return true;
  std::vector<TReplayOutcome> outcomes;
  outcomes.reserve(size);
  std::string error;
  store(std::span<const TBackupReading>(lines_.data() + next_, size), outcomes, error);
  // Outcomes beyond the chunk are dropped, and next_ and the budget move only by the readings
  // tried, so the untried ones are offered again.
  if (outcomes.size() > size) outcomes.resize(size);
  pass.Worked = true;
  next_ += outcomes.size();
  budget -= outcomes.size();
  const bool down = Count(outcomes, pass);
  // Only the first error of a pass is kept.
  if (ErrorText.empty()) ErrorText = error;
  // A store that tried nothing of a chunk is as good as out of reach,
  // unless it left the chunk for a stop.
  if (!down && (!outcomes.empty() || stopped())) return true;
  Pause(InfoText);
  return false;
}

bool TBackupReplay::Count(const std::vector<TReplayOutcome>& outcomes, TReplayPass& pass) {
  bool down = false;
  for (const TReplayOutcome outcome : outcomes) {
    // kDown picks the Failed counter, because such a reading is kept as failed.
    int TReplayPass::*counter = outcome == TReplayOutcome::kStored     ? &TReplayPass::Replayed
                                : outcome == TReplayOutcome::kDeclined ? &TReplayPass::Declined
                                                                       : &TReplayPass::Failed;
    ++(pass.*counter);
    ++(file_counts_.*counter);
    down = down || outcome == TReplayOutcome::kDown;
  }
  return down;
}

void TBackupReplay::Pause(std::string& InfoText) {
  next_look_ = Clock::now() + kPause;
  if (!InfoText.empty()) InfoText += "\r\n";
  AppendFormat(InfoText,
               "Backup log replay of \"%p\" paused: the database cannot be reached; %i "
               "readings came back so far",
               original_, file_counts_.Replayed);
}

bool TBackupReplay::TakeNext(const std::function<void()>& before_move, std::string& ErrorText) {
  for (const std::string& path : lister_()) {
    // The lister is asked anew on each take; refused files stay skipped for this object's life,
    // and resting ones until their time comes.
    if (passed_over_.count(path) != 0) continue;
    const auto resting = resting_.find(path);
    if (resting != resting_.end() && Clock::now() < resting->second) continue;
    // A file is checked before it is renamed, so one that holds foreign lines keeps its name.
    if (!Check(path, ErrorText)) {
      passed_over_.insert(path);
      continue;
    }
    if (EndsWith(path, kReplaying)) {
      current_ = path;
      original_ = path.substr(0, path.size() - kReplaying.size());
    } else {
      if (before_move) before_move();
      const std::string aside = path + std::string(kReplaying);
      if (!env_->Rename(path, aside)) {
        passed_over_.insert(path);
        if (ErrorText.empty())
          ErrorText = FormatText("Unable to move backup log file \"%p\" aside", path);
        continue;
      }
      current_ = aside;
      original_ = path;
    }
    file_counts_ = {};
    if (!Open()) {
      passed_over_.insert(current_);
      if (ErrorText.empty())
        ErrorText = FormatText("Unable to read backup log file \"%p\"", current_);
      current_.clear();
      original_.clear();
      continue;
    }
    return true;
  }
  return false;
}

bool TBackupReplay::Check(const std::string& path, std::string& ErrorText) {
  std::unique_ptr<TRandomFile> file = env_->OpenForReading(path);
  if (!file) return false;
  TLineReader reader(*file);
  std::string line;
  TBackupReading reading;
  while (reader.Next(line)) {
    const std::string_view text = WithoutReturn(line);
    // Blank lines are allowed; the first line that does not parse refuses the whole file.
    if (text.empty() || ParseBackupLine(text, reading)) continue;
    if (ErrorText.empty()) {
      ErrorText = FormatText(
          "The file \"%p\" holds lines that are not backup log lines; it is not replayed", path);
    }
    return false;
  }
  return !reader.Failed();
}

bool TBackupReplay::Open() {
  // Reading starts over at offset 0, which after a cut is the first line not tried.
  lines_.clear();
  starts_.clear();
  next_ = 0;
  read_to_ = 0;
  read_all_ = false;
  reader_.reset();
  file_ = env_->OpenForReading(current_);
  if (file_) reader_ = std::make_unique<TLineReader>(*file_);
  return file_ != nullptr;
}

bool TBackupReplay::ReadWindow() {
  lines_.clear();
  starts_.clear();
  next_ = 0;
  if (!reader_) return false;
  std::string line;
  while (lines_.size() < kWindow) {
    const uint64_t start = read_to_;
    if (!reader_->Next(line)) {
      read_all_ = true;
      return !reader_->Failed();
    }
    // The offset moves past the line plus one byte for its end: a 16-byte line read at 0 puts the
    // next start at 17.
    read_to_ += line.size() + 1;
    const std::string_view text = WithoutReturn(line);
    if (text.empty()) continue;
    TBackupReading reading;
    // A line that parsed during Check but does not parse now fails the window, and Run then puts
    // the file down.
    if (!ParseBackupLine(text, reading)) return false;
    lines_.push_back(std::move(reading));
    // starts_ stays parallel to lines_, so starts_[next_] is where the first untried line begins.
    starts_.push_back(start);
  }
  return true;
}

void TBackupReplay::PutDown(std::string& ErrorText) {
  if (ErrorText.empty()) ErrorText = FormatText("Unable to read backup log file \"%p\"", current_);
  CutReplayed(ErrorText);
  resting_[current_] = Clock::now() + kPause;
  ReleaseFile();
}

void TBackupReplay::ReleaseFile() {
  reader_.reset();
  file_.reset();
  current_.clear();
  original_.clear();
  lines_.clear();
  starts_.clear();
  next_ = 0;
}

// The lines before the first one not tried go, and the file is read again
// from its new start. A cut that fails changes nothing.
void TBackupReplay::CutReplayed(std::string& ErrorText) {
  // Inside the window the cut goes to the first untried line; once the window is used up it goes
  // to read_to_, past everything read.
  const uint64_t cut = next_ < lines_.size() ? starts_[next_] : read_to_;
  if (cut == 0) return;
  if (!ReplaceWithTail(*env_, current_, cut)) {
    if (ErrorText.empty())
      ErrorText = FormatText("Unable to remove the replayed lines of \"%p\"", current_);
    return;
  }
  // The file is reopened, so reading resumes from its new start with offsets counted from 0.
  Open();
}

void TBackupReplay::Finish(std::string& InfoText, std::string& ErrorText) {
  const std::string aside = MovedAsideName(*env_, original_);
  // A failed rename keeps the ".replaying" file, which is then skipped for this object's life; the
  // file is released either way.
  if (!env_->Rename(current_, aside)) {
    passed_over_.insert(current_);
    if (ErrorText.empty())
      ErrorText = FormatText("Unable to move backup log file \"%p\" aside", current_);
  }
  // A file with no reading tried, such as one holding only blank lines, finishes without a report.
  if (file_counts_.Replayed + file_counts_.Failed + file_counts_.Declined > 0) {
    if (!InfoText.empty()) InfoText += "\r\n";
    AppendFormat(
        InfoText,
        "Backup log file \"%p\" replayed: %i readings came back, %i stay in the backup log",
        original_, file_counts_.Replayed, file_counts_.Failed);
    if (file_counts_.Declined > 0) {
      AppendFormat(InfoText, ", %i not taken by the storage filter", file_counts_.Declined);
    }
  }
  // Readings kept again (in a new file of the old name) are tried once
  // more only after a pause; other files go on.
  if (file_counts_.Failed > 0) resting_[original_] = Clock::now() + kPause;
  ReleaseFile();
}

}  // namespace qv
