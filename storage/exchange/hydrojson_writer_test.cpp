/*
 * Checks HydroJSON documents with readers outside this code. Each awkward case is written to its
 * own file, and jq reports station, sensor and count per series, checked against the series given.
 * One Python reader, run over all files at once, prints every value, and its output is compared
 * whole with a fixed expectation per case. A second test gives one station and sensor twice and
 * checks that the reader sees one series holding both points.
 */
#include "storage/exchange/hydrojson_writer.h"

#include <gtest/gtest.h>

#include <map>

#include "storage/exchange/testing/awkward_series.h"
#include "storage/exchange/testing/document_readers.h"
#include "storage/files/xml_text.h"
#include "storage/testing/test_folder.h"

namespace qv {
namespace {

// What Python's json reads from each case's document: one line per value,
// station|site|latitude|longitude|sensor|units|time|value|quality.
const std::map<std::string, std::string>& Expected() {
  // Keys must match AwkwardCases' names, since Expected().at throws on a missing one. The 8-bit
  // texts of EightBitNames appear here UTF-8 encoded, because the writer converts them. Values are
  // as Python prints them (1e-7 as 1e-07). EmptySeries gives the reader's "(empty)" line and
  // NoSeries no line at all.
  static const std::map<std::string, std::string> expected = {
      {"Plain",
       "STN1|Upper Weir|47.25|8.5|WL|m|2026-04-25T09:30:00+02:00|12.5|\n"
       "STN1|Upper Weir|47.25|8.5|WL|m|2026-04-25T09:45:00+02:00|1e-07|\n"},
      {"MissingCodes", "STN2|STN2|null|null|Q||2026-04-25T09:30:00Z|3|\n"},
      {"TextValue", "STN1|Upper Weir|47.25|8.5|WL|m|2026-04-25T09:30:00+02:00|DRY|\n"},
      {"QualityText",
       "STN1|Upper Weir|47.25|8.5|WL|m|2026-04-25T09:30:00+02:00|1.25|"
       "FAIL <parity> & \"retry\"\n"},
      {"Alarm",
       "STN1|Upper Weir|47.25|8.5|WL|m|2026-04-25T09:30:00+02:00|99|alarm\n"
       "STN1|Upper Weir|47.25|8.5|WL|m|2026-04-25T09:30:00+02:00|99|HI; alarm\n"},
      {"NotANumber",
       "STN1|Upper Weir|47.25|8.5|WL|m|2026-04-25T09:30:00+02:00|null|\n"
       "STN1|Upper Weir|47.25|8.5|WL|m|2026-04-25T09:30:00+02:00|null|\n"},
      {"EightBitNames",
       "Z\xC3\xBCrich|M\xC3\xBChle \xE2\x82\xAC|null|null|Temp\xC2\xB0|\xC2\xB0"
       "C|2026-04-25T09:30:00+02:00|4|\n"},
      {"RepeatedAutumnHour",
       "STN1|Upper Weir|47.25|8.5|WL|m|2026-10-25T02:30:00+02:00|1|\n"
       "STN1|Upper Weir|47.25|8.5|WL|m|2026-10-25T02:30:00+01:00|2|\n"
       "STN1|Upper Weir|47.25|8.5|WL|m|2026-03-29T03:00:00+02:00|3|\n"},
      {"ForbiddenCharacters",
       std::string("A\"B<C>&'D/%?#|Site\x01<&>\\n|null|null|S\\1 {x}[y]|m\"|"
                   "2026-04-25T09:30:00+02:00|-0.5|a\x01z\\ttab\\nline\\\n")},
      {"EmptySeries", "STN1|Upper Weir|47.25|8.5|WL|m|(empty)\n"},
      {"TwoStationsTwoSensors",
       "STN1|Upper Weir|47.25|8.5|WL|m|2026-04-25T09:30:00+02:00|1|\n"
       "STN1|Upper Weir|47.25|8.5|Q|m3/s|2026-04-25T09:30:00+02:00|2|\n"
       "STN2|Lower Weir|-33.5|-70.25|WL|m|2026-04-25T09:30:00+02:00|3|\n"},
      {"NoSeries", ""},
  };
  return expected;
}

// "<station>.<sensor> <count>" per series, as the case's series give them.
std::string CountsOf(const std::vector<TExchangeSeries>& series) {
  // The counts follow the given series one to one, so they agree with jq only while a case names
  // no station and sensor twice; the writer joins such series into one.
  std::string counts;
  for (const TExchangeSeries& one : series) {
    std::string station;
    // Each byte goes through AppendCodePageByte, so 8-bit names compare with the UTF-8 that jq
    // prints from the document.
    for (const char c : one.Station) AppendCodePageByte(station, c);
    std::string sensor;
    for (const char c : one.Sensor) AppendCodePageByte(sensor, c);
    counts += station + "." + sensor + " " + std::to_string(one.Points.size()) + "\n";
  }
  return counts;
}

TEST(HydroJsonWriterTest, IndependentReadersReadEveryCase) {
  TTestFolder folder("hydrojson");
  std::vector<std::string> paths;
  std::string expected;
  for (const TAwkwardCase& one : AwkwardCases()) {
    SCOPED_TRACE(one.Name);
    paths.push_back(one.Name + ".json");
    // The file is named after its case, and the expectation gets the "# <path>" line that the
    // multi-file reader prints before each file's values.
    ASSERT_TRUE(WriteWholeFile(paths.back(), HydroJsonDocument(one.Series)));
    expected += "# " + paths.back() + "\n" + Expected().at(one.Name);
    // jq reads the "count" member of each series' tail, so this compares the count the writer
    // states with the points it was given.
    const TReaderOutput jq = JqSeriesCounts(paths.back());
    ASSERT_TRUE(jq.Ok) << jq.Text;
    EXPECT_EQ(jq.Text, CountsOf(one.Series));
  }
  // Python starts once for all files rather than once per case; its whole output must equal the
  // concatenated expectations.
  const TReaderOutput read = ReadHydroJsonFiles(paths);
  ASSERT_TRUE(read.Ok) << read.Text;
  EXPECT_EQ(read.Text, expected);
}

// Series of one station and sensor given twice become one series: a site
// or a sensor named twice would be a repeated key, which readers take as
// the last one only.
TEST(HydroJsonWriterTest, SeriesOfOneSensorAreJoined) {
  TTestFolder folder("hydrojson");
  // STN1's WL is given first and last: the expectation keeps STN1 first (first appearance) with
  // its points 09:30 then 09:45, in the order given, and STN2 after it.
  const std::vector<TExchangeSeries> series = {
      WaterLevel({NumberAt("2026-04-25T09:30:00+02:00", 1)}),
      {"STN2", "WL", "", "m", {}, {}, {NumberAt("2026-04-25T09:30:00+02:00", 2)}},
      WaterLevel({NumberAt("2026-04-25T09:45:00+02:00", 3)})};
  ASSERT_TRUE(WriteWholeFile("joined.json", HydroJsonDocument(series)));
  const TReaderOutput read = ReadHydroJson("joined.json");
  ASSERT_TRUE(read.Ok) << read.Text;
  EXPECT_EQ(read.Text,
            "STN1|Upper Weir|47.25|8.5|WL|m|2026-04-25T09:30:00+02:00|1|\n"
            "STN1|Upper Weir|47.25|8.5|WL|m|2026-04-25T09:45:00+02:00|3|\n"
            "STN2|STN2|null|null|WL|m|2026-04-25T09:30:00+02:00|2|\n");
}

}  // namespace
}  // namespace qv
