/*
 * Keeps a list of open exchange files, most recently written first, and writes each record where
 * the file's records end. Open reuses an entry or opens one, closing the least recent when the
 * list is full, and FindRecordsEnd finds the records' end and trailer of a file just opened.
 * Append writes lead, record text and trailer in one write over the old trailer, then keeps
 * RecordsEnd, Trailer and Previous in step with the file.
 */
#include "storage/exchange/exchange_file_set.h"

#include <algorithm>
#include <utility>

#include "storage/files/file_name_parts.h"
#include "text/formatter.h"
#include "text/text_helpers.h"

namespace qv {

namespace {

constexpr uint64_t kTailStep = 4096;  // bytes read at a time looking for the records' end

}  // namespace

bool TExchangeFileSet::FindRecordsEnd(TEntry& entry, const TExchangeFormat& format,
                                      std::string& why) {
  const int64_t size = entry.File->Size();
  if (size < 0) {
    why = "its size cannot be read";
    return false;
  }
  const uint64_t total = static_cast<uint64_t>(size);
  // The tail grows fourfold until the format finds the end or the whole file has been read. For a
  // 10000-byte file the reads are 4096 bytes, then all 10000. An empty file is read as a
  // zero-length whole tail.
  for (uint64_t length = std::min(total, kTailStep);; length = std::min(total, length * 4)) {
    std::string tail;
    if (!entry.File->ReadAt(total - length, static_cast<size_t>(length), tail)) {
      why = "it cannot be read";
      return false;
    }
    const std::optional<size_t> end = format.RecordsEnd(tail, length == total);
    if (end) {
      entry.RecordsEnd = total - length + *end;
      entry.Trailer = tail.substr(*end);
      break;
    }
    if (length == total) {
      why = FormatText("it does not end as a %p file does", format.Name());
      return false;
    }
  }
  if (format.IsDocument()) return true;
  // A line format's tail past the last line is an unfinished record.
  entry.Trailer.clear();
  // A file that already ends at its last line end is left alone. A truncate that fails makes the
  // open fail.
  return entry.RecordsEnd == total || entry.File->Truncate(entry.RecordsEnd);
}

TExchangeFileSet::TEntry* TExchangeFileSet::Open(const std::string& name,
                                                 const TExchangeFormat& format, std::string& why) {
  const auto found =
      std::find_if(files_.begin(), files_.end(), [&](const TEntry& e) { return e.Name == name; });
  if (found != files_.end()) {
    // Moves the found entry to the front and keeps the others in order, so the back stays the
    // least recently written.
    std::rotate(files_.begin(), found, found + 1);
    return &files_.front();
  }
  // The back entry is closed before a new file is opened, so the open count never goes above
  // max_open_.
  if (files_.size() >= max_open_) {
    files_.back().File->Close();
    files_.pop_back();
  }
  TEntry entry;
  entry.Name = name;
  const std::string path = NativePath(name);
  const std::string folder = path.substr(0, FolderLength(path));
  if (!folder.empty()) Env()->CreateFolders(folder);  // a failure shows in the open
  entry.File = Env()->OpenRandom(path, true);
  if (entry.File == nullptr) {
    why = "it cannot be opened";
    return nullptr;
  }
  if (!FindRecordsEnd(entry, format, why)) {
    entry.File->Close();
    return nullptr;
  }
  files_.insert(files_.begin(), std::move(entry));
  return &files_.front();
}

bool TExchangeFileSet::Append(const std::string& name, TExchangeFormat& format,
                              const TExchangeRecord& record, std::string& why) {
  std::string body;
  // The text is made before the file is opened, so a record the format refuses leaves the file and
  // the open list untouched.
  if (!format.RecordText(record, body, why)) return false;
  TEntry* entry = Open(name, format, why);
  if (entry == nullptr) return false;
  TAppendPlace place;
  // RecordsEnd is zero only when no record lies before this one, so the lead can write the file's
  // header.
  place.NewFile = entry->RecordsEnd == 0;
  place.Previous = entry->Previous ? &*entry->Previous : nullptr;
  std::string text = format.Lead(record, place);
  text += body;
  const size_t records_size = text.size();
  std::string trailer = format.Trailer(record);
  text += trailer;
  const uint64_t at = entry->RecordsEnd;
  const uint64_t old_end = at + entry->Trailer.size();
  bool written = entry->File->WriteAt(at, text);
  // The leftover is cut only when the new text ends before the old trailer did. With the trailer
  // "]\n" at 100 and 10 bytes written there, the file ends at 110 and nothing is cut.
  if (written && at + text.size() < old_end) written = entry->File->Truncate(at + text.size());
  if (!written) {
    // Back to what the file held: its records and its old trailer.
    entry->File->Truncate(at);
    if (!entry->Trailer.empty()) entry->File->WriteAt(at, entry->Trailer);
    why = "it cannot be written";
    entry->File->Close();
    // Open left this entry first in the list, so erasing the first element drops it.
    files_.erase(files_.begin());
    return false;
  }
  // RecordsEnd stops before the new trailer, so the next append writes over it.
  entry->RecordsEnd = at + records_size;
  entry->Trailer = std::move(trailer);
  entry->Previous = record;
  return true;
}

std::unique_ptr<TExchangeFiles> TExchangeFormat::MakeFiles(size_t max_open) const {
  return std::make_unique<TExchangeFileSet>(max_open);
}

bool TExchangeFileSet::CloseAll() {
  bool closed = true;
  // Close is called before the && is tested, so every file is closed even after one fails.
  for (TEntry& entry : files_) closed = entry.File->Close() && closed;
  files_.clear();
  return closed;
}

}  // namespace qv
