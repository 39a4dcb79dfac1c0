// Wide strings of the interfaces. OLECHAR is a UTF-16 code unit, as on the
// platform the interfaces come from. The system's texts are 8-bit; they
// widen byte by byte (each byte one code unit, as Latin-1) and narrow back
// the same way, so every byte string survives the round trip; a code unit
// above 255 narrows to "?".
#ifndef QV_SERVING_COM_BSTR_H_
#define QV_SERVING_COM_BSTR_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::com {

using OLECHAR = char16_t;
using LPWSTR = OLECHAR*;
using LPCWSTR = const OLECHAR*;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
// A length-prefixed wide string from SysAllocString; null is the empty string.
using BSTR = OLECHAR*;

BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length);
// A BSTR of the widened 8-bit text; null when out of memory.
BSTR SysAllocNarrow(std::string_view text);
void SysFreeString(BSTR text);
uint32_t SysStringLen(BSTR text);

// Length of a zero-terminated wide string.
size_t WideLength(const OLECHAR* text);
std::u16string Widen(std::string_view text);
// The 8-bit text of a zero-terminated wide string; null gives "".
std::string Narrow(const OLECHAR* text);
std::string Narrow(const OLECHAR* text, size_t length);
// A zero-terminated copy from the task allocator; null when out of memory.
LPWSTR TaskWideString(std::string_view text);

}  // namespace qv::com

#endif  // QV_SERVING_COM_BSTR_H_
