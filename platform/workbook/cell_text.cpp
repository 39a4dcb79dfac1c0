/*
 * Turns Latin-1 cell text into UTF-8 for a worksheet cell, writing control bytes and escape-like
 * sequences as "_xHHHH_", and computes spreadsheet column letters.
 */
#include "platform/workbook/cell_text.h"

#include <cctype>

namespace qv {
namespace {

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Whether `text` at `at` reads "_xHHHH_", which a reader would decode.
bool StartsEscape(std::string_view text, size_t at) {
  // The caller has already seen "_" at `at`; "_xHHHH_" needs 7 bytes, and `at` lies inside `text`,
  // so the subtraction cannot wrap.
  if (text.size() - at < 7 || text[at + 1] != 'x' || text[at + 6] != '_') return false;
  for (size_t i = at + 2; i < at + 6; ++i) {
    if (!IsHexDigit(text[i])) return false;
  }
  return true;
}

void AppendEscape(std::string& out, unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
  // A byte fits in two hex digits, so the first two are always "00": carriage return 0x0D becomes
  // "_x000D_".
  out.append("_x00");
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 0x0F]);
  out.push_back('_');
}

}  // namespace

std::string CellXmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t at = 0; at < text.size(); ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    // An "_" is escaped only when it starts a whole "_xHHHH_", as "_x0041_" becomes
    // "_x005F_x0041_".
    if ((c < 0x20 && c != '\t' && c != '\n') || (c == '_' && StartsEscape(text, at))) {
      AppendEscape(out, c);
    } else if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // Latin-1 bytes 0x80 to 0xFF take two UTF-8 bytes: 0xE9 becomes 0xC3 0xA9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string ColumnLetters(size_t column) {
  std::string letters;
  while (column > 0) {
    // Bijective base 26 with no zero digit: for 28, (27 % 26) = 1 gives "B" and column becomes 27
    // / 26 = 1, which gives "A", so "AB"; column 0 gives "".
    const size_t digit = (column - 1) % 26;
    letters.insert(letters.begin(), static_cast<char>('A' + digit));
    column = (column - 1) / 26;
  }
  return letters;
}

}  // namespace qv
