// The check of existing XML documents with pugixml, for the XML store.
#ifndef QV_PLATFORM_XML_PUGI_XML_DOCUMENT_CHECK_H_
#define QV_PLATFORM_XML_PUGI_XML_DOCUMENT_CHECK_H_

#include "storage/files/xml_document_check.h"

namespace qv {

// pugixml parses the document; because it forgives much that XML forbids
// (undefined entities, forbidden characters, repeated attributes, text
// beside the root), those are checked here as well, so that a document it
// passes stays well-formed for any XML reader once elements are appended.
class TPugiXmlDocumentCheck : public IXmlDocumentCheck {
 public:
  TXmlAppendPlan Check(std::string_view content, std::string_view root) const override;
};

}  // namespace qv

#endif  // QV_PLATFORM_XML_PUGI_XML_DOCUMENT_CHECK_H_
