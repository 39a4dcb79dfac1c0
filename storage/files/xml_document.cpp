/*
 * Keeps an XML document on disk appendable in place. Open creates, checks, repairs or moves aside
 * the file and records append_at_, where elements go, and tail_, the bytes that must follow them.
 * Each Append writes element plus tail at append_at_ in one positioned write, so the file ends in
 * a whole document after every write. Reopen resumes from a saved TPosition without reading the
 * file. The handle, append_at_, tail_ and ascii_only_ are the state that all of these calls share.
 */
#include "storage/files/xml_document.h"

#include "text/formatter.h"
#include "text/text_helpers.h"

namespace qv {

namespace {

// Also true for empty content, so an empty file and one of only whitespace both count as blank.
bool IsBlank(std::string_view content) {
  return content.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Only '/' is looked for; a name with none yields an empty folder, and no folder is made for it.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Joins lines with CRLF and puts no separator before the first, so several messages can gather in
// one info or error text.
void AddTextLine(std::string& text, std::string_view line) {
  if (!text.empty()) text += "\r\n";
  text += line;
}

}  // namespace

bool TXmlDocument::Open(const std::string& name, TEnv& env, const IXmlDocumentCheck* check,
                        std::string& info, std::string& error) {
  // Closed first, so an object reused for another name never keeps the previous handle.
  Close();
  name_ = name;
  const std::string path = NativePath(name);
  const std::string folder = FolderOf(path);
  if (!folder.empty() && !env.Exists(folder) && !env.CreateFolders(folder)) {
    AddTextLine(error, FormatText("The folder of \"%p\" cannot be made", name));
    return false;
  }
  // A missing file gets a fresh document without consulting the check.
  if (!env.Exists(path)) return CreateNew(env, path, error);
  std::string content;
  if (!env.ReadWholeFile(path, content)) {
    AddTextLine(error, FormatText("XML document \"%p\" cannot be read", name));
    return false;
  }
  if (IsBlank(content)) return CreateNew(env, path, error);
  // A file with content cannot be judged without a check, so it is refused rather than written
  // over.
  if (check == nullptr) {
    AddTextLine(error, "No XML document check is installed");
    return false;
  }
  const TXmlAppendPlan plan = check->Check(content, root_);
  content.clear();
  switch (plan.Kind) {
    case TXmlDocumentKind::kAppendable:
      return Continue(env, path, plan, error);
    case TXmlDocumentKind::kRepairable:
      if (!Continue(env, path, plan, error)) return false;
      AddTextLine(info, FormatText("XML document \"%p\" was cut short: its end is restored after "
                                   "its last complete DATA element",
                                   name));
      return true;
    case TXmlDocumentKind::kForeign:
      break;
  }
  // The new document is made only after the rename succeeded, so a foreign file's content is never
  // overwritten.
  return MoveAside(env, path, plan.Reason, error) && CreateNew(env, path, error);
}

// The new document is written whole under a temporary name and renamed, so a
// crash leaves either no file or an empty document.
bool TXmlDocument::CreateNew(TEnv& env, const std::string& path, std::string& error) {
  // Example: with root QV_DATA the file is the declaration line, <QV_DATA> and </QV_DATA>, each
  // ending in CRLF; the head is 23 + 11 = 34 bytes, so append_at_ is 34, the start of the end tag.
  const std::string head = "<?xml version=\"1.0\"?>\r\n<" + root_ + ">\r\n";
  tail_ = "</" + root_ + ">\r\n";
  // The new document declares no encoding, so appended text is not limited to ASCII.
  ascii_only_ = false;
  if (!env.WriteFileAtomic(path, head + tail_)) {
    AddTextLine(error, FormatText("XML document \"%p\" cannot be created", name_));
    return false;
  }
  file_ = env.OpenRandom(path, false);
  if (file_ == nullptr) {
    AddTextLine(error, FormatText("XML document \"%p\" cannot be opened", name_));
    return false;
  }
  append_at_ = head.size();
  return true;
}

// The file is kept under a numbered name; it is never written over.
bool TXmlDocument::MoveAside(TEnv& env, const std::string& path, const std::string& reason,
                             std::string& error) {
  // Tries .1.bad up to .9999.bad, skipping names already in use; a failed rename ends the search
  // rather than trying the next number.
  for (int number = 1; number < 10000; ++number) {
    std::string suffix(1, '.');
    suffix.append(std::to_string(number)).append(".bad");
    if (env.Exists(path + suffix)) continue;
    if (!env.Rename(path, path + suffix)) break;
    // The folder is synced so the rename itself reaches disk; an empty folder part stands for the
    // current folder.
    env.SyncFolder(FolderOf(path).empty() ? "." : FolderOf(path));
    AddTextLine(error, FormatText("Error 670: \"%p\" is not a %p document (%p): it is kept as "
                                  "\"%p\" and a new document is begun",
                                  name_, root_, reason, name_ + suffix));
    return true;
  }
  AddTextLine(error, FormatText("Error 670: \"%p\" is not a %p document (%p) and cannot be moved "
                                "aside",
                                name_, root_, reason));
  return false;
}

bool TXmlDocument::Continue(TEnv& env, const std::string& path, const TXmlAppendPlan& plan,
                            std::string& error) {
  file_ = env.OpenRandom(path, false);
  if (file_ == nullptr) {
    AddTextLine(error, FormatText("XML document \"%p\" cannot be opened", name_));
    return false;
  }
  tail_ = plan.Tail;
  ascii_only_ = plan.AsciiOnly;
  // Elements go after the kept bytes and the opening: Keep 500 with an 11-byte opening gives
  // append_at_ 511.
  append_at_ = plan.Keep + plan.Opening.size();
  // An appendable document with no opening already ends in its tail on disk, so nothing is
  // written.
  if (plan.Kind == TXmlDocumentKind::kAppendable && plan.Opening.empty()) return true;
  // A repaired end (or an empty root written "<QV_DATA/>") is put in place
  // once, before the first element.
  const std::string end = plan.Opening + plan.Tail;
  // The opening and tail are written after the kept bytes, then the file is truncated to drop
  // whatever followed and synced, so the repair is on disk before any element goes in.
  if (!file_->WriteAt(plan.Keep, end) || !file_->Truncate(plan.Keep + end.size()) ||
      !file_->Sync()) {
    file_->Close();
    file_.reset();
    AddTextLine(error, FormatText("XML document \"%p\" cannot be repaired", name_));
    return false;
  }
  return true;
}

bool TXmlDocument::Reopen(const std::string& name, TEnv& env, const TPosition& position) {
  Close();
  name_ = name;
  file_ = env.OpenRandom(NativePath(name), false);
  if (file_ == nullptr) return false;
  std::string end;
  // Example: AppendAt 4000 and a 12-byte tail need a file of exactly 4012 bytes whose last 12
  // bytes equal the tail.
  const uint64_t size = position.AppendAt + position.Tail.size();
  if (file_->Size() != static_cast<int64_t>(size) ||
      !file_->ReadAt(position.AppendAt, position.Tail.size(), end) || end != position.Tail) {
    Close();
    return false;
  }
  append_at_ = position.AppendAt;
  tail_ = position.Tail;
  ascii_only_ = position.AsciiOnly;
  return true;
}

// Only the element's length advances append_at_, because the tail is rewritten after every element
// and so always starts at append_at_.
bool TXmlDocument::Append(std::string_view element) {
  if (file_ == nullptr) return false;
  buffer_.assign(element);
  buffer_ += tail_;
  if (file_->WriteAt(append_at_, buffer_)) {
    append_at_ += element.size();
    return true;
  }
  // A short write (a full disk) may have left part of the element: the old
  // end goes back over it. Should that fail too, the next Open repairs.
  if (file_->WriteAt(append_at_, tail_)) file_->Truncate(append_at_ + tail_.size());
  // Closed on any failure, so IsOpen turns false and the next use goes through Open and its check.
  file_->Close();
  file_.reset();
  return false;
}

bool TXmlDocument::Close() {
  if (file_ == nullptr) return true;
  // Close runs even when Sync failed, so the handle is always released.
  bool ok = file_->Sync();
  ok = file_->Close() && ok;
  file_.reset();
  return ok;
}

}  // namespace qv
