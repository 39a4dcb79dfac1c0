/*
 * Checks FormatTextList directive by directive through a table of templates, values and expected
 * texts, then checks that AppendFormat keeps and returns its output string and that a full
 * log-line template formats as a whole. The values are held as TFormatValue, so string cases view
 * the literals they were made from.
 */
#include "text/formatter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "text/time_value.h"

namespace qv {
namespace {

struct FormatCase {
  const char* tmpl;
  std::vector<TFormatValue> values;
  std::string expected;
};

class FormatTable : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTable, Formats) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(FormatTextList(c.tmpl, c.values), c.expected) << c.tmpl;
}

// Besides each directive, the cases show edge rules: widths never truncate ("%3i" of 12345), a
// sign moves ahead of the zero fill ("%05i" of -12), "*" takes the width from a value, a missing
// value prints nothing ("%p%p"), a text read as an integer is 0, unknown directives print nothing,
// and a trailing "%" stays.
INSTANTIATE_TEST_SUITE_P(
    Directives, FormatTable,
    ::testing::Values(
        FormatCase{"%P%P%P", {"a", "b", "c"}, "a,b,c"}, FormatCase{"%p.%p", {"a", "b"}, "a.b"},
        FormatCase{"%5p|", {"ab"}, "ab   |"}, FormatCase{"%1p", {"abc"}, "abc"},
        FormatCase{"%3i", {12345}, "12345"}, FormatCase{"%5i", {-12}, "  -12"},
        FormatCase{"%05i", {-12}, "-0012"}, FormatCase{"%05i", {12}, "00012"},
        FormatCase{"x%05I", {-12}, "x,-0012"}, FormatCase{"%m", {1500}, "1.500000"},
        FormatCase{"%.3m", {1500}, "1.500"}, FormatCase{"%.12m", {1500}, "1.5"},
        FormatCase{"%.12m", {2000}, "2.0"}, FormatCase{"%.0m", {2500}, "2"},
        FormatCase{"%.2r", {12.345}, "12.35"}, FormatCase{"%8.2x", {-1.5}, "   -1.50"},
        FormatCase{"%.10r", {100.0}, "100.0"}, FormatCase{"[%5r]", {std::nan("")}, "[]"},
        FormatCase{"%j", {86400}, "01/01/1985 00:00:00"}, FormatCase{"%d", {1}, "01/01/1985"},
        FormatCase{"%J", {EncodeTimeValue(2003, 12, 31, 23, 59, 5)}, "12/31/2003 23:59:05"},
        FormatCase{"x%t", {-5400}, "x-01:30:00"}, FormatCase{"%t", {90061}, "25:01:01"},
        FormatCase{"%\"", {"a,b"}, "\"a,b\""}, FormatCase{"%\"", {"a,\"b"}, "'a,\"b'"},
        FormatCase{"%\"", {"'ab"}, "\"'ab\""}, FormatCase{"%\"", {"\"ab"}, "'\"ab'"},
        FormatCase{"%\"", {"abc"}, "abc"}, FormatCase{"%\"", {""}, ""},
        FormatCase{"%B", {true}, "Yes"}, FormatCase{"%b", {false}, "No"},
        FormatCase{"x%N", {}, "x,\r\n"}, FormatCase{"%c%C", {'a', 'b'}, "a,b"},
        FormatCase{"%4f|", {"abcdef"}, "abcd|"}, FormatCase{"%4f|", {"ab"}, "ab  |"},
        FormatCase{"%% %z%p", {"a"}, "% a"},
        FormatCase{"a% b",
                   {},
                   "a\xa0"
                   "b"},
        FormatCase{"%*i", {5, 42}, "   42"}, FormatCase{"%p%p", {"only"}, "only"},
        FormatCase{"%i", {"text"}, "0"}, FormatCase{"%Z", {}, ""}, FormatCase{"x%Z", {}, "x,"},
        FormatCase{"50%", {}, "50%"},
        FormatCase{"Error 618: \"%p.%p\" for %j",
                   {"STN1", "WL", 86400},
                   "Error 618: \"STN1.WL\" for 01/01/1985 00:00:00"}));

TEST(Formatter, AppendFormatAppendsAndReturnsTheWhole) {
  std::string out = "x";
  // Because out already holds "x", the upper-case directive puts a comma first, giving "x,y".
  std::string& result = AppendFormat(out, "%P", "y");
  EXPECT_EQ(&result, &out);
  EXPECT_EQ(out, "x,y");
}

TEST(Formatter, LogLineTemplate) {
  const std::string station = "STN1";
  // The leading %j gets no comma since the output is still empty; each %P after it adds one, and a
  // std::string argument is viewed while the call runs.
  EXPECT_EQ(FormatText("%j%P.%p%P", EncodeTimeValue(2003, 1, 2, 4, 5, 6), station, "WL", "12.5"),
            "01/02/2003 04:05:06,STN1.WL,12.5");
}

}  // namespace
}  // namespace qv
