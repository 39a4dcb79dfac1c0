/*
 * Enciphers and deciphers text with a running 16-bit key: each byte is XORed with the key's high
 * byte, then the enciphered byte is folded into the key, so Decipher, folding in its own input
 * byte, retraces the same sequence of keys.
 */
#include "storage/text_cipher.h"

namespace qv {

namespace {

uint16_t NextKey(uint16_t key, unsigned char enciphered) {
  // Unsigned 32-bit arithmetic wraps instead of overflowing, and the low 16 bits kept equal the
  // result modulo 65536.
  return static_cast<uint16_t>(
      (static_cast<uint32_t>(key) + enciphered) * TTextCipher::kMultiplier + TTextCipher::kAddend);
}

unsigned char Mask(uint16_t key) { return static_cast<unsigned char>(key >> 8); }

}  // namespace

std::string TTextCipher::Encipher(std::string_view clear) const {
  std::string out(clear.size(), '\0');
  uint16_t key = kInitialKey;
  for (size_t i = 0; i < clear.size(); ++i) {
    const auto enciphered =
        static_cast<unsigned char>(static_cast<unsigned char>(clear[i]) ^ Mask(key));
    out[i] = static_cast<char>(enciphered);
    key = NextKey(key, enciphered);
  }
  return out;
}

std::string TTextCipher::Decipher(std::string_view enciphered) const {
  std::string out(enciphered.size(), '\0');
  uint16_t key = kInitialKey;
  for (size_t i = 0; i < enciphered.size(); ++i) {
    const auto in = static_cast<unsigned char>(enciphered[i]);
    out[i] = static_cast<char>(in ^ Mask(key));
    key = NextKey(key, in);
  }
  return out;
}

}  // namespace qv
