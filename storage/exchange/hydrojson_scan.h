// The structure of a JSON text, read without building its values: where
// each value begins and ends, and the members of an object. Enough to find
// the parts of a HydroJSON document this program wrote and go on writing
// it; strings are skipped whole (escapes included), never decoded.
#ifndef QV_STORAGE_EXCHANGE_HYDROJSON_SCAN_H_
#define QV_STORAGE_EXCHANGE_HYDROJSON_SCAN_H_

#include <cstddef>
#include <string_view>
#include <vector>

namespace qv {

// A part of the text: [Begin, End).
struct TJsonSpan {
  size_t Begin = 0;
  size_t End = 0;
  std::string_view Of(std::string_view text) const { return text.substr(Begin, End - Begin); }
};

// One member of an object: its key (with its quotes) and its value.
struct TJsonMember {
  TJsonSpan Key;
  TJsonSpan Value;
};

// The first position at or after `pos` that is not JSON white space.
size_t SkipJsonSpace(std::string_view text, size_t pos);

// The value that begins at `pos` (white space before it skipped); false
// when the text there is not one whole value (an unclosed string, array or
// object, a stray character).
bool ScanJsonValue(std::string_view text, size_t pos, TJsonSpan& value);

// The members of the object `object`; false when it is not an object.
bool JsonObjectMembers(std::string_view text, TJsonSpan object, std::vector<TJsonMember>& members);

// The elements of the array `array`; false when it is not an array.
bool JsonArrayElements(std::string_view text, TJsonSpan array, std::vector<TJsonSpan>& elements);

// The member whose key is `key` (with its quotes), or null.
const TJsonMember* FindJsonMember(std::string_view text, const std::vector<TJsonMember>& members,
                                  std::string_view key);

}  // namespace qv

#endif  // QV_STORAGE_EXCHANGE_HYDROJSON_SCAN_H_
