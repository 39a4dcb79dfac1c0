// The text cipher of stored passwords: a 16-bit running-key stream cipher
// (initial key 47195, multiplier 36721, addend 18433).
#ifndef QV_STORAGE_TEXT_CIPHER_H_
#define QV_STORAGE_TEXT_CIPHER_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

class TTextCipher {
 public:
  // Each byte b gives b XOR (k >> 8); the state then takes the enciphered
  // byte: k := (k + enciphered) * 36721 + 18433, low 16 bits. Every call
  // starts from the initial key, so one object serves any number of texts.
  std::string Encipher(std::string_view clear) const;
  std::string Decipher(std::string_view enciphered) const;

  static constexpr uint16_t kInitialKey = 47195;
  static constexpr uint16_t kMultiplier = 36721;
  static constexpr uint16_t kAddend = 18433;
};

}  // namespace qv

#endif  // QV_STORAGE_TEXT_CIPHER_H_
