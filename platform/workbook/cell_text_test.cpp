/*
 * Table tests of CellXmlText and ColumnLetters: control bytes and escape-like text are escaped,
 * tab, line feed and markup pass through, and Latin-1 becomes UTF-8.
 */
#include "platform/workbook/cell_text.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// "_x004_" has only three hex digits and "snake_case_x" stops short of a full escape, so both pass
// unchanged.
TEST(CellXmlTextTest, Table) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"12.5", "12.5"},
      {"", ""},
      {"a<b>&\"'", "a<b>&\"'"},  // markup is the XML writer's business
      {"tab\there\nline", "tab\there\nline"},
      {"cr\r", "cr_x000D_"},
      {std::string("nul\0x", 5), "nul_x0000_x"},
      {"\x01\x1f", "_x0001__x001F_"},
      {"_x0041_", "_x005F_x0041_"},  // would otherwise read back as "A"
      {"_x004_", "_x004_"},
      {"snake_case_x", "snake_case_x"},
      {"\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},  // Latin-1 e-acute
      {"\x80\xFF", "\xC2\x80\xC3\xBF"},
  };
  for (const auto& c : cases) EXPECT_EQ(CellXmlText(c.in), c.out) << c.in;
}

TEST(ColumnLettersTest, Table) {
  const struct {
    size_t column;
    const char* letters;
  } cases[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {703, "AAA"}, {16384, "XFD"}};
  // 703 is the first three-letter column, since 26 one-letter and 676 two-letter columns come
  // before it.
  for (const auto& c : cases) EXPECT_EQ(ColumnLetters(c.column), c.letters) << c.column;
}

}  // namespace
}  // namespace qv
