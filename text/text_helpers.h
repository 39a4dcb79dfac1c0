// Small text helpers shared by every layer. Case-insensitive means ASCII
// upper-casing only; names of folders use "\" as the separator.
#ifndef QV_TEXT_TEXT_HELPERS_H_
#define QV_TEXT_TEXT_HELPERS_H_

#include <string>
#include <string_view>

namespace qv {

// ASCII upper-casing: only a..z change.
char UpperChar(char c);
std::string UpperCase(std::string_view text);
// Equal ignoring ASCII case.
bool SameText(std::string_view a, std::string_view b);
// <0, 0, >0 as a compares to b ignoring ASCII case.
int CompareText(std::string_view a, std::string_view b);

// 1-based index of the first field of the comma list equal to `name`
// ignoring case; 0 when none.
int FindListItem(std::string_view name, std::string_view list);

// Deletes the first field equal to `name` ignoring case, with the comma after
// it (or, for the last field, the comma before it). Returns whether one was.
bool DeleteListItem(std::string_view name, std::string& list);

// The text as a 32-bit float; a trailing carriage return is forgiven; any
// other fault gives `default_value`.
float StrToSingleDef(std::string_view text, float default_value);

// Puts `folder` (and a "\" unless it ends with one) before a `name` that
// holds no "\"; nothing when `folder` is empty.
void AddDefaultPath(std::string& name, std::string_view folder);
// Appends `ext` to a `name` that holds no "."; nothing when `ext` is empty.
void AddDefaultExt(std::string& name, std::string_view ext);
void AddDefaultPathExt(std::string& name, std::string_view folder, std::string_view ext);
// Cuts `name` at its first "." (if any) and appends `ext`.
void ReplaceExt(std::string& name, std::string_view ext);
void ReplaceChar(std::string& text, char from, char to);
// Removes every `ch` from the end of `text`.
void TrimTrailing(std::string& text, char ch);
// A folder or file name as stored in setup records ("LOG\\", "C:\\Data\\x.log")
// turned into a file-system path: every "\\" becomes "/". Relative names stay
// relative (to the current working directory).
std::string NativePath(std::string_view name);

// 1-based index of the first `ch` at or after the 1-based `start`; 0 if none.
int PosFrom(int start, std::string_view text, char ch);

}  // namespace qv

#endif  // QV_TEXT_TEXT_HELPERS_H_
