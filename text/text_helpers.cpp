/*
 * Offers ASCII case-insensitive comparison, lookup and deletion in comma lists, float parsing that
 * forgives one trailing carriage return, and folder and extension edits on names that use "\" as
 * separator. FindListItem and DeleteListItem both go through WalkList and match fields with
 * SameText, so both see the same field boundaries and the same empty-field rules. Every function
 * is stateless and works only on its arguments.
 */
#include "text/text_helpers.h"

#include "text/number_text.h"

namespace qv {

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperChar(c);
  return upper;
}

// Bytes are compared as unsigned after upper-casing, so bytes above 127 sort after ASCII. When one
// text is a prefix of the other, the shorter sorts first: "ab" against "ABC" gives -1.
int CompareText(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char ca = static_cast<unsigned char>(UpperChar(a[i]));
    const unsigned char cb = static_cast<unsigned char>(UpperChar(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Equal characters need no case folding: names compared here (statement
// parameters, setup keys, selections) mostly match exactly.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && UpperChar(a[i]) != UpperChar(b[i])) return false;
  }
  return true;
}

namespace {

// Calls visit(index, field, start, end) for every field of a non-empty comma list,
// with [start, end) the field's 0-based extent; stops when visit returns true.
template <typename Visit>
void WalkList(std::string_view list, Visit visit) {
  // Fields are numbered from 1. For "A,,C" the visits are ("A", 0, 1), ("", 2, 2) and ("C", 3, 4).
  // After the last field, start becomes size + 1, which ends the loop. An empty list would still
  // get one empty field, which is why both callers return early on empty.
  size_t start = 0;
  for (int index = 1;; ++index) {
    size_t end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    if (visit(index, list.substr(start, end - start), start, end)) return;
    start = end + 1;
    if (start >= list.size()) return;  // a trailing comma opens no field
  }
}

}  // namespace

int FindListItem(std::string_view name, std::string_view list) {
  int found = 0;
  // Without this check, an empty name would match the single empty field WalkList reports, and
  // FindListItem("", "") would return 1 instead of 0.
  if (list.empty()) return 0;
  // Returning true on the first match stops the walk, so the lowest matching index wins.
  WalkList(list, [&](int index, std::string_view field, size_t, size_t) {
    if (SameText(field, name)) found = index;
    return found != 0;
  });
  return found;
}

bool DeleteListItem(std::string_view name, std::string& list) {
  // An empty list is never edited, even for an empty name.
  if (list.empty()) return false;
  bool deleted = false;
  // The walker holds a view of the text before the edit. Stopping right after one erase keeps it
  // from reading offsets that no longer match, and it also means only the first duplicate is
  // removed.
  WalkList(list, [&](int, std::string_view field, size_t start, size_t end) {
    if (!SameText(field, name)) return false;
    // A comma follows the field. Deleting B from "A,B,C" gives start 2 and end 3, erases two
    // characters and leaves "A,C".
    if (end < list.size()) {
      list.erase(start, end - start + 1);  // the field and the comma after it
    } else if (start > 0) {
      // For C in "A,B,C", start is 4, and the erase from 3 leaves "A,B".
      list.erase(start - 1);  // the last field and the comma before it
    } else {
      list.clear();
    }
    deleted = true;
    return true;
  });
  return deleted;
}

float StrToSingleDef(std::string_view text, float default_value) {
  float value = 0;
  if (ParseNumberText(text, value)) return value;
  // Only a carriage return is retried. A trailing "\n" or a space still gives the default.
  if (!text.empty() && text.back() == '\r' &&
      ParseNumberText(text.substr(0, text.size() - 1), value))
    return value;
  return default_value;
}

void AddDefaultPath(std::string& name, std::string_view folder) {
  // A backslash anywhere counts as the name already having a folder, so "C:\a\b" stays as it is.
  if (folder.empty() || name.find('\\') != std::string::npos) return;
  std::string path(folder);
  // path is not empty here because an empty folder returned above.
  if (path.back() != '\\') path += '\\';
  name.insert(0, path);
}

void AddDefaultExt(std::string& name, std::string_view ext) {
  if (ext.empty() || name.find('.') != std::string::npos) return;
  name += ext;
}

void AddDefaultPathExt(std::string& name, std::string_view folder, std::string_view ext) {
  AddDefaultPath(name, folder);
  // The path is added first, and AddDefaultExt looks for a "." anywhere. So a folder such as "a.b"
  // with name "x" gives "a.b\x" and no extension.
  AddDefaultExt(name, ext);
}

void ReplaceExt(std::string& name, std::string_view ext) {
  // The cut is at the first dot, including one inside a folder part: "file.tar.gz" becomes
  // "file.LOG".
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name.erase(dot);
  name += ext;
}

void ReplaceChar(std::string& text, char from, char to) {
  for (char& c : text) {
    if (c == from) c = to;
  }
}

void TrimTrailing(std::string& text, char ch) {
  while (!text.empty() && text.back() == ch) text.pop_back();
}

std::string NativePath(std::string_view name) {
  std::string path(name);
  ReplaceChar(path, '\\', '/');
  return path;
}

int PosFrom(int start, std::string_view text, char ch) {
  // A start below 1 counts as 1. The 1-based start becomes a 0-based offset, and the found offset
  // is returned plus one. PosFrom(3, "a,b,c", ',') searches from offset 2, finds 3 and returns 4.
  const size_t from = start < 1 ? 0 : static_cast<size_t>(start - 1);
  if (from >= text.size()) return 0;
  const size_t at = text.find(ch, from);
  return at == std::string_view::npos ? 0 : static_cast<int>(at + 1);
}

}  // namespace qv
