/*
 * Maps result codes to message text by searching two fixed tables by their raw 32-bit value.
 * OPC-specific codes are searched first and returned as written. System codes are trimmed of
 * trailing line breaks and periods, and a code found in neither table gives an empty string.
 */
#include "serving/opc/opc_error_text.h"

#include <cstdint>

namespace qv::opc {
namespace {

struct CodeText {
  uint32_t code;
  const char* text;
};

// Entries are matched by exact 32-bit value, so the order does not matter, but a duplicate code
// would only ever show its first text.
const CodeText kOpcTexts[] = {
    {0x0004000D,
     "The server does not support the requested data rate but will use the closest available "
     "rate."},
    {0x0004000E, "A value passed to WRITE was accepted but the output was clamped."},
    {0x0004000F,
     "The operation cannot be completed because the object still has references that exist."},
    {0x00040200, "The condition has already been acknowleged."},
    {0x00040201, "The buffer time parameter was invalid."},
    {0x00040202, "The max size parameter was invalid."},
    {0xC0040001, "The value of the handle is invalid."},
    {0xC0040004,
     "The server cannot convert the data between the requested data type and the canonical data "
     "type."},
    {0xC0040005, "The requested operation cannot be done on a public group."},
    {0xC0040006, "The Items AccessRights do not allow the operation."},
    {0xC0040007, "The item is no longer available in the server address space."},
    {0xC0040008, "The item definition does not conform to the server's syntax."},
    {0xC0040009, "The filter string was not valid."},
    {0xC004000A, "The item's access path is not known to the server."},
    {0xC004000B, "The value was out of range."},
    {0xC004000C, "Duplicate name not allowed."},
    {0xC0040010, "The server's configuration file is an invalid format."},
    {0xC0040011, "The server could not locate the requested object."},
    {0xC0040203, "The server does not recognise the passed property ID."},
    {0xC0040204, "The time does not match the latest active time."},
    {0xC0040205, "A refresh is currently in progress."},
    {0xC0040206, "Information is not available."},
};

// The system's message texts of the codes this server hands out.
const CodeText kSystemTexts[] = {
    {0x00000000, "The operation completed successfully.\r\n"},
    {0x00000001, "Incorrect function.\r\n"},
    {0x80004001, "Not implemented\r\n"},
    {0x80004002, "No such interface supported\r\n"},
    {0x80004003, "Invalid pointer\r\n"},
    {0x80004005, "Unspecified error\r\n"},
    {0x8007000E, "Not enough storage is available to complete this operation.\r\n"},
    {0x80070057, "The parameter is incorrect.\r\n"},
    {0x80020005, "Type mismatch.\r\n"},
    {0x8002000A, "Out of present range.\r\n"},
    {0x8001010E,
     "The application called an interface that was marshalled for a different "
     "thread.\r\n"},
    {0x80040154, "Class not registered\r\n"},
    {0x80040110, "Class does not support aggregation (or class object is remote)\r\n"},
};

// Linear scan returning the first entry whose code matches, or nullptr when none does.
const char* Find(const CodeText* table, size_t n, uint32_t code) {
  for (size_t i = 0; i < n; ++i) {
    if (table[i].code == code) return table[i].text;
  }
  return nullptr;
}

}  // namespace

std::string OpcErrorText(qv::com::HRESULT code) {
  const auto bits = static_cast<uint32_t>(code);
  // A hit in the OPC table is returned untrimmed, so these texts keep their final period.
  if (const char* text = Find(kOpcTexts, std::size(kOpcTexts), bits)) return text;
  const char* system = Find(kSystemTexts, std::size(kSystemTexts), bits);
  if (!system) return std::string();
  std::string text = system;
  // Strips every trailing byte below '!' and every trailing period. For example, "Type
  // mismatch.\r\n" loses '\n', '\r' and '.' and becomes "Type mismatch".
  while (!text.empty() && (static_cast<unsigned char>(text.back()) < '!' || text.back() == '.'))
    text.pop_back();
  return text;
}

}  // namespace qv::opc
