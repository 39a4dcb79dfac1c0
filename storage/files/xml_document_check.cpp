/*
 * Holds the process-wide default document check in an atomic pointer; it stays null until a check
 * is stored.
 */
#include "storage/files/xml_document_check.h"

#include <atomic>

namespace qv {

namespace {
std::atomic<const IXmlDocumentCheck*> default_check{nullptr};
}  // namespace

const IXmlDocumentCheck* DefaultXmlDocumentCheck() { return default_check.load(); }

void SetDefaultXmlDocumentCheck(const IXmlDocumentCheck* check) { default_check.store(check); }

}  // namespace qv
