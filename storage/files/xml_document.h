// One XML document of the XML store, written in place: each element goes
// before the root's end tag in one positioned write, so the file is a whole
// document after every element and no element is held back in memory. The
// document itself is never kept in memory either; only the bytes from the
// root's end tag on (normally "</QV_DATA>" and a line break).
#ifndef QV_STORAGE_FILES_XML_DOCUMENT_H_
#define QV_STORAGE_FILES_XML_DOCUMENT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "env/env.h"
#include "storage/files/xml_document_check.h"

namespace qv {

class TXmlDocument {
 public:
  // A closed document whose root element is `root`.
  explicit TXmlDocument(std::string root) : root_(std::move(root)) {}
  ~TXmlDocument() { Close(); }
  TXmlDocument(const TXmlDocument&) = delete;
  TXmlDocument& operator=(const TXmlDocument&) = delete;

  // Opens the document `name` (a setup-style path; missing folders are
  // made). A missing, empty or blank file becomes a new document; one that
  // is cut short after its last complete DATA element is repaired (a line
  // added to `info`); any other file that the check refuses is renamed to
  // the first free "<name>.<n>.bad" and a new document begun (a line added
  // to `error`). False, and closed, when the file cannot be read, moved,
  // created or opened; `error` then says why.
  bool Open(const std::string& name, TEnv& env, const IXmlDocumentCheck* check, std::string& info,
            std::string& error);
  // Where a document stood when it was closed: enough to go on writing it
  // without reading it again.
  struct TPosition {
    uint64_t AppendAt = 0;
    std::string Tail;
    bool AsciiOnly = false;
  };
  // The position of the open document.
  TPosition Position() const { return {append_at_, tail_, ascii_only_}; }
  // Opens `name` at `position` when the file still ends exactly as it was
  // left there (its size and its end bytes); false, and closed, otherwise:
  // the caller then opens it in full.
  bool Reopen(const std::string& name, TEnv& env, const TPosition& position);

  // Writes `element` (with its line break) before the root's end tag. On
  // failure the old end is put back where possible and the document closed,
  // so the next Open reads (and if need be repairs) what is on disk.
  bool Append(std::string_view element);
  // Flushes the file to disk and closes it; false when that failed (closed
  // all the same). True when not open.
  bool Close();

  bool IsOpen() const { return file_ != nullptr; }
  // Whether appended text must stay ASCII (a document in another encoding).
  bool AsciiOnly() const { return ascii_only_; }
  // The name the document was last opened under.
  const std::string& FileName() const { return name_; }
  // Where the next element goes, in bytes from the start of the file.
  uint64_t AppendOffset() const { return append_at_; }

 private:
  bool CreateNew(TEnv& env, const std::string& path, std::string& error);
  bool MoveAside(TEnv& env, const std::string& path, const std::string& reason, std::string& error);
  bool Continue(TEnv& env, const std::string& path, const TXmlAppendPlan& plan, std::string& error);

  std::string root_;
  std::string name_;
  std::unique_ptr<TRandomFile> file_;
  uint64_t append_at_ = 0;
  std::string tail_;
  bool ascii_only_ = false;
  std::string buffer_;  // element and tail, written in one call
};

}  // namespace qv

#endif  // QV_STORAGE_FILES_XML_DOCUMENT_H_
