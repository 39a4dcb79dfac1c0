/*
 * Implements the directive scanner: a Scan object walks the template and the text together,
 * matching literals and dispatching each directive to a routine that consumes text and writes its
 * result through the next TScanTarget. The Store helpers convert a value to whatever type a target
 * holds, so a directive chooses the value and the target only how it is held. The date directives
 * re-enter the scanner through ScanAt with templates from CurrentDateTemplates and pass the parts
 * to the time-value encoders. The public functions convert between the caller's 1-based positions
 * and Scan's 0-based index, and the exactness checks reuse the %J and %D layouts to judge a date
 * without storing it.
 */
#include "text/scanner.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "text/date_templates.h"
#include "text/number_text.h"
#include "text/query_date.h"
#include "text/text_helpers.h"
#include "text/time_value.h"

namespace qv {
namespace {

// Words are tried in order as prefixes, so YES must come before Y or "YES" would stop after one
// letter; every true word is tried before any false word.
constexpr const char* kTrueWords[] = {"YES", "Y", "TRUE", "OK", "ON", "1"};
constexpr const char* kFalseWords[] = {"NO", "N", "FALSE", "BAD", "OFF", "0"};

bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Writes a directive's value into a target of whatever type the caller chose.
void StoreInteger(const TScanTarget* t, int64_t v) {
  // A missing target, as when directives outnumber targets, makes the store do nothing; the other
  // Store helpers do the same.
  if (!t) return;
  switch (t->kind()) {
    case TScanTarget::Kind::kInt32:
      *static_cast<int32_t*>(t->ptr()) = static_cast<int32_t>(v);
      break;
    case TScanTarget::Kind::kUInt16:
      *static_cast<uint16_t*>(t->ptr()) = static_cast<uint16_t>(v);
      break;
    case TScanTarget::Kind::kFloat:
      *static_cast<float*>(t->ptr()) = static_cast<float>(v);
      break;
    case TScanTarget::Kind::kDouble:
      *static_cast<double*>(t->ptr()) = static_cast<double>(v);
      break;
    case TScanTarget::Kind::kChar:
      *static_cast<char*>(t->ptr()) = static_cast<char>(v);
      break;
    case TScanTarget::Kind::kBool:
      *static_cast<bool*>(t->ptr()) = v != 0;
      break;
    // An integer value is never written into a string target.
    case TScanTarget::Kind::kString:
      break;
  }
}

// NaN gives 0 and out-of-range values saturate, so 3e9 gives 2147483647; within range the cast
// truncates toward zero, so -2.7 gives -2.
int32_t ClampToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

void StoreFloat(const TScanTarget* t, double v) {
  if (!t) return;
  switch (t->kind()) {
    case TScanTarget::Kind::kFloat:
      *static_cast<float*>(t->ptr()) = static_cast<float>(v);
      break;
    case TScanTarget::Kind::kDouble:
      *static_cast<double*>(t->ptr()) = v;
      break;
    case TScanTarget::Kind::kString:
      break;
    // Integer, char and bool targets get the clamped, truncated value, so a bool target receives
    // true for any value whose integer part is nonzero.
    default:
      StoreInteger(t, ClampToInt32(v));
  }
}

// The all-ones pattern that a failed "%E" leaves in its target.
void StoreAllOnes(const TScanTarget* t) {
  if (!t) return;
  // Only floating targets receive the pattern; a target of any other kind keeps its previous
  // value.
  if (t->kind() == TScanTarget::Kind::kFloat) {
    const uint32_t ones = 0xFFFFFFFFu;
    std::memcpy(t->ptr(), &ones, sizeof ones);
  } else if (t->kind() == TScanTarget::Kind::kDouble) {
    const uint64_t ones = ~uint64_t{0};
    std::memcpy(t->ptr(), &ones, sizeof ones);
  }
}

// A non-string target ignores text, so a text directive aimed at a number leaves that number
// unchanged.
void StoreText(const TScanTarget* t, std::string_view text) {
  if (t && t->kind() == TScanTarget::Kind::kString)
    static_cast<std::string*>(t->ptr())->assign(text);
}

// Reads a target as a count for a '*' width or precision; floating, bool and string targets count
// as 0, and a char is read as unsigned.
int64_t ReadInteger(const TScanTarget* t) {
  if (!t) return 0;
  switch (t->kind()) {
    case TScanTarget::Kind::kInt32:
      return *static_cast<int32_t*>(t->ptr());
    case TScanTarget::Kind::kUInt16:
      return *static_cast<uint16_t*>(t->ptr());
    case TScanTarget::Kind::kChar:
      return static_cast<unsigned char>(*static_cast<char*>(t->ptr()));
    default:
      return 0;
  }
}

// One run of the scanner over a text and a template.
class Scan {
 public:
  // pos_ is a 0-based index into text_ that ScanAtList has already clamped to at most the text's
  // size.
  Scan(std::string_view text, size_t pos, std::string_view tmpl,
       std::span<const TScanTarget> targets)
      : text_(text), pos_(pos), tmpl_(tmpl), targets_(targets) {}

  bool Run();
  size_t position() const { return pos_; }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  bool AtTerminator() const { return AtEnd() || text_[pos_] == '\r' || text_[pos_] == '\n'; }
  // True while the field that began at `start` is within the width.
  bool WithinWidth(size_t start) const { return width_ == 0 || pos_ - start < width_; }
  // Targets are handed out strictly in order and are shared between directives and '*' widths;
  // once they run out, every directive gets null and stores nothing.
  const TScanTarget* NextTarget() {
    return next_target_ < targets_.size() ? &targets_[next_target_++] : nullptr;
  }
  // The template character after the directive, or 0 when the template ends.
  bool HasStop() const { return tpos_ + 1 < tmpl_.size(); }
  char Stop() const { return HasStop() ? tmpl_[tpos_ + 1] : 0; }

  size_t ReadNumberSpec();
  bool Literal(char expected);
  bool Directive(char d);
  std::string_view ReadToComma();
  bool ScanText(std::string_view* value);
  bool ScanQuoted();
  bool ScanValueList();
  bool SkipTo();
  bool ScanBoolean();
  bool ScanInteger();
  bool ScanWord();
  bool ScanRealNumber(char d);
  bool ScanFloatE();
  bool SubScan(const std::string& tmpl, uint16_t (&parts)[6], int count);
  bool ScanDate();
  bool ScanDateTime();
  bool ScanSignedTime();

  std::string_view text_;
  size_t pos_;
  std::string_view tmpl_;
  size_t tpos_ = 0;
  std::span<const TScanTarget> targets_;
  size_t next_target_ = 0;
  // Set anew for each directive; 0 means no limit, otherwise a field may take at most this many
  // characters counted from its start.
  size_t width_ = 0;
  // Set by directives that use the template character after them as their stop, so that Run steps
  // past that character as well.
  bool takes_stop_ = false;
};

bool Scan::Run() {
  bool result = true;
  // Failures are recorded only while counting: %[ clears counting and %] restores it.
  bool counting = true;
  while (tpos_ < tmpl_.size()) {
    const char c = tmpl_[tpos_];
    bool ok;
    // Plain text, a lone '%' at the end of the template, and "%%" are all literals; "%%" matches
    // one '%' in the text and steps the template by two.
    if (c != '%' || tpos_ + 1 >= tmpl_.size() || tmpl_[tpos_ + 1] == '%') {
      ok = Literal(c);
      tpos_ += (c == '%' && tpos_ + 1 < tmpl_.size()) ? 2 : 1;
    } else {
      ++tpos_;
      // The width comes before an optional precision; either may be '*', which consumes a target
      // even though the precision is then discarded.
      width_ = ReadNumberSpec();
      if (tpos_ < tmpl_.size() && tmpl_[tpos_] == '.') {
        ++tpos_;
        ReadNumberSpec();  // a precision is accepted and ignored
      }
      if (tpos_ >= tmpl_.size()) break;  // "%5" at the end: nothing to do
      const char d = tmpl_[tpos_];
      takes_stop_ = false;
      // %[ and %] consume no text; d == ']' marks the closing one.
      if (d == '[' || d == ']') {
        counting = d == ']';
        ok = true;
      } else {
        ok = Directive(d);
      }
      if (IsUpperLetter(d)) {
        while (!AtTerminator() && text_[pos_] != ',') ++pos_;
        if (!AtEnd() && text_[pos_] == ',') ++pos_;
      }
      // A stop-taking directive has already consumed the stop in the text, so the template skips
      // it too; when no template character follows, the step is one.
      tpos_ += (takes_stop_ && HasStop()) ? 2 : 1;
    }
    if (!ok && counting) result = false;
  }
  return result;
}

// '*' takes its number from the next target, and a count of zero or less means no limit. Digits
// stop accumulating once the value reaches 1000000000, so a long digit run cannot overflow.
size_t Scan::ReadNumberSpec() {
  if (tpos_ < tmpl_.size() && tmpl_[tpos_] == '*') {
    ++tpos_;
    const int64_t v = ReadInteger(NextTarget());
    return v > 0 ? static_cast<size_t>(v) : 0;
  }
  size_t v = 0;
  while (tpos_ < tmpl_.size() && IsDigit(tmpl_[tpos_])) {
    if (v < 1000000000) v = v * 10 + static_cast<size_t>(tmpl_[tpos_] - '0');
    ++tpos_;
  }
  return v;
}

bool Scan::Literal(char expected) {
  // The comparison ignores case, so template 'X' matches text 'x'.
  if (!AtEnd() && UpperChar(text_[pos_]) == UpperChar(expected)) {
    ++pos_;
    return true;
  }
  // A mismatch still consumes one text character so later items stay in step with the text: "x%p"
  // over "yab" fails on 'y', and %p then reads "ab".
  if (!AtEnd()) ++pos_;
  return false;
}

bool Scan::Directive(char d) {
  switch (d) {
    case 'p':
    case 'P':
      // %p succeeds even when its field is empty.
      StoreText(NextTarget(), ReadToComma());
      return true;
    case 's':
    case 'S': {
      takes_stop_ = true;
      std::string_view value;
      const bool ok = ScanText(&value);
      StoreText(NextTarget(), value);
      return ok;
    }
    case '"':
      takes_stop_ = true;
      return ScanQuoted();
    case 'v':
    case 'V':
      takes_stop_ = true;
      return ScanValueList();
    case '?':
      takes_stop_ = true;
      return SkipTo();
    case '_':
      while (!AtEnd() && !(text_[pos_] >= '!' && text_[pos_] <= '~')) ++pos_;
      return true;
    case 'n':
    case 'N':
      // Only a CR LF pair matches; a lone LF fails and consumes nothing.
      if (pos_ + 1 < text_.size() && text_[pos_] == '\r' && text_[pos_ + 1] == '\n') {
        pos_ += 2;
        return true;
      }
      return false;
    case 'c':
    case 'C':
      // At the end of the text, %c stores 0 and still succeeds without moving.
      StoreInteger(NextTarget(), AtEnd() ? 0 : static_cast<unsigned char>(text_[pos_]));
      if (!AtEnd()) ++pos_;
      return true;
    case 'b':
    case 'B':
      return ScanBoolean();
    case 'i':
    case 'I':
    case 'l':
    case 'L':
      return ScanInteger();
    case 'w':
    case 'W':
      return ScanWord();
    case 'e':
    case 'E':
      return ScanFloatE();
    case 'r':
    case 'R':
    case 'x':
    case 'X':
    case 'm':
    case 'M':
      return ScanRealNumber(d);
    case 'd':
    case 'D':
      return ScanDate();
    case 'j':
    case 'J':
      return ScanDateTime();
    case 't':
    case 'T':
      return ScanSignedTime();
    case 'q':
    case 'Q': {
      const std::string_view field = ReadToComma();
      const TScanTarget* t = NextTarget();
      // The target's current value serves as the base for the query words, so the caller presets
      // it before scanning; the result then overwrites it.
      StoreInteger(t, QueryDate(field, static_cast<TimeValue>(ReadInteger(t))));
      return true;
    }
    default:
      // An unknown letter consumes nothing here and fails; if it is upper-case, Run still skips to
      // the next comma.
      return false;
  }
}

std::string_view Scan::ReadToComma() {
  const size_t start = pos_;
  while (!AtTerminator() && text_[pos_] != ',' && WithinWidth(start)) ++pos_;
  return text_.substr(start, pos_ - start);
}

// "%s": up to the stop character or the end of the data (carriage return and
// line feed do not stop it), then one more character.
bool Scan::ScanText(std::string_view* value) {
  const size_t start = pos_;
  const bool has_stop = HasStop();
  const char stop = Stop();
  while (!AtEnd() && !(has_stop && text_[pos_] == stop) && WithinWidth(start)) ++pos_;
  *value = text_.substr(start, pos_ - start);
  // Steps over one more character whenever there is a stop and text remains: the stop itself, or
  // the next character if the width ended the field first.
  if (has_stop && !AtEnd()) ++pos_;
  return true;
}

bool Scan::ScanQuoted() {
  const size_t start = pos_;
  const bool has_stop = HasStop();
  const char stop = Stop();
  auto at_stop = [&] { return has_stop && text_[pos_] == stop; };
  std::string_view value;
  // A leading single or double quote delimits the value, and anything after the closing quote up
  // to the stop is skipped, so 'x, y' tail gives "x, y".
  if (!AtEnd() && (text_[pos_] == '"' || text_[pos_] == '\'')) {
    const char quote = text_[pos_++];
    const size_t value_start = pos_;
    while (!AtTerminator() && text_[pos_] != quote && WithinWidth(start)) ++pos_;
    value = text_.substr(value_start, pos_ - value_start);
    while (!AtTerminator() && !at_stop() && WithinWidth(start)) ++pos_;
  } else {
    while (!AtTerminator() && !at_stop() && WithinWidth(start)) ++pos_;
    value = text_.substr(start, pos_ - start);
  }
  // Consumes the stop, or any other printable character where the width ended the field, but never
  // a CR or LF.
  if (!AtEnd() && static_cast<unsigned char>(text_[pos_]) >= 32) ++pos_;
  StoreText(NextTarget(), value);
  return true;
}

bool Scan::ScanValueList() {
  const size_t start = pos_;
  // The stop character acts as a quote: commas between a pair of them do not end the field, and
  // the quotes stay in the value, so a"b,c"d,e gives a"b,c"d.
  const bool has_quote = HasStop();
  const char quote = Stop();
  bool quoted = false;
  while (!AtTerminator() && WithinWidth(start)) {
    const char c = text_[pos_];
    if (has_quote && c == quote) {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      break;
    }
    ++pos_;
  }
  // The comma that ends the field is left for Run, which skips it for %V but not for %v.
  StoreText(NextTarget(), text_.substr(start, pos_ - start));
  return true;
}

bool Scan::SkipTo() {
  const size_t start = pos_;
  const bool has_stop = HasStop();
  const char stop = Stop();
  while (!AtEnd() && !(has_stop && text_[pos_] == stop) && WithinWidth(start)) ++pos_;
  // With no stop, %? skips to the end of the text or the width and succeeds.
  if (!has_stop) return true;
  // Fails when the text ends before the stop; whichever character the loop stopped on is consumed
  // either way.
  const bool found = !AtEnd() && text_[pos_] == stop;
  if (!AtEnd()) ++pos_;
  return found;
}

bool Scan::ScanBoolean() {
  const TScanTarget* t = NextTarget();
  auto starts_with = [&](const char* word) {
    const size_t n = std::strlen(word);
    // pos_ never exceeds the text's size, so this subtraction cannot wrap.
    if (text_.size() - pos_ < n) return false;
    for (size_t i = 0; i < n; ++i) {
      if (UpperChar(text_[pos_ + i]) != word[i]) return false;
    }
    // Only the word's letters are consumed, so "NONE" matches NO and leaves "NE".
    pos_ += n;
    return true;
  };
  for (const char* word : kTrueWords) {
    if (!AtEnd() && starts_with(word)) {
      StoreInteger(t, 1);
      return true;
    }
  }
  for (const char* word : kFalseWords) {
    if (!AtEnd() && starts_with(word)) {
      StoreInteger(t, 0);
      return true;
    }
  }
  // When no word matches, %b stores false, consumes nothing and fails.
  StoreInteger(t, 0);
  return false;
}

bool Scan::ScanInteger() {
  const size_t start = pos_;
  bool negative = false;
  // The sign counts toward the width.
  if (!AtEnd() && (text_[pos_] == '+' || text_[pos_] == '-') && WithinWidth(start)) {
    negative = text_[pos_] == '-';
    ++pos_;
  }
  int64_t value = 0;
  bool digits = false;
  bool overflow = false;
  while (!AtEnd() && IsDigit(text_[pos_]) && WithinWidth(start)) {
    value = value * 10 + (text_[pos_] - '0');
    // The magnitude is capped at 2147483648, so -2147483648 can still be formed while any larger
    // digit run is flagged as overflow.
    if (value > int64_t{2147483648}) {
      overflow = true;
      value = int64_t{2147483648};
    }
    digits = true;
    ++pos_;
  }
  if (negative) value = -value;
  // A positive 2147483648 fails this range check, and every failure stores 0 rather than a partial
  // value.
  const bool ok = digits && !overflow && value <= std::numeric_limits<int32_t>::max();
  StoreInteger(NextTarget(), ok ? value : 0);
  return ok;
}

bool Scan::ScanWord() {
  const size_t start = pos_;
  uint32_t low16 = 0;
  bool digits = false;
  bool too_large = false;
  uint64_t value = 0;
  while (!AtEnd() && IsDigit(text_[pos_]) && WithinWidth(start)) {
    const unsigned digit = static_cast<unsigned>(text_[pos_] - '0');
    // low16 keeps the value modulo 65536 for storage even when the value is too large: 70000
    // stores 4464 and fails.
    low16 = (low16 * 10 + digit) & 0xFFFF;
    value = value * 10 + digit;
    if (value > 65535) {
      too_large = true;
      // Capping the value keeps a long digit run from overflowing.
      value = 65536;
    }
    digits = true;
    ++pos_;
  }
  // No sign is accepted, so "-1" has no digits, stores 0 and fails.
  StoreInteger(NextTarget(), digits ? low16 : 0);
  return digits && !too_large;
}

bool Scan::ScanFloatE() {
  // The whole comma-delimited field goes to ParseNumberText, which decides what it accepts; the
  // tests show that a leading space is allowed.
  const std::string_view field = ReadToComma();
  const TScanTarget* t = NextTarget();
  float value = 0;
  if (!ParseNumberText(field, value)) {
    // A failure marks the target with an all-ones bit pattern instead of a number.
    StoreAllOnes(t);
    return false;
  }
  StoreFloat(t, value);
  return true;
}

bool Scan::ScanRealNumber(char d) {
  const size_t start = pos_;
  auto take_if = [&](auto pred) {
    if (!AtEnd() && WithinWidth(start) && pred(text_[pos_])) {
      ++pos_;
      return true;
    }
    return false;
  };
  auto is_sign = [](char c) { return c == '+' || c == '-'; };
  // The greedy grammar is a sign, digits, an optional fraction, and an optional exponent with its
  // own sign, each character only within the width. The gathered text is then parsed, so "1e" is
  // taken whole and fails to parse.
  take_if(is_sign);
  while (take_if(IsDigit)) {
  }
  if (take_if([](char c) { return c == '.'; })) {
    while (take_if(IsDigit)) {
    }
  }
  if (take_if([](char c) { return c == 'e' || c == 'E'; })) {
    take_if(is_sign);
    while (take_if(IsDigit)) {
    }
  }
  const std::string_view number = text_.substr(start, pos_ - start);
  const TScanTarget* t = NextTarget();
  const char kind = UpperChar(d);
  // X parses in double precision; R and M parse as float.
  if (kind == 'X') {
    double v = 0;
    const bool ok = ParseNumberText(number, v);
    StoreFloat(t, ok ? v : 0);
    return ok;
  }
  float v = 0;
  const bool ok = ParseNumberText(number, v);
  if (kind == 'R') {
    StoreFloat(t, ok ? v : 0);
    return ok;
  }
  // Thousandths: the float times 1000, rounded to a float, truncated.
  const float product = static_cast<float>(static_cast<double>(v) * 1000.0);
  // An out-of-range product fails but still stores the saturated value.
  const bool fits = product < 2147483648.0f && product > -2147483649.0f;
  StoreInteger(t, ok ? ClampToInt32(product) : 0);
  return ok && fits;
}

// Runs `tmpl` (one of the date templates) from the current position into up
// to six 16-bit parts; parts it does not reach stay 0.
bool Scan::SubScan(const std::string& tmpl, uint16_t (&parts)[6], int count) {
  // ScanAt takes a 1-based position; the end of the sub-scan is converted back, so the outer scan
  // continues after the date.
  int position = static_cast<int>(pos_) + 1;
  bool ok;
  if (count == 3) {
    ok = ScanAt(text_, position, tmpl, parts[0], parts[1], parts[2]);
  } else {
    ok = ScanAt(text_, position, tmpl, parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
  }
  pos_ = static_cast<size_t>(position - 1);
  return ok;
}

bool Scan::ScanDate() {
  uint16_t p[6] = {};
  // Parts 0 to 2 go to the encoder as month, day and year, matching the written order 12/31/2003.
  const bool ok = SubScan(CurrentDateTemplates().ScanDate, p, 3);
  // A date past the last day number fails rather than wrap to an early one.
  DayNumber day = 0;
  const bool fits = TryEncodeDayNumber(p[2], p[0], p[1], day);
  // The day is stored even when the sub-scan failed or the date does not fit, so a partial date
  // still writes what was read.
  StoreInteger(NextTarget(), day);
  return ok && fits;
}

bool Scan::ScanDateTime() {
  uint16_t p[6] = {};
  const bool ok = SubScan(CurrentDateTemplates().ScanDateTime, p, 6);
  // An instant past the largest time value fails (and gives 0) rather than
  // wrap to a time decades away.
  TimeValue value = 0;
  const bool fits = TryEncodeTimeValue(p[2], p[0], p[1], p[3], p[4], p[5], value);
  StoreInteger(NextTarget(), value);
  return ok && fits;
}

bool Scan::ScanSignedTime() {
  bool negative = false;
  // The sign comes before the time template, and the resulting seconds are not range-checked:
  // 25:00:00 gives 90000.
  if (!AtEnd() && (text_[pos_] == '-' || text_[pos_] == '+')) {
    negative = text_[pos_] == '-';
    ++pos_;
  }
  uint16_t p[6] = {};
  const bool ok = SubScan(CurrentDateTemplates().ScanTime, p, 3);
  const int32_t seconds = SecondsOfDay(p[0], p[1], p[2]);
  StoreInteger(NextTarget(), negative ? -seconds : seconds);
  // Only the sub-scan's result is returned, so "1:30" stores 5400 yet fails for lacking seconds.
  return ok;
}

}  // namespace

bool ScanAtList(std::string_view text, int& position, std::string_view tmpl,
                std::span<const TScanTarget> targets) {
  // Converts the 1-based position to a 0-based index: positions below 1 start at the first
  // character, and positions past the end start at the end, where every field reads empty.
  size_t start = position < 1 ? 0 : static_cast<size_t>(position - 1);
  if (start > text.size()) start = text.size();
  Scan scan(text, start, tmpl, targets);
  const bool ok = scan.Run();
  // The end is converted back to 1-based and clamped to int range, so scanning "xy" from position
  // 99 returns 3.
  const size_t end = scan.position() + 1;
  position = end > static_cast<size_t>(std::numeric_limits<int>::max())
                 ? std::numeric_limits<int>::max()
                 : static_cast<int>(end);
  return ok;
}

bool ScanTextList(std::string_view text, std::string_view tmpl,
                  std::span<const TScanTarget> targets) {
  int position = 1;
  return ScanAtList(text, position, tmpl, targets);
}

namespace {

// The six numbers of the "%J" layout at `position`, in written order.
bool ScanDateTimeParts(std::string_view text, int position, uint16_t (&p)[6]) {
  return ScanAt(text, position, CurrentDateTemplates().ScanDateTime, p[0], p[1], p[2], p[3], p[4],
                p[5]);
}

// Whether month/day/year is a date of the calendar as written.
bool CalendarExact(int year, int month, int day) {
  if (month < 1 || month > 12 || day < 1) return false;
  int y = 0, m = 0, d = 0;
  // The date is round-tripped through its day count: an impossible date such as 2/29/2003
  // normalises to another date and fails the comparison.
  CivilFromDays(DaysFromCivil(year, month, day), y, m, d);
  return y == year && m == month && d == day;
}

}  // namespace

bool DateTimeBeyondRange(std::string_view text, int position) {
  uint16_t p[6] = {};
  // Text without the %J layout is never beyond range; only a date that scans but fails to encode
  // counts.
  if (!ScanDateTimeParts(text, position, p)) return false;
  TimeValue value = 0;
  return !TryEncodeTimeValue(p[2], p[0], p[1], p[3], p[4], p[5], value);
}

bool DateTimeExact(std::string_view text, int position) {
  uint16_t p[6] = {};
  if (!ScanDateTimeParts(text, position, p)) return false;
  TimeValue value = 0;
  // Each field is checked as written, because %J itself would carry month 13 or minute 60 into the
  // next field.
  return CalendarExact(p[2], p[0], p[1]) && p[3] < 24 && p[4] < 60 && p[5] < 60 &&
         TryEncodeTimeValue(p[2], p[0], p[1], p[3], p[4], p[5], value);
}

bool DateExact(std::string_view text, int position) {
  uint16_t p[3] = {};
  if (!ScanAt(text, position, CurrentDateTemplates().ScanDate, p[0], p[1], p[2])) return false;
  DayNumber day = 0;
  // Both the calendar check and the day-number range must pass, so 12/00/2003 and 12/32/2003 are
  // rejected.
  return CalendarExact(p[2], p[0], p[1]) && TryEncodeDayNumber(p[2], p[0], p[1], day);
}

}  // namespace qv
