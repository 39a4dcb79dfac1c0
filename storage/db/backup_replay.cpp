#include "storage/db/backup_replay.h"

#include <algorithm>
#include <system_error>

#include "text/formatter.h"

namespace qv {

namespace {

constexpr std::string_view kReplaying = ".replaying";
constexpr std::string_view kReplayed = ".replayed";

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

// The next non-empty line of `text` from `at` (line end removed); moves
// `at` past it. False at the end of the text.
bool NextLine(std::string_view text, size_t& at, std::string_view& line) {
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) return true;
  }
  return false;
}

// A name for the finished file that no file has yet.
std::string MovedAsideName(TEnv& env, const std::string& original) {
  std::string name = original + std::string(kReplayed);
  for (int n = 2; env.Exists(name); ++n)
    name = original + std::string(kReplayed) + "." + std::to_string(n);
  return name;
}

}  // namespace

bool ParseBackupLine(std::string_view line, TBackupReading& reading) {
  const size_t time_end = line.find(',');
  if (time_end == std::string_view::npos || time_end == 0) return false;
  const size_t item_end = line.find(',', time_end + 1);
  if (item_end == std::string_view::npos) return false;
  const std::string_view head = line.substr(0, item_end + 1);  // "T,STN.SEN,"
  const std::string_view rest = line.substr(item_end + 1);
  if (rest.substr(0, head.size()) != head) return false;
  const std::string_view item = line.substr(time_end + 1, item_end - time_end - 1);
  const size_t dot = item.find('.');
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
    } else if (name.find(std::string(kReplayed)) == std::string::npos) {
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
  if (Clock::now() < next_look_) return pass;
  const auto stopped = [&stop_asked] { return stop_asked && stop_asked(); };
  while (budget > 0) {
    if (stopped()) {
      if (!current_.empty()) CutReplayed(ErrorText);
      return pass;
    }
    if (current_.empty()) {
      if (!TakeNext(before_move, ErrorText)) {
        next_look_ = Clock::now() + kPause;
        return pass;
      }
      pass.Worked = true;
    }
    if (!RunChunk(budget, pass, store, stopped, InfoText, ErrorText)) return pass;
    if (next_ < lines_.size()) {
      // The budget is spent, or the store left the chunk for a stop.
      if (stopped()) CutReplayed(ErrorText);
      return pass;
    }
    Finish(InfoText, ErrorText);
  }
  return pass;
}

bool TBackupReplay::RunChunk(size_t& budget, TReplayPass& pass, const TReplayStore& store,
                             const std::function<bool()>& stopped, std::string& InfoText,
                             std::string& ErrorText) {
  const size_t size = std::min(budget, lines_.size() - next_);
  if (size == 0) return true;
  std::vector<TReplayOutcome> outcomes;
  outcomes.reserve(size);
  std::string error;
  store(std::span<const TBackupReading>(lines_.data() + next_, size), outcomes, error);
  if (outcomes.size() > size) outcomes.resize(size);
  pass.Worked = true;
  next_ += outcomes.size();
  budget -= outcomes.size();
  const bool down = Count(outcomes, pass);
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
    if (passed_over_.count(path) != 0) continue;
    const auto resting = resting_.find(path);
    if (resting != resting_.end() && Clock::now() < resting->second) continue;
    if (!Load(path, ErrorText)) {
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
    next_ = 0;
    file_counts_ = {};
    return true;
  }
  return false;
}

bool TBackupReplay::Load(const std::string& path, std::string& ErrorText) {
  std::string text;
  lines_.clear();
  if (!env_->ReadWholeFile(path, text)) return false;
  size_t at = 0;
  std::string_view line;
  while (NextLine(text, at, line)) {
    TBackupReading reading;
    if (!ParseBackupLine(line, reading)) {
      lines_.clear();
      if (ErrorText.empty()) {
        ErrorText = FormatText(
            "The file \"%p\" holds lines that are not backup log lines; it is not replayed", path);
      }
      return false;
    }
    lines_.push_back(std::move(reading));
  }
  return true;
}

// The file in hand is still the text it was loaded from: its first next_
// lines are the ones tried, and the rest is written back in their place.
void TBackupReplay::CutReplayed(std::string& ErrorText) {
  if (next_ == 0) return;
  std::string text;
  bool cut = env_->ReadWholeFile(current_, text);
  if (cut) {
    size_t at = 0;
    std::string_view line;
    for (size_t n = 0; n < next_ && NextLine(text, at, line);) ++n;
    cut = env_->WriteFileAtomic(current_, std::string_view(text).substr(std::min(at, text.size())));
  }
  if (!cut) {
    if (ErrorText.empty())
      ErrorText = FormatText("Unable to remove the replayed lines of \"%p\"", current_);
    return;
  }
  lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(next_));
  next_ = 0;
}

void TBackupReplay::Finish(std::string& InfoText, std::string& ErrorText) {
  const std::string aside = MovedAsideName(*env_, original_);
  if (!env_->Rename(current_, aside)) {
    passed_over_.insert(current_);
    if (ErrorText.empty())
      ErrorText = FormatText("Unable to move backup log file \"%p\" aside", current_);
  }
  if (!lines_.empty()) {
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
  current_.clear();
  original_.clear();
  lines_.clear();
  next_ = 0;
}

}  // namespace qv
