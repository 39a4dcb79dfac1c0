/*
 * Tests the WaterML 2.0 writer with readers that are independent of this code. Each awkward case
 * is written as a whole document, checked as XML and read back, and the readers' flattened lines
 * are compared with a fixed table. A second test closes an open document after each point with the
 * closing constants and checks that it still reads back with one line per point.
 */
#include "storage/exchange/waterml2_writer.h"

#include <gtest/gtest.h>

#include <map>

#include "storage/exchange/testing/awkward_series.h"
#include "storage/exchange/testing/document_readers.h"
#include "storage/testing/test_folder.h"

namespace qv {
namespace {

constexpr char kGenerated[] = "2026-04-25T09:31:00+02:00";

// What OWSLib reads from each case's document: one line per point,
// station|sensor|site|uom|interpolation|time|value|quality|nil|comment|qualifier.
const std::map<std::string, std::string>& Expected() {
  // Each entry holds one line per point in the field order above. A series without points reads as
  // a single "(empty)" line, and a case with no series reads as no line at all.
  static const std::map<std::string, std::string> expected = {
      {"Plain",
       "STN1|WL|Upper Weir|m|Continuous|2026-04-25T09:30:00+02:00|12.5||||\n"
       "STN1|WL|Upper Weir|m|Continuous|2026-04-25T09:45:00+02:00|1e-07||||\n"},
      {"MissingCodes", "STN2|Q|STN2||Continuous|2026-04-25T09:30:00+00:00|3.0||||\n"},
      {"TextValue",
       "STN1|WL|Upper Weir|m|Continuous|2026-04-25T09:30:00+02:00|nan|missing|inapplicable|DRY|\n"},
      {"QualityText",
       "STN1|WL|Upper Weir|m|Continuous|2026-04-25T09:30:00+02:00|1.25||||"
       "FAIL <parity> & \"retry\"\n"},
      {"Alarm",
       "STN1|WL|Upper Weir|m|Continuous|2026-04-25T09:30:00+02:00|99.0|suspect|||\n"
       "STN1|WL|Upper Weir|m|Continuous|2026-04-25T09:30:00+02:00|99.0|suspect|||HI\n"},
      {"NotANumber",
       "STN1|WL|Upper Weir|m|Continuous|2026-04-25T09:30:00+02:00|nan|missing|missing||\n"
       "STN1|WL|Upper Weir|m|Continuous|2026-04-25T09:30:00+02:00|nan|missing|missing||\n"},
      {"EightBitNames",
       "Z\xC3\xBCrich|Temp\xC2\xB0|M\xC3\xBChle \xE2\x82\xAC|\xC2\xB0"
       "C|Continuous|2026-04-25T09:30:00+02:00|4.0||||\n"},
      {"RepeatedAutumnHour",
       "STN1|WL|Upper Weir|m|Continuous|2026-10-25T02:30:00+02:00|1.0||||\n"
       "STN1|WL|Upper Weir|m|Continuous|2026-10-25T02:30:00+01:00|2.0||||\n"
       "STN1|WL|Upper Weir|m|Continuous|2026-03-29T03:00:00+02:00|3.0||||\n"},
      {"ForbiddenCharacters",
       "A\"B<C>&'D/%?#|S\\1 {x}[y]|Site\xEF\xBF\xBD<&>\\n|m\"|Continuous|"
       "2026-04-25T09:30:00+02:00|-0.5||||a\xEF\xBF\xBDz\\ttab\\nline\\\n"},
      {"EmptySeries", "STN1|WL|Upper Weir|m|Continuous|(empty)\n"},
      {"TwoStationsTwoSensors",
       "STN1|WL|Upper Weir|m|Continuous|2026-04-25T09:30:00+02:00|1.0||||\n"
       "STN1|Q|Upper Weir|m3/s|Continuous|2026-04-25T09:30:00+02:00|2.0||||\n"
       "STN2|WL|Lower Weir|m|Continuous|2026-04-25T09:30:00+02:00|3.0||||\n"},
      {"NoSeries", ""},
  };
  return expected;
}

TEST(WaterMl2WriterTest, IndependentReadersReadEveryCase) {
  TTestFolder folder("wml2");
  std::vector<std::string> paths;
  std::string expected;
  for (const TAwkwardCase& one : AwkwardCases()) {
    paths.push_back(one.Name + ".xml");
    ASSERT_TRUE(WriteWholeFile(paths.back(), WaterMl2Document(one.Series, kGenerated)));
    // at() throws for a case missing from the table, so every case of AwkwardCases needs an entry
    // here; the "#" line keeps each file's lines apart in the joined text.
    expected += "# " + paths.back() + "\n" + Expected().at(one.Name);
  }
  // The XML check only records its failure, so the read-back still runs and both outputs are
  // shown.
  const TReaderOutput lint = CheckXmlFiles(paths);
  EXPECT_TRUE(lint.Ok) << lint.Text;
  const TReaderOutput read = ReadWaterMl2Files(paths);
  ASSERT_TRUE(read.Ok) << read.Text;
  EXPECT_EQ(read.Text, expected);
}

// A document cut after any point but closed with the pieces' closing texts
// is whole: what a writer that appends point by point relies on.
TEST(WaterMl2WriterTest, DocumentClosedAfterEachPointIsWhole) {
  TTestFolder folder("wml2");
  TExchangeSeries series = AwkwardCases().front().Series.front();
  std::string open = WaterMl2Head(kGenerated);
  // The empty End writes the open span that a growing member has.
  AppendWaterMl2SeriesHead(open, series, "1", {kGenerated, "", kGenerated});
  // Count 0 checks a document that has the series head but no point.
  for (size_t count = 0; count <= series.Points.size(); ++count) {
    if (count > 0) AppendWaterMl2Point(open, series.Points[count - 1]);
    const std::string path = "cut" + std::to_string(count) + ".xml";
    ASSERT_TRUE(
        WriteWholeFile(path, open + std::string(kWaterMl2SeriesTail) + std::string(kWaterMl2Tail)));
    const TReaderOutput read = ReadWaterMl2(path);
    ASSERT_TRUE(read.Ok) << read.Text;
    const size_t lines = std::count(read.Text.begin(), read.Text.end(), '\n');
    // A member without points still reads as one line, so at least one is expected: 0 points give
    // 1 line and 3 points give 3.
    EXPECT_EQ(lines, std::max<size_t>(count, 1)) << read.Text;
  }
}

}  // namespace
}  // namespace qv
