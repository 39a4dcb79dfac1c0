/*
 * Checks the four trim rules side by side: each row holds one input and the result each rule must
 * give, so a row shows which characters one rule drops and another keeps.
 */
#include "text/trim_text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace qv {
namespace {

TEST(TrimText, EachRuleDropsItsOwnCharacters) {
  struct Case {
    std::string_view text;
    std::string_view spaces, spaces_tabs, line, controls;
  };
  // In " \t \r", TrimSpaces stops at the tab, TrimSpacesTabs stops at the carriage return, and
  // TrimLine and TrimControls drop everything.
  const Case cases[] = {
      {"  a b  ", "a b", "a b", "a b", "a b"},
      {"\ta\t", "\ta\t", "a", "a", "a"},
      {" a\r", "a\r", "a\r", "a", "a"},
      {"\ra\n", "\ra\n", "\ra\n", "\ra\n", "a"},
      {" \t \r", "\t \r", "\r", "", ""},
      {"", "", "", "", ""},
      {"x", "x", "x", "x", "x"},
  };
  for (const Case& c : cases) {
    // The input, quoted, names the failing row.
    EXPECT_EQ(TrimSpaces(c.text), c.spaces) << '"' << c.text << '"';
    EXPECT_EQ(TrimSpacesTabs(c.text), c.spaces_tabs) << '"' << c.text << '"';
    EXPECT_EQ(TrimLine(c.text), c.line) << '"' << c.text << '"';
    EXPECT_EQ(TrimControls(c.text), c.controls) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace qv
