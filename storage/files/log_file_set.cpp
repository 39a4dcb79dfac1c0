#include "storage/files/log_file_set.h"

#include <algorithm>

namespace qv {

// A zero `max_open` is raised to one, so Find always has room for the file it has just opened.
TLogFileSet::TLogFileSet(size_t max_open) : max_open_(std::max<size_t>(max_open, 1)) {}

// Linear scan by name; with at most `max_open_` entries the list stays short.
bool TLogFileSet::IsOpen(std::string_view name) const {
  return std::any_of(files_.begin(), files_.end(),
                     [&](const TEntry& entry) { return entry.Name == name; });
}

TLogFileSet::TEntry* TLogFileSet::Find(const std::string& name) {
  auto found = std::find_if(files_.begin(), files_.end(),
                            [&](const TEntry& entry) { return entry.Name == name; });
  if (found != files_.end()) {
    // Moves the found entry to the front and shifts the ones before it back by one: finding c in
    // [a, b, c] gives [c, a, b].
    std::rotate(files_.begin(), found, found + 1);
    return &files_.front();
  }
  auto file = std::make_unique<TLogFile>();
  file->UseEnv(env_);
  const bool opened = file->Open(name);
  // Copied after every open, so an open that succeeds clears an earlier refusal.
  refusal_ = file->Refusal();
  if (!opened) return nullptr;
  // Eviction comes only after a successful open, so a file that fails to open closes nothing else.
  if (files_.size() >= max_open_) files_.pop_back();  // its destructor closes it
  files_.insert(files_.begin(), TEntry{name, std::move(file)});
  return &files_.front();
}

bool TLogFileSet::WriteLine(const std::string& name, std::string_view line) {
  TEntry* entry = Find(name);
  if (entry == nullptr) return false;
  if (entry->File->WriteLine(line)) return true;
  files_.erase(files_.begin());  // the entry just found is the first
  return false;
}

bool TLogFileSet::CloseAll() {
  bool closed = true;
  // Close is called before the `&&`, so one failed close never skips the closes of the files after
  // it.
  for (TEntry& entry : files_) closed = entry.File->Close() && closed;
  files_.clear();
  return closed;
}

}  // namespace qv
