// The stored form of database passwords in storage option records: the
// password, ":" and a stamp of up to 19 characters, padded with zero bytes to
// a 30-byte block, enciphered with `TTextCipher` and written in Base64.
#ifndef QV_STORAGE_STORED_PASSWORD_H_
#define QV_STORAGE_STORED_PASSWORD_H_

#include <string>
#include <string_view>

#include "storage/text_cipher.h"

namespace qv {

// Size of the enciphered block.
inline constexpr size_t kStoredPasswordBlock = 30;

// The clear password of a stored one: Base64-decoded (empty bytes when that
// fails), the first 30 bytes deciphered (zero bytes where the decoded text is
// shorter), then the part before the first ":" (empty when there is none).
std::string DecipherStoredPassword(const TTextCipher& cipher, std::string_view stored);

// The stored form of `password` with `stamp`. The stamp is cut to 19
// characters and to what the block leaves free. False (and `stored` empty)
// when the password holds ":" or a zero byte, or is longer than 29 bytes.
bool EncipherPassword(const TTextCipher& cipher, std::string_view password, std::string_view stamp,
                      std::string& stored);

}  // namespace qv

#endif  // QV_STORAGE_STORED_PASSWORD_H_
