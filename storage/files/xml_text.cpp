#include "storage/files/xml_text.h"

#include <cstdint>

namespace qv {

namespace {

// Windows-1252 code points of the bytes 0x80-0x9F; the five bytes the code
// page leaves unassigned keep their C1 code points, as Windows converts them.
constexpr uint16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr uint32_t kReplacement = 0xFFFD;

uint32_t CodePointOf(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return kHighControls[byte - 0x80];
  return byte;
}

bool ForbiddenControl(unsigned char byte) {
  return byte < 0x20 && byte != 0x09 && byte != 0x0A && byte != 0x0D;
}

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

void AppendReference(std::string& out, uint32_t code) {
  out += "&#";
  out += std::to_string(code);
  out += ';';
}

// A byte written as it is: ASCII that is neither markup nor a control.
bool PlainByte(unsigned char byte) {
  return byte >= 0x20 && byte < 0x80 && byte != '&' && byte != '<' && byte != '>';
}

}  // namespace

// Runs of plain bytes are appended whole: every element of every stored
// reading passes here.
void AppendXmlText(std::string& out, std::string_view text, bool ascii_only) {
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (PlainByte(static_cast<unsigned char>(text[i]))) continue;
    out.append(text.substr(run, i - run));
    run = i + 1;
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '&':
        out += "&amp;";
        continue;
      case '<':
        out += "&lt;";
        continue;
      case '>':
        out += "&gt;";
        continue;
      case '\r':
        out += "&#13;";
        continue;
      default:
        break;
    }
    if (byte < 0x80 && !ForbiddenControl(byte)) {
      out += c;
      continue;
    }
    const uint32_t code = ForbiddenControl(byte) ? kReplacement : CodePointOf(byte);
    if (ascii_only) {
      AppendReference(out, code);
    } else {
      AppendUtf8(out, code);
    }
  }
  out.append(text.substr(run));
}

void AppendCodePageByte(std::string& out, char byte) {
  AppendUtf8(out, CodePointOf(static_cast<unsigned char>(byte)));
}

void AppendXmlElement(std::string& out, std::string_view name, std::string_view text,
                      bool ascii_only) {
  out += '<';
  out += name;
  out += '>';
  AppendXmlText(out, text, ascii_only);
  out += "</";
  out += name;
  out += '>';
}

}  // namespace qv
