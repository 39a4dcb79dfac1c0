/*
 * Runs TPugiXmlDocumentCheck over a table of documents with the root QV_DATA. Each case gives the
 * kind, element count, last kept bytes and ASCII flag the document should get. Foreign cases need
 * only a reason. Every other case is continued as the store would continue it, by keeping Keep
 * bytes and writing Opening, one more element and Tail, and the result must check as appendable
 * with one more element. A last test reaches the check through the storage services.
 */
#include "platform/xml/pugi_xml_document_check.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/storage_services.h"

namespace qv {
namespace {

constexpr auto kAppend = TXmlDocumentKind::kAppendable;
constexpr auto kRepair = TXmlDocumentKind::kRepairable;
constexpr auto kForeign = TXmlDocumentKind::kForeign;

// One complete DATA element, used both inside the documents and as the element every continuation
// appends.
const std::string kOne =
    "<DATA><STATION_ID>P</STATION_ID><SENSORNAME>S</SENSORNAME><TIME_TAG>12/31/2003 "
    "10:00:00</TIME_TAG><SOURCE>S</SOURCE><VALUE>1</VALUE></DATA>";
// A declaration and an opened root with no end tag: the start of the cut documents below.
const std::string kHead = "<?xml version=\"1.0\"?>\r\n<QV_DATA>\r\n";

struct CheckCase {
  const char* what;
  std::string content;
  TXmlDocumentKind kind;
  uint64_t elements;
  std::string kept_end;  // the last bytes kept (appendable and repairable)
  bool ascii_only;
};

TEST(PugiXmlDocumentCheck, Documents) {
  const std::string indented =
      "<?xml version=\"1.0\"?>\n<QV_DATA>\n  <DATA>\n    <VALUE>1</VALUE>\n  </DATA>\n"
      "</QV_DATA>\n";
  // In "empty root element" Keep stops at the "/>", so the kept text ends "<QV_DATA ". In
  // "latin-1" the ISO-8859-1 declaration makes the plan ASCII-only.
  const CheckCase cases[] = {
      {"own document", kHead + kOne + "\r\n" + kOne + "\r\n</QV_DATA>\r\n", kAppend, 2,
       "</DATA>\r\n", false},
      {"empty root", kHead + "</QV_DATA>\r\n", kAppend, 0, "<QV_DATA>\r\n", false},
      {"indented", indented, kAppend, 1, "  </DATA>\n", false},
      {"no declaration, no line breaks", "<QV_DATA>" + kOne + "</QV_DATA>", kAppend, 1, "</DATA>",
       false},
      {"empty root element", "<QV_DATA />", kAppend, 0, "<QV_DATA ", false},
      {"comment and PI after the root", "<QV_DATA>" + kOne + "</QV_DATA>\n<!-- c -->\n<?pi x?>\n",
       kAppend, 1, "</DATA>", false},
      {"end tags in a PI after the root", "<QV_DATA></QV_DATA><?x </QV_DATA><?y ?>", kForeign, 0,
       "", false},
      {"latin-1", "<?xml version='1.0' encoding='ISO-8859-1'?><QV_DATA>\xE9</QV_DATA>", kAppend, 0,
       "\xE9", true},
      {"cut in an element", kHead + kOne + "\r\n" + kOne.substr(0, 40), kRepair, 1, "</DATA>",
       false},
      {"cut in the end tag", kHead + kOne + "\r\n</QV_DA", kRepair, 1, "</DATA>", false},
      {"cut in a UTF-8 character", kHead + kOne + "\r\n<DATA><VALUE>\xC3", kRepair, 1, "</DATA>",
       false},
      {"torn over the old end", kHead + kOne + "\r\n<DAV_DATA>\r\n", kRepair, 1, "</DATA>", false},
      {"junk after the root", "<QV_DATA>" + kOne + "</QV_DATA>junk", kRepair, 1, "</DATA>", false},
      {"empty of elements and cut", kHead + "<DA", kForeign, 0, "", false},
      {"another root", "<?xml version=\"1.0\"?><OTHER>" + kOne + "</OTHER>", kForeign, 0, "",
       false},
      {"binary", std::string("\x01\x02\xFF\x00 binary", 11), kForeign, 0, "", false},
      {"UTF-16", std::string("\xFF\xFE<\0Q\0", 6), kForeign, 0, "", false},
      {"undefined entity", "<QV_DATA><DATA>&nbsp;</DATA></QV_DATA>", kForeign, 0, "", false},
      {"control character", "<QV_DATA><DATA>\x01</DATA></QV_DATA>", kForeign, 0, "", false},
      {"repeated attribute", "<QV_DATA a='1' a='2'></QV_DATA>", kForeign, 0, "", false},
      {"text beside the root", "junk<QV_DATA></QV_DATA>", kForeign, 0, "", false},
      {"two roots", "<QV_DATA></QV_DATA><QV_DATA></QV_DATA>", kForeign, 0, "", false},
      {"invalid UTF-8", "<QV_DATA><DATA>\xE9</DATA></QV_DATA>", kForeign, 0, "", false},
      {"declaration without a version", "<?xml encoding='UTF-8'?><QV_DATA/>", kForeign, 0, "",
       false},
      {"declaration of version 2.5", "<?xml version='2.5'?><QV_DATA/>", kForeign, 0, "", false},
      {"declaration with junk", "<?xml version='1.0'x encoding='UTF-8'?><QV_DATA/>", kForeign, 0,
       "", false},
      {"empty declaration", "<?xml?><QV_DATA/>", kForeign, 0, "", false},
      {"standalone declaration",
       "<?xml version=\"1.0\" encoding=\"utf-8\" standalone='yes' ?>\n<QV_DATA/>", kAppend, 0,
       "<QV_DATA", false},
      {"PI target that is no name", "<QV_DATA/><?p\xC2\xB0 x?>", kForeign, 0, "", false},
      {"element name that is no name", "<QV_DATA><\xC2\xB0/></QV_DATA>", kForeign, 0, "", false},
      {"a namespace", "<QV_DATA xmlns='urn:x'></QV_DATA>", kForeign, 0, "", false},
  };
  TPugiXmlDocumentCheck check;
  for (const CheckCase& c : cases) {
    const TXmlAppendPlan plan = check.Check(c.content, "QV_DATA");
    EXPECT_EQ(plan.Kind, c.kind) << c.what << ": " << plan.Reason;
    // A foreign document gets no plan to follow, only a reason for refusing it.
    if (c.kind == kForeign) {
      EXPECT_NE(plan.Reason, "") << c.what;
      continue;
    }
    EXPECT_EQ(plan.Elements, c.elements) << c.what;
    EXPECT_EQ(plan.AsciiOnly, c.ascii_only) << c.what;
    // The ASSERT stops the case before substr could be handed a position past the end.
    ASSERT_LE(plan.Keep, c.content.size()) << c.what;
    const std::string kept = c.content.substr(0, plan.Keep);
    // Only the last kept bytes are compared, so a case need not spell out the whole kept text.
    EXPECT_EQ(kept.substr(kept.size() - c.kept_end.size()), c.kept_end) << c.what;
    // The document as the store continues it, with one more element, passes
    // the check again with one more element.
    const std::string continued = kept + plan.Opening + kOne + "\r\n" + plan.Tail;
    const TXmlAppendPlan again = check.Check(continued, "QV_DATA");
    EXPECT_EQ(again.Kind, kAppend) << c.what << ": " << again.Reason << "\n" << continued;
    EXPECT_EQ(again.Elements, c.elements + 1) << c.what;
  }
}

TEST(PugiXmlDocumentCheck, ServesTheStoresAsTheirServicesXmlCheck) {
  const TPugiXmlDocumentCheck pugi;
  TStorageServices services;
  // XmlCheck holds the address of `pugi`, which stays alive for the whole test.
  services.XmlCheck = &pugi;
  EXPECT_EQ(services.XmlCheck->Check("<QV_GOESQC/>", "QV_GOESQC").Kind, kAppend);
}

}  // namespace
}  // namespace qv
