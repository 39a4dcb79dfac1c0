/*
 * Keeps up to max_open_ open THydroJsonFile documents keyed by name in documents_, the most
 * recently used first. Document moves a found entry to the front, closes the back entry when the
 * list is full, and creates the folder before opening a new file. A failed Append removes the
 * front entry, since a failing THydroJsonFile has already closed itself.
 */
#include "storage/exchange/hydrojson_file_set.h"

#include <algorithm>

#include "storage/exchange/exchange_series_of.h"
#include "storage/files/file_name_parts.h"
#include "text/text_helpers.h"

namespace qv {

bool THydroJsonFileSet::Append(const std::string& name, TExchangeFormat&,
                               const TExchangeRecord& record, std::string& why) {
  THydroJsonFile* document = Document(name, why);
  if (document == nullptr) return false;
  if (document->Append(SeriesOf(record), PointOf(record), why)) return true;
  documents_.erase(documents_.begin());  // closed by the failure
  return false;
}

THydroJsonFile* THydroJsonFileSet::Document(const std::string& name, std::string& why) {
  const auto found = std::find_if(documents_.begin(), documents_.end(),
                                  [&](const auto& entry) { return entry.first == name; });
  if (found != documents_.end()) {
    // rotate brings the found entry to the front and keeps the others' order; for example, [a, b,
    // c] with c found becomes [c, a, b].
    std::rotate(documents_.begin(), found, found + 1);
    return documents_.front().second.get();
  }
  // Destroying the least recently used document runs its destructor, which calls Close.
  if (documents_.size() >= max_open_) documents_.pop_back();
  TEnv& env = *env_;
  const std::string path = NativePath(name);
  const std::string folder = path.substr(0, FolderLength(path));
  if (!folder.empty() && !env.Exists(folder)) env.CreateFolders(folder);  // a failure shows in Open
  auto document = std::make_unique<THydroJsonFile>();
  if (!document->Open(path, env, why)) return nullptr;
  documents_.emplace(documents_.begin(), name, std::move(document));
  return documents_.front().second.get();
}

bool THydroJsonFileSet::CloseAll() {
  bool closed = true;
  // Close is called before the && so that every document is closed even after an earlier failure.
  for (auto& entry : documents_) closed = entry.second->Close() && closed;
  documents_.clear();
  return closed;
}

}  // namespace qv
