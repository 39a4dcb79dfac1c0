/*
 * Exercises the directive scanner through ScanAt and ScanText. A parameterised table runs text
 * directives into three string targets and checks the strings, the result and the 1-based end
 * position. Further tests cover numeric, boolean, floating, date and time directives, the range
 * limits of dates, the exactness checks, and edge cases of widths, start positions and template
 * ends. Targets preset to marker values show which directives wrote and what a failed directive
 * leaves behind.
 */
#include "text/scanner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "text/time_value.h"

namespace qv {
namespace {

// One scan of a template over a text into three string targets, the
// targets' expected texts, the result and the end position.
struct TextCase {
  const char* tmpl;
  const char* text;
  const char* a;
  const char* b;
  const char* c;
  bool result;
  // The 1-based position after the scan, one past the last character consumed.
  int end;
};

class ScanTextTable : public ::testing::TestWithParam<TextCase> {};

TEST_P(ScanTextTable, Scans) {
  const TextCase& tc = GetParam();
  // "?" marks a target that no directive wrote.
  std::string a = "?", b = "?", c = "?";
  int position = 1;
  EXPECT_EQ(ScanAt(tc.text, position, tc.tmpl, a, b, c), tc.result);
  EXPECT_EQ(a, tc.a);
  EXPECT_EQ(b, tc.b);
  EXPECT_EQ(c, tc.c);
  EXPECT_EQ(position, tc.end);
}

// In "%p.%p" over "a.b", the lower-case %p reads "a.b" whole, so the literal '.' finds nothing and
// fails. "%3p%p" splits at the width, "%?.%p" over "nodot" fails after skipping everything, "%z"
// is unknown and fails without consuming, and an empty template succeeds at position 1.
INSTANTIATE_TEST_SUITE_P(
    Directives, ScanTextTable,
    ::testing::Values(TextCase{"%s.%P%P", "STN1.WL,12.5", "STN1", "WL", "12.5", true, 13},
                      TextCase{"%P%P%P", "a,,b", "a", "", "b", true, 5},
                      TextCase{"%P%P%P", "a,b", "a", "b", "", true, 4},
                      TextCase{"%s.%p", "a.b", "a", "b", "?", true, 4},
                      TextCase{"%p.%p", "a.b", "a.b", "", "?", false, 4},
                      // Fields never run across a carriage return or a line feed.
                      TextCase{"%P%P", "a\r\nb", "a", "", "?", true, 2},
                      // %s reads across line ends; as the last item it reads to the end.
                      TextCase{"%s", "a\r\nb,c", "a\r\nb,c", "?", "?", true, 7},
                      TextCase{"%s|%s", "ab", "ab", "", "?", true, 3},
                      TextCase{"%3p%p", "abcdef", "abc", "def", "?", true, 7},
                      TextCase{"%\",%p", "\"A B\",next", "A B", "next", "?", true, 11},
                      TextCase{"%\",%p", "A B,next", "A B", "next", "?", true, 9},
                      TextCase{"%\",%p", "'x, y' tail,next", "x, y", "next", "?", true, 17},
                      TextCase{"%V\"%P", "a\"b,c\"d,e", "a\"b,c\"d", "e", "?", true, 10},
                      TextCase{"%?.%p", "skip.me", "me", "?", "?", true, 8},
                      TextCase{"%?.%p", "nodot", "", "?", "?", false, 6},
                      TextCase{"%_%p",
                               " \t\x7f"
                               "x",
                               "x", "?", "?", true, 5},
                      TextCase{"%p%n%p", "a\r\nb", "a", "b", "?", true, 5},
                      TextCase{"%p%n%p", "a\nb", "a", "", "?", false, 2},
                      // A literal mismatch fails, moves on by one and scanning goes on.
                      TextCase{"x%p", "yab", "ab", "?", "?", false, 4},
                      TextCase{"X%p", "xab", "ab", "?", "?", true, 4},
                      TextCase{"%[x%]%p", "yab", "ab", "?", "?", true, 4},
                      TextCase{"a%%b%p", "a%bc", "c", "?", "?", true, 5},
                      TextCase{"%z%p", "abc", "abc", "?", "?", false, 4},
                      TextCase{"", "abc", "?", "?", "?", true, 1},
                      TextCase{"%p", "", "", "?", "?", true, 1}));

TEST(Scanner, NumbersTable) {
  struct Case {
    const char* tmpl;
    const char* text;
    int32_t expected;
    bool result;
  };
  // The int32 limits are exact: 2147483647 and -2147483648 scan, while 2147483648 fails and gives
  // 0. %M scales to thousandths, so 1e3 gives 1000000, and %T takes a sign before the time and
  // does not range-check hours.
  const Case cases[] = {
      {"%I", "123", 123, true},
      {"%I", "-45,x", -45, true},
      {"%I", "+7", 7, true},
      {"%I", "", 0, false},
      {"%I", "-", 0, false},
      {"%I", "2147483647", 2147483647, true},
      {"%I", "2147483648", 0, false},
      {"%I", "-2147483648", -2147483648, true},
      {"%2i", "1234", 12, true},
      {"%M", "1.234", 1234, true},
      {"%M", "-0.0005", 0, true},
      {"%M", "abc", 0, false},
      {"%M", "1e3", 1000000, true},
      {"%M", "1e", 0, false},
      {"%T", "-01:30:00", -5400, true},
      {"%T", "1:30", 5400, false},
      {"%T", "25:00:00", 90000, true},
      {"%T", "+00:00:07", 7, true},
  };
  for (const Case& c : cases) {
    // Starting at -99 shows that every case, even a failing one, overwrites the target.
    int32_t v = -99;
    EXPECT_EQ(ScanText(c.text, c.tmpl, v), c.result) << c.tmpl << " " << c.text;
    EXPECT_EQ(v, c.expected) << c.tmpl << " " << c.text;
  }
}

TEST(Scanner, WordDirective) {
  uint16_t w = 1;
  EXPECT_TRUE(ScanText("65535", "%W", w));
  EXPECT_EQ(w, 65535);
  EXPECT_FALSE(ScanText("70000", "%W", w));
  // The low 16 bits of 70000 are stored although the directive fails.
  EXPECT_EQ(w, 70000 & 0xFFFF);
  EXPECT_FALSE(ScanText("-1", "%w", w));
}

TEST(Scanner, BooleanWords) {
  struct Case {
    const char* text;
    bool value;
    bool result;
    int end;
  };
  // "NONE" matches the prefix NO and stops at position 3; text that matches no word consumes
  // nothing.
  const Case cases[] = {{"on", true, true, 3},   {"Ok", true, true, 3},
                        {"1", true, true, 2},    {"yes", true, true, 4},
                        {"off", false, true, 4}, {"bad", false, true, 4},
                        {"0", false, true, 2},   {"maybe", false, false, 1},
                        {"", false, false, 1},   {"NONE", false, true, 3}};
  for (const Case& c : cases) {
    // b starts opposite to the expected value, so each case proves that a write happened.
    bool b = !c.value;
    int position = 1;
    EXPECT_EQ(ScanAt(c.text, position, "%b", b), c.result) << c.text;
    EXPECT_EQ(b, c.value) << c.text;
    EXPECT_EQ(position, c.end) << c.text;
  }
}

TEST(Scanner, FloatDirectives) {
  float r = 0;
  double x = 0;
  EXPECT_TRUE(ScanText("12.5,-3.25e2", "%R%X", r, x));
  EXPECT_FLOAT_EQ(r, 12.5f);
  EXPECT_DOUBLE_EQ(x, -325.0);

  float e = 0;
  EXPECT_TRUE(ScanText(" 7.5", "%E", e));
  EXPECT_FLOAT_EQ(e, 7.5f);
  EXPECT_FALSE(ScanText("abc", "%E", e));
  // The failed %E leaves every bit of the float set.
  uint32_t bits = 0;
  std::memcpy(&bits, &e, sizeof bits);
  EXPECT_EQ(bits, 0xFFFFFFFFu);
  EXPECT_FALSE(ScanText("nan", "%E", e));
}

TEST(Scanner, DatesAndTimes) {
  int32_t t = 0;
  EXPECT_TRUE(ScanText("01/02/2003 04:05:06", "%J", t));
  EXPECT_EQ(t, EncodeTimeValue(2003, 1, 2, 4, 5, 6));
  EXPECT_TRUE(ScanText("01/02/1970 00:00:00", "%J", t));
  EXPECT_EQ(t, 0);
  uint16_t d = 0;
  EXPECT_TRUE(ScanText("12/31/2003", "%D", d));
  EXPECT_EQ(d, EncodeDayNumber(2003, 12, 31));
  // A failed sub-scan still gives the parts that were read.
  EXPECT_FALSE(ScanText("01/02/2003 04", "%J", t));
  EXPECT_EQ(t, EncodeTimeValue(2003, 1, 2, 4, 0, 0));
}

// An instant the time value cannot hold does not scan, and gives no time
// rather than one decades away.
TEST(Scanner, DatesBeyondTheTimeValueDoNotScan) {
  int32_t t = -1;
  // The largest time value scans exactly, while one second later fails and stores 0.
  EXPECT_TRUE(ScanText("01/18/2053 03:14:07", "%J", t));
  EXPECT_EQ(t, 2147483647);
  for (const char* text : {"01/18/2053 03:14:08", "01/01/2060 00:00:00", "01/01/2170 00:00:00",
                           "12/31/9999 23:59:59"}) {
    t = -1;
    EXPECT_FALSE(ScanText(text, "%J", t)) << text;
    EXPECT_EQ(t, 0) << text;
  }
  uint16_t d = 1;
  // 65535 is the largest value a 16-bit day target holds; the next day fails and stores 0.
  EXPECT_TRUE(ScanText("06/05/2164", "%D", d));
  EXPECT_EQ(d, 65535);
  EXPECT_FALSE(ScanText("06/06/2164", "%D", d));
  EXPECT_EQ(d, 0);
  // The scan goes on after the field, as with any other failed field.
  int position = 1;
  std::string station;
  // The failed %J still steps over its comma, so %s reads the station up to the '.' stop.
  EXPECT_FALSE(ScanAt("01/01/2060 00:00:00,STN1.WL,1", position, "%J%s.", t, station));
  EXPECT_EQ(station, "STN1");
  // Only a well-formed date past the range counts as beyond it.
  EXPECT_TRUE(DateTimeBeyondRange("01/01/2060 00:00:00,STN1.WL,1", 1));
  // Position 3 starts the date after "x,".
  EXPECT_TRUE(DateTimeBeyondRange("x,01/01/2170 00:00:00", 3));
  EXPECT_FALSE(DateTimeBeyondRange("01/01/2050 00:00:00,STN1.WL,1", 1));
  EXPECT_FALSE(DateTimeBeyondRange("yesterday,STN1.WL,1", 1));
  // A date cut short lacks the full layout, so it is not beyond the range.
  EXPECT_FALSE(DateTimeBeyondRange("01/01/2060 00", 1));
}

// "%J" carries a field past its range into the next; an exact time is one
// it reads as written.
TEST(Scanner, ExactDatesAndTimesAreThoseOfTheCalendarAsWritten) {
  // Month 13, February 30, hour 24 and minute or second 60 would be carried over by %J, so none of
  // them is exact; a date without a time lacks the layout.
  const std::pair<const char*, bool> times[] = {
      {"12/31/2003 23:59:59,1", true}, {"2/29/2004 0:0:0", true},
      {"13/01/2004 00:00:00", false},  {"02/30/2004 00:00:00", false},
      {"2/29/2003 00:00:00", false},   {"00/10/2004 00:00:00", false},
      {"12/31/2003 24:00:00", false},  {"12/31/2003 23:60:00", false},
      {"12/31/2003 23:59:60", false},  {"01/01/2060 00:00:00", false},
      {"12/31/2003", false},           {"soon", false},
  };
  for (const auto& [text, exact] : times) EXPECT_EQ(DateTimeExact(text, 1), exact) << text;
  EXPECT_TRUE(DateTimeExact("x,12/31/2003 00:00:00", 3));
  const std::pair<const char*, bool> dates[] = {
      {"12/31/2003,00:00:00", true}, {"2/29/2004", true},   {"31/12/2003", false},
      {"12/32/2003", false},         {"12/00/2003", false}, {"TODAY", false},
  };
  for (const auto& [text, exact] : dates) EXPECT_EQ(DateExact(text, 1), exact) << text;
}

TEST(Scanner, ReadingWithTimeTagAndTriples) {
  int32_t time_tag = 0;
  std::string station, sensor, value;
  int position = 1;
  const std::string text = "01/02/2003 04:05:06,STN1.WL,12.5,STN1.TA,-3";
  // The list directive moves over the comma after the time tag.
  EXPECT_TRUE(ScanAt(text, position, "%J", time_tag));
  // The date fills characters 1 to 19 and the comma is character 20, so the next field starts at
  // 21.
  EXPECT_EQ(position, 21);
  EXPECT_EQ(time_tag, EncodeTimeValue(2003, 1, 2, 4, 5, 6));
  EXPECT_TRUE(ScanAt(text, position, "%s.%P%P", station, sensor, value));
  EXPECT_EQ(station + "|" + sensor + "|" + value, "STN1|WL|12.5");
  EXPECT_TRUE(ScanAt(text, position, "%s.%P%P", station, sensor, value));
  EXPECT_EQ(station + "|" + sensor + "|" + value, "STN1|TA|-3");
  // After the last field the position is one past the end of the text.
  EXPECT_EQ(position, static_cast<int>(text.size()) + 1);
}

TEST(Scanner, EmptyDataFieldBehaviour) {
  int32_t i = 5;
  std::string p = "?";
  EXPECT_FALSE(ScanText("", "%I", i));
  EXPECT_TRUE(ScanText("", "%P", p));
  EXPECT_EQ(p, "");
  char c = 'x';
  int position = 1;
  EXPECT_TRUE(ScanAt("", position, "%c", c));
  EXPECT_EQ(c, '\0');
  EXPECT_EQ(position, 1);
}

TEST(Scanner, StarWidthTakesATarget) {
  int32_t width = 2;
  std::string a, b;
  // The '*' consumes the first target as the width, 2, so the first %p reads "ab" and the next
  // reads the rest.
  EXPECT_TRUE(ScanText("abcd", "%*p%p", width, a, b));
  EXPECT_EQ(a, "ab");
  EXPECT_EQ(b, "cd");
}

TEST(Scanner, PositionBelowOneAndBeyondTheEnd) {
  std::string a;
  int position = -5;
  EXPECT_TRUE(ScanAt("xy", position, "%p", a));
  EXPECT_EQ(a, "xy");
  // A start past the end reads empty and reports the position just past the text.
  position = 99;
  EXPECT_TRUE(ScanAt("xy", position, "%p", a));
  EXPECT_EQ(a, "");
  EXPECT_EQ(position, 3);
}

TEST(Scanner, LongTextsAreScannedWhole) {
  const std::string text = std::string(70000, 'a') + ",b";
  std::string a, b;
  int position = 1;
  EXPECT_TRUE(ScanAt(text, position, "%P%P", a, b));
  EXPECT_EQ(a.size(), 70000u);
  EXPECT_EQ(b, "b");
  // The 70000 characters, the comma and 'b' make 70002, so the end position is 70003.
  EXPECT_EQ(position, 70003);
}

TEST(Scanner, TemplateEndsAfterStopDirective) {
  std::string a;
  // With no character after %" there is no stop, so the field runs to the end, commas included.
  EXPECT_TRUE(ScanText("a,b", "%\"", a));
  EXPECT_EQ(a, "a,b");
  EXPECT_TRUE(ScanText("x", "%?", a));
  int position = 1;
  // A '%' that ends the template is a literal and matches the '%' in the text.
  EXPECT_TRUE(ScanAt("ab%", position, "ab%", a));
  EXPECT_EQ(position, 4);
}

}  // namespace
}  // namespace qv
