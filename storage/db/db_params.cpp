/*
 * Keeps a statement's named parameters in a small list, searched linearly with ASCII case ignored,
 * and rewrites ":Name" parameters into numbered placeholders. ToPositionalSql walks the text once,
 * left to right. It copies quoted runs and comments unchanged and consumes each word whole, so a
 * colon or the word OFFSET inside them is never rewritten. NumberOf numbers names by first use and
 * fills TPositionalSql::Names, so the i-th name binds placeholder i.
 */
#include "storage/db/db_params.h"

#include "text/text_helpers.h"

namespace qv {
namespace {

constexpr size_t kUsualCount = 8;

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// Index of the end of a quoted run that starts at `pos` with `quote`; a
// doubled quote stands for itself. Unterminated runs end with the text.
size_t QuotedEnd(std::string_view sql, size_t pos, char quote) {
  // Scanning starts after the opening quote. In 'it''s' the pair "''" is skipped as one character,
  // and the run ends just after the lone closing quote.
  for (size_t i = pos + 1; i < sql.size(); ++i) {
    if (sql[i] != quote) continue;
    if (i + 1 < sql.size() && sql[i + 1] == quote) {
      ++i;
      continue;
    }
    return i + 1;
  }
  return sql.size();
}

size_t CommentEnd(std::string_view sql, size_t pos) {
  if (sql[pos] == '-') {
    const size_t end = sql.find('\n', pos);
    return end == std::string_view::npos ? sql.size() : end;
  }
  const size_t end = sql.find("*/", pos + 2);
  return end == std::string_view::npos ? sql.size() : end + 2;
}

bool StartsComment(std::string_view sql, size_t pos) {
  return pos + 1 < sql.size() &&
         ((sql[pos] == '-' && sql[pos + 1] == '-') || (sql[pos] == '/' && sql[pos + 1] == '*'));
}

// Returns a number counted from 1. A name equal to an earlier one in any case reuses its number
// and keeps the first spelling: :TimeTag then :TIMETAG both give 1.
size_t NumberOf(std::vector<std::string>& names, std::string_view name) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (SameText(names[i], name)) return i + 1;
  }
  names.emplace_back(name);
  return names.size();
}

// The word OFFSET at `pos` (a whole word) used as a column name: what
// follows it is not a value of an OFFSET clause.
bool IsOffsetColumn(std::string_view sql, size_t pos, size_t end) {
  // Only the exact six-letter word qualifies; GMT_OFFSET or OFFSET_TIME arrive as longer words and
  // fail here.
  if (end - pos != 6 || !SameText(sql.substr(pos, 6), "OFFSET")) return false;
  size_t next = end;
  while (next < sql.size() &&
         (sql[next] == ' ' || sql[next] == '\t' || sql[next] == '\n' || sql[next] == '\r')) {
    ++next;
  }
  // At the end of the text the word can have no clause value, so it counts as a column, as in
  // "x,offset".
  if (next == sql.size()) return true;
  const char c = sql[next];
  // A digit, a ':' parameter, '$', '?' or '(' after the blanks marks a clause value, e.g. LIMIT 5
  // OFFSET 10, and the keyword stays.
  return !((c >= '0' && c <= '9') || c == ':' || c == '$' || c == '?' || c == '(');
}

}  // namespace

void TDbParams::Set(std::string_view name, TDbValue value) {
  for (Entry& entry : entries_) {
    // Replacing in place keeps the name's first spelling and its position in `entries_`.
    if (SameText(entry.Name, name)) {
      entry.Value = std::move(value);
      return;
    }
  }
  // One allocation for the parameters of a usual statement, not one per
  // doubling.
  if (entries_.capacity() == 0) entries_.reserve(kUsualCount);
  entries_.push_back({std::string(name), std::move(value)});
}

void TDbParams::SetText(std::string_view name, std::string_view text) {
  Set(name, TDbValue::Text(text));
}
void TDbParams::SetFloat(std::string_view name, double value) { Set(name, TDbValue::Float(value)); }
void TDbParams::SetInteger(std::string_view name, int64_t value) {
  Set(name, TDbValue::Integer(value));
}
void TDbParams::SetDateTime(std::string_view name, double date_time) {
  Set(name, TDbValue::DateTime(date_time));
}
void TDbParams::SetNull(std::string_view name, TDbType type) { Set(name, TDbValue::Null(type)); }

const TDbValue* TDbParams::Find(std::string_view name) const {
  for (const Entry& entry : entries_) {
    if (SameText(entry.Name, name)) return &entry.Value;
  }
  return nullptr;
}

TPositionalSql ToPositionalSql(std::string_view sql, const TSqlDialect& dialect) {
  TPositionalSql out;
  out.Text.reserve(sql.size() + 8);
  size_t pos = 0;
  while (pos < sql.size()) {
    const char c = sql[pos];
    // A back-quoted run is copied unchanged only when the dialect does not turn it into a
    // double-quoted name.
    if (c == '\'' || c == '"' || (c == '`' && !dialect.BackquotesToLowerDoubleQuotes)) {
      const size_t end = QuotedEnd(sql, pos, c);
      out.Text.append(sql.substr(pos, end - pos));
      pos = end;
    } else if (c == '`') {
      const size_t end = QuotedEnd(sql, pos, c);
      // The closing back-quote is dropped only if the run was terminated; otherwise everything
      // after the opening one becomes the name.
      const size_t inner_end = end > pos + 1 && sql[end - 1] == '`' ? end - 1 : end;
      std::string name(sql.substr(pos + 1, inner_end - pos - 1));
      // Folds ASCII capitals only. Inner double quotes are then doubled, so `a"b` becomes "a""b".
      for (char& ch : name) ch = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
      out.Text += '"';
      for (char ch : name) out.Text.append(ch == '"' ? "\"\"" : std::string(1, ch));
      out.Text += '"';
      pos = end;
    } else if (StartsComment(sql, pos)) {
      const size_t end = CommentEnd(sql, pos);
      out.Text.append(sql.substr(pos, end - pos));
      pos = end;
    } else if (c == ':' && pos + 1 < sql.size() && sql[pos + 1] == ':') {
      out.Text.append("::");
      pos += 2;
    } else if (c == ':' && pos + 1 < sql.size() && IsNameStart(sql[pos + 1])) {
      size_t end = pos + 1;
      while (end < sql.size() && IsNameChar(sql[end])) ++end;
      // Consuming the name here means a parameter like :OFFSET never meets the OFFSET rule.
      const size_t number = NumberOf(out.Names, sql.substr(pos + 1, end - pos - 1));
      out.Text += dialect.Placeholder;
      out.Text += std::to_string(number);
      pos = end;
    } else if (IsNameStart(c) && (pos == 0 || !IsNameChar(sql[pos - 1]))) {
      size_t end = pos + 1;
      while (end < sql.size() && IsNameChar(sql[end])) ++end;
      const bool quote = dialect.QuoteOffsetColumn && IsOffsetColumn(sql, pos, end);
      out.Text.append(quote ? std::string_view("\"offset\"") : sql.substr(pos, end - pos));
      pos = end;
    } else {
      out.Text += c;
      ++pos;
    }
  }
  return out;
}

}  // namespace qv
