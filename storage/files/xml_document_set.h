// A bounded set of open XML documents, one per name, for a store that writes
// several at once (one per station). When the set is full, the document
// written least recently is closed to make room; it is opened again when it
// is written next, at the place where it was left when the file still ends
// as it did then (so many stations in turn do not read their documents over
// and over), else read and checked in full.
#ifndef QV_STORAGE_FILES_XML_DOCUMENT_SET_H_
#define QV_STORAGE_FILES_XML_DOCUMENT_SET_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "storage/files/xml_document.h"

namespace qv {

class TXmlDocumentSet {
 public:
  // Documents with the root element `root`; at most `max_open` (at least
  // one) open at a time.
  TXmlDocumentSet(std::string root, size_t max_open);

  // The open document `name`, opened first (TXmlDocument::Open, whose lines
  // go to `info` and `error`) when it is not open. Null when it cannot be.
  TXmlDocument* Get(const std::string& name, TEnv& env, const IXmlDocumentCheck* check,
                    std::string& info, std::string& error);
  // Flushes and closes every document; false when any close failed. The
  // next Get of any name reads the document in full.
  bool CloseAll();
  // How many documents are open.
  size_t OpenCount() const { return documents_.size(); }

 private:
  std::string root_;
  size_t max_open_;
  std::vector<std::unique_ptr<TXmlDocument>> documents_;  // most recently written first
  std::map<std::string, TXmlDocument::TPosition> left_;   // closed to make room
};

}  // namespace qv

#endif  // QV_STORAGE_FILES_XML_DOCUMENT_SET_H_
