// Texts of readings written as XML character data. Readings are 8-bit texts
// in the system code page (Windows-1252); an XML document is UTF-8 unless its
// declaration says otherwise, and XML 1.0 forbids most control characters.
#ifndef QV_STORAGE_FILES_XML_TEXT_H_
#define QV_STORAGE_FILES_XML_TEXT_H_

#include <string>
#include <string_view>

namespace qv {

// Appends `text` to `out` as element content that reads back as the same
// characters: bytes 0x80-0xFF converted from Windows-1252 to UTF-8 (or to
// character references when `ascii_only`, for documents declared in another
// encoding), "&", "<" and ">" escaped, carriage return as "&#13;" (a parser
// would turn a raw one into a line feed), and the control characters XML 1.0
// forbids (0x00-0x08, 0x0B, 0x0C, 0x0E-0x1F) replaced by U+FFFD.
void AppendXmlText(std::string& out, std::string_view text, bool ascii_only = false);

// Appends one byte of a reading's text in UTF-8: 0x80-0xFF converted from
// Windows-1252, the rest as it is.
void AppendCodePageByte(std::string& out, char byte);

// Appends "<name>", the text as AppendXmlText writes it, and "</name>".
void AppendXmlElement(std::string& out, std::string_view name, std::string_view text,
                      bool ascii_only = false);

}  // namespace qv

#endif  // QV_STORAGE_FILES_XML_TEXT_H_
