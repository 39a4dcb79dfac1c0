/*
 * Finds the extent of JSON values in a text without decoding them. ScanJsonValue sorts a value by
 * its first character: strings go through StringEnd, arrays and objects through NestedEnd's
 * bracket stack, and anything else is a run of literal characters. WalkItems splits the inside of
 * an array or object at commas for JsonObjectMembers and JsonArrayElements. Results are spans into
 * the text, valid only while that text lives.
 */
#include "storage/exchange/hydrojson_scan.h"

namespace qv {

namespace {

bool IsLiteralChar(char c) {
  // The characters of numbers and of true, false and null; a run of them is taken as one literal
  // value.
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' || c == '+' || c == '.' ||
         c == 'E';
}

// The end of the string whose quote is at `pos`; npos when it is not closed.
size_t StringEnd(std::string_view text, size_t pos) {
  for (size_t i = pos + 1; i < text.size(); ++i) {
    // A backslash skips the next character, so an escaped quote does not end the string.
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    } else if (static_cast<unsigned char>(text[i]) < 0x20) {
      return std::string_view::npos;
    }
  }
  return std::string_view::npos;
}

// The end of the array or object whose bracket is at `pos`; npos when the
// brackets do not match.
size_t NestedEnd(std::string_view text, size_t pos) {
  std::vector<char> open;
  for (size_t i = pos; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      // Strings are skipped whole, so brackets inside them are not counted; the index is stepped
      // back because the loop adds one.
      i = StringEnd(text, i);
      if (i == std::string_view::npos) return i;
      --i;
    } else if (c == '[' || c == '{') {
      // Pushes the closing bracket that must come next, so a text like {] fails.
      open.push_back(c == '[' ? ']' : '}');
    } else if (c == ']' || c == '}') {
      if (open.empty() || open.back() != c) return std::string_view::npos;
      open.pop_back();
      if (open.empty()) return i + 1;
    }
  }
  return std::string_view::npos;
}

// Walks the comma-separated items between the brackets of `span`, each
// read by `item` (which moves `pos` past it); false on a bad separator.
template <typename ReadItem>
bool WalkItems(std::string_view text, TJsonSpan span, char open, ReadItem item) {
  // The span must start with the opening bracket and hold at least two characters; its last
  // character is taken as the closing bracket.
  if (span.End - span.Begin < 2 || text[span.Begin] != open) return false;
  const size_t close = span.End - 1;
  size_t pos = SkipJsonSpace(text, span.Begin + 1);
  if (pos == close) return true;
  while (true) {
    // An item that runs past the closing bracket fails the walk.
    if (!item(pos) || pos > close) return false;
    pos = SkipJsonSpace(text, pos);
    if (pos == close) return true;
    if (text[pos] != ',') return false;
    pos = SkipJsonSpace(text, pos + 1);
  }
}

}  // namespace

size_t SkipJsonSpace(std::string_view text, size_t pos) {
  while (pos < text.size() &&
         (text[pos] == ' ' || text[pos] == '\n' || text[pos] == '\r' || text[pos] == '\t')) {
    ++pos;
  }
  return pos;
}

bool ScanJsonValue(std::string_view text, size_t pos, TJsonSpan& value) {
  pos = SkipJsonSpace(text, pos);
  if (pos >= text.size()) return false;
  size_t end = pos;
  if (text[pos] == '"') {
    end = StringEnd(text, pos);
  } else if (text[pos] == '[' || text[pos] == '{') {
    end = NestedEnd(text, pos);
  } else {
    while (end < text.size() && IsLiteralChar(text[end])) ++end;
    if (end == pos) return false;
  }
  if (end == std::string_view::npos) return false;
  value = {pos, end};
  return true;
}

bool JsonObjectMembers(std::string_view text, TJsonSpan object, std::vector<TJsonMember>& members) {
  members.clear();
  return WalkItems(text, object, '{', [&](size_t& pos) {
    TJsonMember member;
    if (text[pos] != '"' || !ScanJsonValue(text, pos, member.Key)) return false;
    pos = SkipJsonSpace(text, member.Key.End);
    if (pos >= text.size() || text[pos] != ':') return false;
    if (!ScanJsonValue(text, pos + 1, member.Value)) return false;
    pos = member.Value.End;
    members.push_back(member);
    return true;
  });
}

bool JsonArrayElements(std::string_view text, TJsonSpan array, std::vector<TJsonSpan>& elements) {
  elements.clear();
  return WalkItems(text, array, '[', [&](size_t& pos) {
    TJsonSpan element;
    if (!ScanJsonValue(text, pos, element)) return false;
    pos = element.End;
    elements.push_back(element);
    return true;
  });
}

const TJsonMember* FindJsonMember(std::string_view text, const std::vector<TJsonMember>& members,
                                  std::string_view key) {
  for (const TJsonMember& member : members) {
    if (member.Key.Of(text) == key) return &member;
  }
  return nullptr;
}

}  // namespace qv
