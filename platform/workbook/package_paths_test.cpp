/*
 * Checks the package path helpers against fixed expected strings. A table of folder and target
 * pairs drives ResolveTarget, and direct assertions cover PartFolder, RelationshipsPart and
 * LocalName, including names at the package root and names without a prefix.
 */
#include "platform/workbook/package_paths.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Each row covers one resolution rule: a relative target, an absolute one, "." with a doubled
// slash, "..", a climb past the root that gives empty, and an empty target.
TEST(PackagePathsTest, ResolveTarget) {
  const struct {
    const char* folder;
    const char* target;
    const char* part;
  } cases[] = {
      {"", "xl/workbook.xml", "xl/workbook.xml"},
      {"", "/xl/workbook.xml", "xl/workbook.xml"},
      {"xl/", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"xl/", "/xl/worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"xl/", "./worksheets//sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"xl/sub/", "../worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"xl/", "../../outside.xml", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveTarget(c.folder, c.target), c.part) << c.folder << " " << c.target;
  }
}

TEST(PackagePathsTest, FoldersAndNames) {
  EXPECT_EQ(PartFolder("xl/workbook.xml"), "xl/");
  EXPECT_EQ(PartFolder("workbook.xml"), "");
  EXPECT_EQ(RelationshipsPart("xl/workbook.xml"), "xl/_rels/workbook.xml.rels");
  EXPECT_EQ(RelationshipsPart("book.xml"), "_rels/book.xml.rels");
  EXPECT_EQ(LocalName("x:sheetData"), "sheetData");
  EXPECT_EQ(LocalName("sheetData"), "sheetData");
}

}  // namespace
}  // namespace qv
