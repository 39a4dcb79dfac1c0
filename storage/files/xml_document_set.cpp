/*
 * Keeps at most max_open_ documents open, ordered by last use, and closes the least recently used
 * one when room is needed. Its position is kept in left_, so the next Get of that name can try
 * Reopen before a full Open.
 */
#include "storage/files/xml_document_set.h"

#include <algorithm>

namespace qv {

// A max_open of 0 is raised to 1, so eviction always leaves room for the new document.
TXmlDocumentSet::TXmlDocumentSet(std::string root, size_t max_open)
    : root_(std::move(root)), max_open_(std::max<size_t>(max_open, 1)) {}

TXmlDocument* TXmlDocumentSet::Get(const std::string& name, TEnv& env,
                                   const IXmlDocumentCheck* check, std::string& info,
                                   std::string& error) {
  auto found = std::find_if(documents_.begin(), documents_.end(),
                            [&](const auto& document) { return document->FileName() == name; });
  if (found != documents_.end()) {
    // A document closed by a failed write is read (and repaired) afresh.
    if ((*found)->IsOpen()) {
      // rotate moves the found document to the front and shifts those before it back by one,
      // keeping the order by last use.
      std::rotate(documents_.begin(), found, found + 1);
      return documents_.front().get();
    }
    documents_.erase(found);
  }
  if (documents_.size() >= max_open_) {
    TXmlDocument& last = *documents_.back();
    const TXmlDocument::TPosition position = last.Position();
    // The position is taken before Close and kept only when Close succeeded, so a document whose
    // flush failed is read in full next time.
    if (last.Close()) left_[last.FileName()] = position;
    documents_.pop_back();
  }
  auto document = std::make_unique<TXmlDocument>(root_);
  const auto left = left_.find(name);
  bool open = false;
  if (left != left_.end()) {
    // A saved position is used once: it is erased whether Reopen succeeds or not.
    open = document->Reopen(name, env, left->second);
    left_.erase(left);
  }
  // On failure nothing is inserted, and a document evicted above stays closed.
  if (!open && !document->Open(name, env, check, info, error)) return nullptr;
  documents_.insert(documents_.begin(), std::move(document));
  return documents_.front().get();
}

bool TXmlDocumentSet::CloseAll() {
  bool ok = true;
  for (auto& document : documents_) ok = document->Close() && ok;
  documents_.clear();
  left_.clear();
  return ok;
}

}  // namespace qv
