/*
 * Exercises the text helpers through tables and single checks. The focus is comma-list edge cases
 * (empty fields, a trailing comma, duplicates, first, middle and last position), float parsing
 * tolerance, path and extension defaults, 1-based positions and ASCII-only case folding.
 */
#include "text/text_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qv {
namespace {

TEST(TextHelpers, FindListItem) {
  EXPECT_EQ(FindListItem("b", "A,B,C"), 2);
  EXPECT_EQ(FindListItem("A", "a"), 1);
  EXPECT_EQ(FindListItem("D", "A,B,C"), 0);
  // An empty name matches the empty middle field, and only an empty field matches it.
  EXPECT_EQ(FindListItem("", "A,,C"), 2);
  EXPECT_EQ(FindListItem("", ""), 0);
  EXPECT_EQ(FindListItem("", "A,"), 0);  // a trailing comma opens no field
}

TEST(TextHelpers, DeleteListItem) {
  struct Case {
    const char* name;
    const char* list;
    const char* after;
    bool deleted;
  };
  // For {"B", "A,B,B"}, only the first B goes, which leaves "A,B". For the single field "A", the
  // list is cleared with no comma left behind.
  const Case cases[] = {{"B", "A,B,C", "A,C", true}, {"c", "A,B,C", "A,B", true},
                        {"A", "A,B,C", "B,C", true}, {"A", "A", "", true},
                        {"X", "A,B", "A,B", false},  {"B", "A,B,B", "A,B", true},
                        {"A", "", "", false}};
  for (const Case& c : cases) {
    std::string list = c.list;
    EXPECT_EQ(DeleteListItem(c.name, list), c.deleted) << c.name << " in " << c.list;
    EXPECT_EQ(list, c.after) << c.name << " in " << c.list;
  }
}

TEST(TextHelpers, StrToSingleDef) {
  EXPECT_FLOAT_EQ(StrToSingleDef("12.5", -1), 12.5f);
  EXPECT_FLOAT_EQ(StrToSingleDef("12.5\r", -1), 12.5f);
  // Only a carriage return is forgiven. A trailing line feed makes the parse fail, so the default
  // is returned.
  EXPECT_FLOAT_EQ(StrToSingleDef("12.5\n", -1), -1);
  EXPECT_FLOAT_EQ(StrToSingleDef("", -1), -1);
  EXPECT_FLOAT_EQ(StrToSingleDef("x", 3), 3);
  EXPECT_FLOAT_EQ(StrToSingleDef("-0.25", 0), -0.25f);
  EXPECT_FLOAT_EQ(StrToSingleDef("inf", 0), 0);
}

TEST(TextHelpers, PathsAndExtensions) {
  std::string name = "data";
  AddDefaultPathExt(name, "LOG", ".log");
  EXPECT_EQ(name, "LOG\\data.log");
  name = "x.txt";
  // The folder already ends with "\", so no second separator is added. The name has a dot, so
  // ".log" is not appended.
  AddDefaultPathExt(name, "LOG\\", ".log");
  EXPECT_EQ(name, "LOG\\x.txt");
  name = "C:\\a\\b";
  AddDefaultPath(name, "LOG");
  EXPECT_EQ(name, "C:\\a\\b");
  name = "a";
  AddDefaultPath(name, "");
  AddDefaultExt(name, "");
  EXPECT_EQ(name, "a");
  name = "file.tar.gz";
  ReplaceExt(name, ".LOG");
  EXPECT_EQ(name, "file.LOG");
  name = "noext";
  ReplaceExt(name, ".LOG");
  EXPECT_EQ(name, "noext.LOG");
  EXPECT_EQ(NativePath("LOG\\20031231.log"), "LOG/20031231.log");
}

TEST(TextHelpers, CharactersAndPositions) {
  std::string text = "a-b-c---";
  ReplaceChar(text, '-', '+');
  EXPECT_EQ(text, "a+b+c+++");
  TrimTrailing(text, '+');
  EXPECT_EQ(text, "a+b+c");
  EXPECT_EQ(PosFrom(1, "a,b,c", ','), 2);
  EXPECT_EQ(PosFrom(3, "a,b,c", ','), 4);
  EXPECT_EQ(PosFrom(5, "a,b,c", ','), 0);
  // A start of 0 is treated as 1.
  EXPECT_EQ(PosFrom(0, "a,b", ','), 2);
  EXPECT_EQ(PosFrom(99, "a,b", ','), 0);
}

TEST(TextHelpers, CaseInsensitiveComparison) {
  EXPECT_TRUE(SameText("Stn1", "STN1"));
  // Bytes outside a..z are compared as they are, so accented letters in a single-byte encoding do
  // not fold.
  EXPECT_FALSE(SameText("\xe9", "\xc9"));  // only ASCII letters fold
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_GT(CompareText("b", "A"), 0);
  EXPECT_LT(CompareText("ab", "ABC"), 0);
  EXPECT_EQ(UpperCase("a1z_"), "A1Z_");
}

}  // namespace
}  // namespace qv
