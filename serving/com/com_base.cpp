/*
 * Compares, prints and parses GUIDs in the braced registry form. Parsing checks the layout and
 * every digit, and writes the result only when all of it is valid.
 */
#include "serving/com/com_base.h"

#include <cstdio>
#include <cstring>

namespace qv::com {

bool operator==(const GUID& a, const GUID& b) {
  // Compared field by field, with Data4 compared as raw bytes.
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

std::string GuidToString(const GUID& g) {
  // 38 characters plus the terminator fit in 40.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

namespace {

// Reads `digits` hex digits at `pos`; false on anything else.
bool ReadHex(const std::string& text, size_t pos, int digits, uint32_t& out) {
  out = 0;
  for (int i = 0; i < digits; ++i) {
    const char c = text[pos + i];
    int v = 0;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else
      return false;
    // At most eight digits are read, so the value always fits in 32 bits.
    out = out * 16 + static_cast<uint32_t>(v);
  }
  return true;
}

}  // namespace

bool GuidFromString(const std::string& text, GUID& guid) {
  // The layout is braces around 8-4-4-4-12 hex digits: 38 characters, with dashes at 9, 14, 19 and
  // 24.
  if (text.size() != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' ||
      text[19] != '-' || text[24] != '-')
    return false;
  uint32_t v = 0;
  GUID g{};
  if (!ReadHex(text, 1, 8, g.Data1)) return false;
  if (!ReadHex(text, 10, 4, v)) return false;
  g.Data2 = static_cast<uint16_t>(v);
  if (!ReadHex(text, 15, 4, v)) return false;
  g.Data3 = static_cast<uint16_t>(v);
  // Data4's first two bytes sit before the dash at 24, and the other six after it.
  const size_t starts[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(text, starts[i], 2, v)) return false;
    g.Data4[i] = static_cast<uint8_t>(v);
  }
  // The GUID is filled in a local copy, so guid stays unchanged on any failure.
  guid = g;
  return true;
}

}  // namespace qv::com
