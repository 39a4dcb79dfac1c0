/*
 * Encodes and decodes Base64. Encoding packs up to three bytes into 24 bits and writes four
 * six-bit characters, with "=" for those beyond the input. Decoding first strips whitespace, then
 * requires a multiple of four characters and decodes group by group. Only the last group may carry
 * padding, which is read from its last two characters. Any failure clears the output.
 */
#include "storage/base64.h"

#include <algorithm>
#include <cstdint>

namespace qv {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int SextetOf(char c) {
  // The character's position in the alphabet is its six-bit value; any other character, "="
  // included, gives -1.
  const size_t at = kAlphabet.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The significant characters: whitespace removed.
std::string Compact(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (!IsSpace(c)) out += c;
  }
  return out;
}

// Decodes one group of four characters, of which the last `padding` are "=".
bool DecodeGroup(std::string_view group, int padding, std::string& bytes) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    int sextet = 0;
    // With padding 1, three characters are decoded and the fourth must be "=", which adds six zero
    // bits, so every group still fills 24 bits.
    if (i < 4 - padding) {
      sextet = SextetOf(group[i]);
      if (sextet < 0) return false;
    } else if (group[i] != '=') {
      return false;
    }
    bits = (bits << 6) | static_cast<uint32_t>(sextet);
  }
  // Padding 2 yields one byte, padding 1 two bytes, and no padding three.
  bytes += static_cast<char>(bits >> 16);
  if (padding < 2) bytes += static_cast<char>((bits >> 8) & 0xFF);
  if (padding < 1) bytes += static_cast<char>(bits & 0xFF);
  return true;
}

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  std::string out;
  // Each started group of three bytes needs four characters: 5 bytes give (5+2)/3*4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t count = std::min<size_t>(3, bytes.size() - i);
    uint32_t bits = 0;
    for (size_t k = 0; k < 3; ++k) {
      const auto byte = k < count ? static_cast<unsigned char>(bytes[i + k]) : 0u;
      bits = (bits << 8) | byte;
    }
    for (size_t k = 0; k < 4; ++k) {
      // `count` bytes need count+1 characters: a single final byte gives two characters and "==".
      out += k <= count ? kAlphabet[(bits >> (18 - 6 * k)) & 0x3F] : '=';
    }
  }
  return out;
}

bool DecodeBase64(std::string_view text, std::string& bytes) {
  bytes.clear();
  const std::string compact = Compact(text);
  if (compact.size() % 4 != 0) return false;
  for (size_t i = 0; i < compact.size(); i += 4) {
    const std::string_view group(compact.data() + i, 4);
    const bool last = i + 4 == compact.size();
    int padding = 0;
    // Groups before the last get padding 0, so any "=" in them fails. In the last group, "AB=C"
    // also gets padding 0 and fails on the "=".
    if (last) padding = group[3] != '=' ? 0 : (group[2] == '=' ? 2 : 1);
    if (!DecodeGroup(group, padding, bytes)) {
      // The bytes decoded so far are dropped, so a failure never leaves partial output.
      bytes.clear();
      return false;
    }
  }
  return true;
}

}  // namespace qv
