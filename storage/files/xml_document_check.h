// The check of an existing XML document before the XML store appends to it.
// Parsing a document needs an XML parser, which the storage layer does not
// include: the parser lives in platform/xml behind this interface, and the
// program hands it to the stores in their context (TStorageServices).
#ifndef QV_STORAGE_FILES_XML_DOCUMENT_CHECK_H_
#define QV_STORAGE_FILES_XML_DOCUMENT_CHECK_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

enum class TXmlDocumentKind {
  kAppendable,  // well-formed, with the expected root: append before its end tag
  kRepairable,  // cut short after its last complete DATA element: restore the end
  kForeign,     // anything else: not the store's to write into
};

// How to go on writing a document: its first `Keep` bytes stay as they are,
// `Opening` is written once after them, and then each appended element is
// followed by `Tail` (the root's end tag and what came after it).
struct TXmlAppendPlan {
  TXmlDocumentKind Kind = TXmlDocumentKind::kForeign;
  uint64_t Keep = 0;
  std::string Opening;
  std::string Tail;
  // The document declares an encoding other than UTF-8: text beyond ASCII
  // goes in as character references.
  bool AsciiOnly = false;
  // DATA children of the root that stay.
  uint64_t Elements = 0;
  // Why a document is foreign, for the status line.
  std::string Reason;
};

class IXmlDocumentCheck {
 public:
  virtual ~IXmlDocumentCheck() = default;
  // Examines the whole `content` of a file that should hold a document with
  // the root element `root` and DATA children. Content that is empty or only
  // whitespace is the caller's (a new document).
  virtual TXmlAppendPlan Check(std::string_view content, std::string_view root) const = 0;
};

}  // namespace qv

#endif  // QV_STORAGE_FILES_XML_DOCUMENT_CHECK_H_
