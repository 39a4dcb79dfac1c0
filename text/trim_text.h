// The trim rules of the system, one per kind of text. Each returns a view
// into `text` without the characters it drops at either end.
#ifndef QV_TEXT_TRIM_TEXT_H_
#define QV_TEXT_TRIM_TEXT_H_

#include <string_view>

namespace qv {

// Spaces only (" a b " -> "a b"): fields of readings and setup names.
std::string_view TrimSpaces(std::string_view text);
// Spaces and tabs: values typed by a user or an automation client.
std::string_view TrimSpacesTabs(std::string_view text);
// A line of a text file: spaces and tabs, and a carriage return at its end.
std::string_view TrimLine(std::string_view text);
// Every character up to the space (controls included): values read back from
// setup tables, which may hold padding of any kind.
std::string_view TrimControls(std::string_view text);

}  // namespace qv

#endif  // QV_TEXT_TRIM_TEXT_H_
