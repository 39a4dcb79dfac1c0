// Base64 with the standard alphabet of RFC 2045.
#ifndef QV_STORAGE_BASE64_H_
#define QV_STORAGE_BASE64_H_

#include <string>
#include <string_view>

namespace qv {

// The Base64 text of `bytes`, padded with "=", without line breaks.
std::string EncodeBase64(std::string_view bytes);

// Decodes `text` into `bytes`. Blanks, tabs and line breaks are ignored; any
// other character outside the alphabet, misplaced padding or a length that
// is not a whole number of groups makes it false (and `bytes` empty).
bool DecodeBase64(std::string_view text, std::string& bytes);

}  // namespace qv

#endif  // QV_STORAGE_BASE64_H_
