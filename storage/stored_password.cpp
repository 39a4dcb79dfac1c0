/*
 * Converts database passwords between clear text and the enciphered 30-byte block, written in
 * Base64, that option records keep.
 */
#include "storage/stored_password.h"

#include <algorithm>

#include "storage/base64.h"

namespace qv {

namespace {

constexpr size_t kMaxStamp = 19;

}  // namespace

std::string DecipherStoredPassword(const TTextCipher& cipher, std::string_view stored) {
  std::string block;
  if (!DecodeBase64(stored, block)) block.clear();
  // Cuts a longer decoded text and pads a shorter one with zero bytes, so Decipher always gets
  // exactly 30 bytes.
  block.resize(kStoredPasswordBlock, '\0');
  const std::string clear = cipher.Decipher(block);
  // The first colon ends the password, which is why EncipherPassword refuses passwords that hold
  // one.
  const size_t colon = clear.find(':');
  return colon == std::string::npos ? std::string() : clear.substr(0, colon);
}

bool EncipherPassword(const TTextCipher& cipher, std::string_view password, std::string_view stamp,
                      std::string& stored) {
  stored.clear();
  if (password.size() + 1 > kStoredPasswordBlock) return false;
  if (password.find(':') != std::string_view::npos) return false;
  if (password.find('\0') != std::string_view::npos) return false;
  // These are the bytes left after the password and its colon. "abc" leaves 26, so a 25-character
  // stamp is cut to 19, giving 23 bytes and 7 zero bytes of padding. A 29-byte password leaves 0
  // and drops the stamp.
  const size_t room = kStoredPasswordBlock - password.size() - 1;
  std::string block(password);
  block += ':';
  block += stamp.substr(0, std::min({kMaxStamp, room, stamp.size()}));
  block.resize(kStoredPasswordBlock, '\0');
  stored = EncodeBase64(cipher.Encipher(block));
  return true;
}

}  // namespace qv
