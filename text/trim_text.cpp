/*
 * Trims characters from both ends of a view using a separate predicate for each end, and returns a
 * view into the caller's text with no copy. TrimLine also drops carriage returns, but only at the
 * end.
 */
#include "text/trim_text.h"

namespace qv {
namespace {

template <typename Drop>
std::string_view TrimBoth(std::string_view text, Drop front, Drop back) {
  while (!text.empty() && front(text.front())) text.remove_prefix(1);
  while (!text.empty() && back(text.back())) text.remove_suffix(1);
  return text;
}

bool IsSpace(char c) { return c == ' '; }
bool IsSpaceTab(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == ' ' || c == '\t' || c == '\r'; }
// Any byte up to and including space counts, compared as unsigned, so bytes above 127 are kept.
bool IsControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

std::string_view TrimSpaces(std::string_view text) { return TrimBoth(text, IsSpace, IsSpace); }

std::string_view TrimSpacesTabs(std::string_view text) {
  return TrimBoth(text, IsSpaceTab, IsSpaceTab);
}

std::string_view TrimLine(std::string_view text) { return TrimBoth(text, IsSpaceTab, IsLineEnd); }

std::string_view TrimControls(std::string_view text) {
  return TrimBoth(text, IsControl, IsControl);
}

}  // namespace qv
