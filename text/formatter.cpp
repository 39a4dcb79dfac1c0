/*
 * Formats a template of "%" directives into a string: a Format object walks the template once,
 * copying plain characters, and for each directive reads a zero flag, a width and a precision
 * before Directive appends the text of one value. Values are taken strictly left to right through
 * NextValue; once they run out a default kNone value stands in, so later fields print as empty
 * text, 0, "No" or nothing. Run sets width_, precision_ and trim_ anew for each directive, and Pad
 * and AppendFixed read them. Dates and times use the separators of the current date templates.
 */
#include "text/formatter.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "text/date_templates.h"
#include "text/fixed_text.h"
#include "text/time_value.h"

namespace qv {

int64_t TFormatValue::AsInteger() const {
  switch (kind_) {
    case Kind::kInteger:
    case Kind::kBool:
    case Kind::kChar:
      return int_;
    case Kind::kFloat:
      // Converting a double outside the int64_t range is undefined behavior, so NaN and magnitudes
      // from 9.2e18, just under 2^63, give 0; others truncate, -2.7 giving -2.
      if (std::isnan(float_) || std::fabs(float_) >= 9.2e18) return 0;
      return static_cast<int64_t>(float_);
    default:
      return 0;
  }
}

// Booleans and characters count as not a number here, so "%r" of true prints nothing, since
// AppendFixed drops NaN.
double TFormatValue::AsFloat() const {
  switch (kind_) {
    case Kind::kFloat:
      return float_;
    case Kind::kInteger:
      return static_cast<double>(int_);
    default:
      return std::nan("");
  }
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Appends a non-negative number with leading zeros to at least `digits`
// characters: what "%02w" and "%04w" print, without running a template.
void AppendZeroPadded(std::string& out, uint64_t value, size_t digits) {
  // 24 bytes hold the 20 digits of any uint64_t.
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  const size_t length = static_cast<size_t>(end - buffer);
  // Zeros are only added, never digits cut: 7 with 2 digits is "07", 12345 with 4 digits stays
  // "12345".
  if (length < digits) out.append(digits - length, '0');
  out.append(buffer, length);
}

// The print date template (%02w/%02w/%04w) filled with a date.
void AppendDate(std::string& out, const TDateTemplates& dates, int year, int month, int day) {
  AppendZeroPadded(out, static_cast<uint64_t>(month), 2);
  out += dates.DateSeparator;
  AppendZeroPadded(out, static_cast<uint64_t>(day), 2);
  out += dates.DateSeparator;
  AppendZeroPadded(out, static_cast<uint64_t>(year), 4);
}

// The print time template (%02w:%02w:%02w) filled with a clock time.
void AppendTime(std::string& out, const TDateTemplates& dates, uint64_t hour, uint64_t minute,
                uint64_t second) {
  AppendZeroPadded(out, hour, 2);
  out += dates.TimeSeparator;
  AppendZeroPadded(out, minute, 2);
  out += dates.TimeSeparator;
  AppendZeroPadded(out, second, 2);
}

// Large enough for any double in fixed notation with 9 decimals.
constexpr size_t kNumberBuffer = 400;

// One formatting pass over one template; it holds a reference to the output and a view of the
// values, so it must not outlive either.
class Format {
 public:
  Format(std::string& out, std::span<const TFormatValue> values) : out_(out), values_(values) {}

  void Run(std::string_view tmpl);

 private:
  // The static kNone is returned without advancing next_, so every directive after the last value
  // sees the same empty value.
  const TFormatValue& NextValue() {
    static const TFormatValue kNone;
    return next_ < values_.size() ? values_[next_++] : kNone;
  }
  int ReadNumberSpec(std::string_view tmpl, size_t& i, int otherwise);
  void Directive(char d);
  void Pad(std::string_view text, bool right_align);
  void AppendFixed(double value, int precision);
  void AppendQuoted(std::string_view s);
  void ApplyZeroFill(size_t fill_start);

  std::string& out_;
  std::span<const TFormatValue> values_;
  // Index of the next value to consume; it only grows.
  size_t next_ = 0;
  // Field width; 0 means no padding.
  int width_ = 0;
  int precision_ = 6;
  bool trim_ = false;
};

void Format::Run(std::string_view tmpl) {
  for (size_t i = 0; i < tmpl.size(); ++i) {
    const char c = tmpl[i];
    if (c != '%' || i + 1 >= tmpl.size()) {
      out_ += c;  // a lone "%" at the end stands for itself
      continue;
    }
    if (tmpl[i + 1] == '%') {
      out_ += '%';
      ++i;
      continue;
    }
    ++i;
    // The zero flag is seen before the width is read, so in "%05i" the same "05" sets zero fill
    // and width 5.
    const bool zero_fill = tmpl[i] == '0';
    width_ = ReadNumberSpec(tmpl, i, 0);
    // Reset for each directive so an earlier ".3" does not carry over.
    precision_ = 6;
    if (i < tmpl.size() && tmpl[i] == '.') {
      ++i;
      precision_ = ReadNumberSpec(tmpl, i, 0);
    }
    // A precision of 10 or more means up to 9 decimals with trailing zeros trimmed: "%.12m" of
    // 1500 writes "1.500000000" and prints "1.5".
    trim_ = precision_ >= 10;
    if (trim_) precision_ = 9;
    if (i >= tmpl.size()) break;  // "%5" at the end: nothing to print
    const char d = tmpl[i];
    // The test is on the whole output, including text that was there before AppendFormat, and it
    // applies to unknown letters too: "x%Z" gives "x,".
    if (d >= 'A' && d <= 'Z' && !out_.empty()) out_ += ',';
    // The fill starts after the separating comma, so a sign still moves.
    const size_t fill_start = out_.size();
    Directive(d);
    // Only the field's own characters are filled; a comma added above lies before fill_start.
    if (zero_fill) ApplyZeroFill(fill_start);
  }
}

// "*" takes the number from the next value, clamped to 0..65535; digits stop growing once the
// value reaches 65535 and the result is clamped there. With neither, `otherwise` is returned and i
// does not move.
int Format::ReadNumberSpec(std::string_view tmpl, size_t& i, int otherwise) {
  if (i < tmpl.size() && tmpl[i] == '*') {
    ++i;
    const int64_t v = NextValue().AsInteger();
    return v < 0 ? 0 : (v > 65535 ? 65535 : static_cast<int>(v));
  }
  if (i >= tmpl.size() || !IsDigit(tmpl[i])) return otherwise;
  int v = 0;
  while (i < tmpl.size() && IsDigit(tmpl[i])) {
    if (v < 65535) v = v * 10 + (tmpl[i] - '0');
    ++i;
  }
  return v > 65535 ? 65535 : v;
}

// Every blank from fill_start becomes '0', and a sign met after a leading '0' is swapped to the
// front: "  -12" turns into "00-12" and the swap makes "-0012". Blanks inside the printed text are
// turned as well.
void Format::ApplyZeroFill(size_t fill_start) {
  for (size_t k = fill_start; k < out_.size(); ++k) {
    char& c = out_[k];
    if (c == ' ') {
      c = '0';
    } else if ((c == '+' || c == '-') && out_[fill_start] == '0') {
      std::swap(c, out_[fill_start]);
    }
  }
}

// Appends `text`, padded with blanks to the width on the left
// (right-aligned) or on the right; never truncated.
void Format::Pad(std::string_view text, bool right_align) {
  const size_t missing =
      static_cast<size_t>(width_) > text.size() ? static_cast<size_t>(width_) - text.size() : 0;
  if (right_align) out_.append(missing, ' ');
  out_.append(text);
  if (!right_align) out_.append(missing, ' ');
}

void Format::AppendFixed(double value, int precision) {
  // NaN prints nothing, not even padding: "[%5r]" of NaN gives "[]".
  if (std::isnan(value)) return;
  char buffer[kNumberBuffer];
  auto [end, ec] = FixedText(buffer, buffer + sizeof buffer, value, precision);
  // A conversion error leaves the output as it was.
  if (ec != std::errc()) return;
  size_t length = static_cast<size_t>(end - buffer);
  if (trim_) {
    while (length > 1 && buffer[length - 1] == '0' && buffer[length - 2] != '.') --length;
  }
  Pad(std::string_view(buffer, length), true);
}

// Quotes only a text that holds a comma or starts with a quote mark: a comma text gets double
// quotes unless it holds a double quote, and a leading quote mark is wrapped in the other kind, so
// "'ab" gives "\"'ab\"".
void Format::AppendQuoted(std::string_view s) {
  char quote = 0;
  if (s.find(',') != std::string_view::npos) {
    quote = s.find('"') != std::string_view::npos ? '\'' : '"';
  } else if (!s.empty() && s.front() == '"') {
    quote = '\'';
  } else if (!s.empty() && s.front() == '\'') {
    quote = '"';
  }
  if (quote) out_ += quote;
  out_.append(s);
  if (quote) out_ += quote;
}

void Format::Directive(char d) {
  const TDateTemplates& dates = CurrentDateTemplates();
  switch (d) {
    case 'p':
    case 'P':
    case 's':
    case 'S':
      // Texts are left-aligned; a value that is not a string prints as blanks to the width.
      Pad(NextValue().AsString(), false);
      break;
    case 'f':
    case 'F': {
      // Exactly width_ characters, cut or blank-padded; with no width nothing is printed but the
      // value is still consumed.
      const std::string_view s = NextValue().AsString();
      const size_t w = static_cast<size_t>(width_);
      out_.append(s.substr(0, w));
      if (s.size() < w) out_.append(w - s.size(), ' ');
      break;
    }
    case '"':
      AppendQuoted(NextValue().AsString());
      break;
    case 'i':
    case 'I':
    case 'l':
    case 'L':
    case 'w':
    case 'W': {
      char buffer[24];
      // 24 bytes hold any int64_t with its sign.
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, NextValue().AsInteger());
      (void)ec;
      Pad(std::string_view(buffer, static_cast<size_t>(end - buffer)), true);
      break;
    }
    case 'm':
    case 'M':
      // The integer is read as thousandths: 1500 becomes 1.5 and prints "1.500000" at the default
      // precision.
      AppendFixed(static_cast<double>(NextValue().AsInteger()) / 1000.0, precision_);
      break;
    case 'r':
    case 'R':
    case 'x':
    case 'X':
      AppendFixed(NextValue().AsFloat(), precision_);
      break;
    case 'b':
    case 'B':
      out_.append(NextValue().AsInteger() != 0 ? "Yes" : "No");
      break;
    case 'c':
    case 'C':
      // Only the low byte of the integer is written.
      out_ += static_cast<char>(NextValue().AsInteger());
      break;
    case 'd':
    case 'D': {
      int y, m, day;
      // Only the low 16 bits of the integer are used as the day number.
      DecodeDayNumber(static_cast<DayNumber>(NextValue().AsInteger() & 0xFFFF), y, m, day);
      AppendDate(out_, dates, y, m, day);
      break;
    }
    case 'j':
    case 'J': {
      int y, mo, day, h, mi, s;
      DecodeTimeValue(static_cast<TimeValue>(NextValue().AsInteger()), y, mo, day, h, mi, s);
      AppendDate(out_, dates, y, mo, day);
      out_ += ' ';
      AppendTime(out_, dates, static_cast<uint64_t>(h), static_cast<uint64_t>(mi),
                 static_cast<uint64_t>(s));
      break;
    }
    case 't':
    case 'T': {
      const int64_t v = NextValue().AsInteger();
      if (v < 0) out_ += '-';
      // The magnitude is taken in unsigned arithmetic so that the lowest int64_t still negates;
      // hours do not wrap at 24, so 90061 prints "25:01:01".
      const uint64_t a = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
      AppendTime(out_, dates, a / 3600, (a % 3600) / 60, a % 60);
      break;
    }
    case 'n':
    case 'N':
      out_.append("\r\n");
      break;
    case ' ':
      // Writes the single byte 160, which the tests expect as "\xa0".
      out_ += static_cast<char>(160);
      break;
    default:
      break;  // unknown directives print nothing and consume no value
  }
}

}  // namespace

std::string& AppendFormatList(std::string& output, std::string_view tmpl,
                              std::span<const TFormatValue> values) {
  Format(output, values).Run(tmpl);
  return output;
}

std::string FormatTextList(std::string_view tmpl, std::span<const TFormatValue> values) {
  std::string output;
  // Room for the template plus 48 characters; longer output just grows the string.
  output.reserve(tmpl.size() + 48);
  AppendFormatList(output, tmpl, values);
  return output;
}

}  // namespace qv
