/*
 * Builds and reads length-prefixed wide strings in task-allocator blocks, and converts 8-bit text
 * to and from UTF-16 one byte per code unit.
 */
#include "serving/com/bstr.h"

#include <cstring>

#include "serving/com/task_allocator.h"

namespace qv::com {

// A BSTR points just past a 32-bit byte length; both live in one task block.
BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length) {
  // The block holds the prefix, the characters and a terminator: a length of 3 needs 4 + 4 * 2 =
  // 12 bytes.
  const size_t bytes = sizeof(uint32_t) + (size_t{length} + 1) * sizeof(OLECHAR);
  auto* block = static_cast<uint8_t*>(CoTaskMemAlloc(bytes));
  if (!block) return nullptr;
  // The prefix holds bytes, not characters; SysStringLen divides by sizeof(OLECHAR) to get the
  // character count back.
  const uint32_t byte_length = length * sizeof(OLECHAR);
  std::memcpy(block, &byte_length, sizeof byte_length);
  auto* chars = reinterpret_cast<OLECHAR*>(block + sizeof(uint32_t));
  if (text) {
    std::memcpy(chars, text, length * sizeof(OLECHAR));
  } else {
    // With no text, the string is `length` zeros, still terminated below.
    std::memset(chars, 0, length * sizeof(OLECHAR));
  }
  chars[length] = 0;
  return chars;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  return SysAllocStringLen(text, static_cast<uint32_t>(WideLength(text)));
}

BSTR SysAllocNarrow(std::string_view text) {
  const std::u16string wide = Widen(text);
  return SysAllocStringLen(wide.data(), static_cast<uint32_t>(wide.size()));
}

void SysFreeString(BSTR text) {
  // Steps back over the prefix to free the block start that CoTaskMemAlloc returned.
  if (text) CoTaskMemFree(reinterpret_cast<uint8_t*>(text) - sizeof(uint32_t));
}

uint32_t SysStringLen(BSTR text) {
  if (!text) return 0;
  uint32_t byte_length = 0;
  std::memcpy(&byte_length, reinterpret_cast<uint8_t*>(text) - sizeof(uint32_t),
              sizeof byte_length);
  return byte_length / sizeof(OLECHAR);
}

size_t WideLength(const OLECHAR* text) {
  size_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

std::u16string Widen(std::string_view text) {
  std::u16string wide(text.size(), u'\0');
  // Casting through unsigned char keeps a byte such as 0xE9 as code unit 0x00E9 rather than a
  // sign-extended value.
  for (size_t i = 0; i < text.size(); ++i) wide[i] = static_cast<unsigned char>(text[i]);
  return wide;
}

std::string Narrow(const OLECHAR* text, size_t length) {
  std::string narrow(length, '\0');
  for (size_t i = 0; i < length; ++i) {
    // Units 0 to 255 map back to the same byte; any higher unit has no byte and becomes '?'.
    narrow[i] = text[i] <= 0xFF ? static_cast<char>(text[i]) : '?';
  }
  return narrow;
}

std::string Narrow(const OLECHAR* text) { return text ? Narrow(text, WideLength(text)) : ""; }

LPWSTR TaskWideString(std::string_view text) {
  // This string has no length prefix, so it is freed with CoTaskMemFree, not SysFreeString.
  auto* wide = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  if (!wide) return nullptr;
  for (size_t i = 0; i < text.size(); ++i) wide[i] = static_cast<unsigned char>(text[i]);
  wide[text.size()] = 0;
  return wide;
}

}  // namespace qv::com
