/*
 * Checks the XML text writer against fixed inputs, each written twice: once for a UTF-8 document
 * and once with character references for a document in another encoding. The cases cover markup,
 * quotes, the allowed and forbidden control characters, and Windows-1252 high bytes. A second test
 * checks that elements are appended after the text already in the output.
 */
#include "storage/files/xml_text.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

struct TextCase {
  std::string text;
  std::string utf8;   // as written into a UTF-8 document
  std::string ascii;  // as written into a document in another encoding
};

TEST(XmlText, MarkupCodePageAndForbiddenCharacters) {
  const TextCase cases[] = {
      {"12.5", "12.5", "12.5"},
      {"a<b&c>d]]>", "a&lt;b&amp;c&gt;d]]&gt;", "a&lt;b&amp;c&gt;d]]&gt;"},
      {"\"quoted\" 'too'", "\"quoted\" 'too'", "\"quoted\" 'too'"},
      {"tab\tline\nreturn\r", "tab\tline\nreturn&#13;", "tab\tline\nreturn&#13;"},
      {std::string("nul\0bell\a\x1F", 10),
       "nul\xEF\xBF\xBD"
       "bell\xEF\xBF\xBD\xEF\xBF\xBD",
       "nul&#65533;bell&#65533;&#65533;"},
      {"caf\xE9 \xB0"
       "C",
       "caf\xC3\xA9 \xC2\xB0"
       "C",
       "caf&#233; &#176;C"},
      {"\x80 \x81 \x9F \xFF", "\xE2\x82\xAC \xC2\x81 \xC5\xB8 \xC3\xBF",
       "&#8364; &#129; &#376; &#255;"},
  };
  // Each case starts from empty outputs, so an expected text is exactly what one call appends;
  // streaming c.text names the failing input.
  for (const TextCase& c : cases) {
    std::string utf8, ascii;
    AppendXmlText(utf8, c.text);
    AppendXmlText(ascii, c.text, true);
    EXPECT_EQ(utf8, c.utf8) << c.text;
    EXPECT_EQ(ascii, c.ascii) << c.text;
  }
}

// An empty text still gives both tags, with nothing between them.
TEST(XmlText, ElementAppendsToWhatIsThere) {
  std::string out = "<DATA>";
  AppendXmlElement(out, "VALUE", "1<2");
  AppendXmlElement(out, "EMPTY", "");
  EXPECT_EQ(out, "<DATA><VALUE>1&lt;2</VALUE><EMPTY></EMPTY>");
}

}  // namespace
}  // namespace qv
