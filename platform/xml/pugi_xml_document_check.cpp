/*
 * Decides whether an existing XML document can take more DATA elements, and where they go. Check
 * settles the encoding from the byte order mark and the declaration. ParseWhole then runs the text
 * through pugixml and through extra checks on bytes, UTF-8, names, references and node placement,
 * and builds the plan: the bytes to keep, what to write before the new elements and the tail after
 * them. When the whole text fails and its root is not another element, Check cuts it after the
 * last complete DATA element, closes the root and parses that again. If the result passes with the
 * same cut, the document counts as repairable.
 */
#include "platform/xml/pugi_xml_document_check.h"

#include <cctype>
#include <cstring>
#include <pugixml.hpp>
#include <set>
#include <string>

namespace qv {

namespace {

// kAsciiCompatible stands for the single-byte encodings EncodingOf names; Check marks their plans
// AsciiOnly, and ParseWhole hands them to pugixml as Latin-1.
enum class TEncoding { kUtf8, kAsciiCompatible, kUnsupported };

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

size_t BomLength(std::string_view content) { return StartsWith(content, "\xEF\xBB\xBF") ? 3 : 0; }

// Reads the XML declaration at the start of `content` (after a byte order
// mark), as XML 1.0 writes it: version "1.n", then optionally an encoding
// name and standalone "yes" or "no", in that order. `encoding` gets the
// encoding in lower case ("utf-8" without a declaration or an encoding).
// False when the declaration is malformed.
bool ReadDeclaration(std::string_view content, std::string& encoding) {
  encoding = "utf-8";
  std::string_view text = content.substr(BomLength(content));
  if (!StartsWith(text, "<?xml")) return true;
  // "<?xml-stylesheet ...?>" and the like are processing instructions.
  if (text.size() > 5 && !IsSpace(text[5]) && text[5] != '?') return true;
  // Past the check above, byte 5 is a blank or "?", so "<?xml?>" and a bare "<?xml" are malformed.
  if (text.size() <= 5 || !IsSpace(text[5])) return false;
  size_t at = 5;
  auto skip_space = [&] {
    const size_t from = at;
    while (at < text.size() && IsSpace(text[at])) ++at;
    return at > from;
  };
  // One pseudo-attribute `name` = quoted value; false when it is not next.
  auto attribute = [&](std::string_view name, std::string& value) {
    // Each failure rewinds `at` to where the name began, so the caller can go on to try the next
    // name from the same spot.
    const size_t from = at;
    if (text.substr(at, name.size()) != name) return false;
    at += name.size();
    skip_space();
    if (at >= text.size() || text[at] != '=') return at = from, false;
    ++at;
    skip_space();
    if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) return at = from, false;
    // The value ends at the next quote of the kind that opened it, so a double quote may sit
    // inside single quotes.
    const size_t end = text.find(text[at], at + 1);
    if (end == std::string_view::npos) return at = from, false;
    value = std::string(text.substr(at + 1, end - at - 1));
    at = end + 1;
    return true;
  };
  std::string version;
  skip_space();
  // The version must be "1." followed by at least one digit: "1.0" and "1.10" pass, while "1.",
  // "2.5" and "1.0a" fail.
  if (!attribute("version", version) || version.size() < 3 || !StartsWith(version, "1.") ||
      version.find_first_not_of("0123456789", 2) != std::string::npos) {
    return false;
  }
  // `spaced` tells whether blanks came before the next token. In "version='1.0'x" none did, so
  // both optional names are skipped and the final "?>" test fails at the x.
  bool spaced = skip_space();
  std::string value;
  if (spaced && attribute("encoding", value)) {
    // An encoding name starts with a letter and holds only letters, digits, ".", "_" and "-".
    if (value.empty() || !std::isalpha(static_cast<unsigned char>(value[0]))) return false;
    for (const char c : value) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') {
        return false;
      }
    }
    encoding = Lower(value);
    spaced = skip_space();
  }
  // standalone may follow the version or the encoding, after blanks, and takes only "yes" or "no".
  if (spaced && attribute("standalone", value)) {
    if (value != "yes" && value != "no") return false;
    skip_space();
  }
  return text.substr(at, 2) == "?>";
}

// Only encodings in which ASCII bytes are ASCII characters can take the
// store's elements; all but UTF-8 take them as ASCII with references.
TEncoding EncodingOf(std::string_view content, std::string& name) {
  // A UTF-16 byte order mark, or a zero byte among the first four bytes, means a two- or four-byte
  // encoding, which the byte checks below cannot read.
  if (StartsWith(content, "\xFE\xFF") || StartsWith(content, "\xFF\xFE") ||
      content.substr(0, 4).find('\0') != std::string_view::npos) {
    name = "UTF-16 or UTF-32";
    return TEncoding::kUnsupported;
  }
  if (!ReadDeclaration(content, name)) {
    name = "a malformed XML declaration";
    return TEncoding::kUnsupported;
  }
  if (name == "utf-8" || name == "utf8") return TEncoding::kUtf8;
  if (name == "us-ascii" || name == "ascii" || name == "latin1" || name == "latin-1" ||
      StartsWith(name, "iso-8859-") || StartsWith(name, "iso8859-") ||
      StartsWith(name, "iso_8859-") || StartsWith(name, "windows-125") ||
      StartsWith(name, "cp125")) {
    return TEncoding::kAsciiCompatible;
  }
  if (name.empty()) name = "unreadable";
  return TEncoding::kUnsupported;
}

// Whether `code` is a character XML 1.0 allows.
bool IsXmlChar(uint32_t code) {
  // The surrogates D800 to DFFF and the values FFFE and FFFF fall outside every range.
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// Bytes no XML 1.0 document may hold in an ASCII-compatible encoding.
bool HasForbiddenBytes(std::string_view text) {
  // Only control bytes other than tab, line feed and carriage return are refused. Bytes from 0x80
  // on are left to the UTF-8 check or to the single-byte encoding.
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && byte != 0x9 && byte != 0xA && byte != 0xD) return true;
  }
  return false;
}

// Whether `text` is UTF-8 of XML characters only.
bool IsXmlUtf8(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
      ++at;
      continue;
    }
    int length = 0;
    uint32_t code = 0;
    // Leads C0 and C1 could only start overlong two-byte forms, and leads above F4 would pass
    // 10FFFF, so both are refused here.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, code = lead & 0x07;
    } else {
      return false;
    }
    if (at + length > text.size()) return false;
    for (int i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Indexed by length, this gives the smallest code each length may carry. E0 80 80 decodes to
    // 0, below 0x800, so that overlong form fails.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || !IsXmlChar(code)) return false;
    at += length;
  }
  return true;
}

bool IsNameStart(uint32_t c) {
  return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
         (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(uint32_t c) {
  return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Whether the UTF-8 text `name` is an XML name (pugixml takes any byte from
// 0x80 on as a name character).
bool IsXmlName(std::string_view name) {
  if (name.empty() || !IsXmlUtf8(name)) return false;
  size_t at = 0;
  bool first = true;
  while (at < name.size()) {
    const auto lead = static_cast<unsigned char>(name[at]);
    // IsXmlUtf8 has already checked every sequence, so the lead byte alone gives the length. 0x7F
    // >> length masks its payload bits: 0x1F, 0x0F or 0x07.
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) code = (code << 6) | (name[at + i] & 0x3F);
    if (first ? !IsNameStart(code) : !IsNameChar(code)) return false;
    first = false;
    at += static_cast<size_t>(length);
  }
  return true;
}

// Whether the raw (unescaped) text holds only references XML defines: the
// five predefined entities and character references to XML characters.
// Named entities of a document type declaration pass when there is one.
bool ReferencesAreSound(std::string_view raw, bool has_doctype) {
  // References arrive here raw, so each "&" must reach a ";" and name something XML knows.
  // "&#x41;" gives 0x41 and passes; "&nbsp;" fails unless there is a document type declaration.
  for (size_t at = raw.find('&'); at != std::string_view::npos; at = raw.find('&', at + 1)) {
    const size_t end = raw.find(';', at);
    if (end == std::string_view::npos) return false;
    const std::string_view name = raw.substr(at + 1, end - at - 1);
    if (name.empty()) return false;
    if (name[0] == '#') {
      // Only a lower-case "x" marks hex, so "&#X41;" is read as decimal and fails at the X.
      const bool hex = name.size() > 1 && name[1] == 'x';
      const std::string_view digits = name.substr(hex ? 2 : 1);
      // Eight digits at most keep `code` within 32 bits in either base.
      if (digits.empty() || digits.size() > 8) return false;
      uint32_t code = 0;
      for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return false;
        code = code * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
      }
      if (!IsXmlChar(code)) return false;
      continue;
    }
    if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos") continue;
    if (!has_doctype) return false;
    // With a document type declaration the entity may be declared there, so only a name that could
    // not be one is refused.
    for (const char c : name) {
      if (IsSpace(c) || c == '&' || c == '<') return false;
    }
  }
  return true;
}

// What pugixml lets pass inside the tree but XML does not.
bool TreeIsSound(const pugi::xml_node& node, bool has_doctype) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    switch (child.type()) {
      case pugi::node_element: {
        if (!IsXmlName(child.name())) return false;
        // Names are kept as views into the tree while this loop runs; a name seen twice makes
        // insert return false.
        std::set<std::string_view> names;
        for (pugi::xml_attribute attribute : child.attributes()) {
          const std::string_view value = attribute.value();
          if (!IsXmlName(attribute.name())) return false;
          if (!names.insert(attribute.name()).second) return false;
          // With escapes off, "&lt;" stays as written, so any "<" in a value stood raw in the
          // document, which XML forbids.
          if (value.find('<') != std::string_view::npos) return false;
          if (!ReferencesAreSound(value, has_doctype)) return false;
        }
        if (!TreeIsSound(child, has_doctype)) return false;
        break;
      }
      case pugi::node_pcdata: {
        const std::string_view value = child.value();
        if (value.find("]]>") != std::string_view::npos) return false;
        if (!ReferencesAreSound(value, has_doctype)) return false;
        break;
      }
      case pugi::node_comment: {
        const std::string_view value = child.value();
        // A comment may hold no "--" and may not end with "-", which would make "--->".
        if (value.find("--") != std::string_view::npos) return false;
        if (!value.empty() && value.back() == '-') return false;
        break;
      }
      case pugi::node_pi:
        // Targets spelled "xml" in any mix of case are reserved by XML.
        if (!IsXmlName(child.name()) || Lower(child.name()) == "xml") return false;
        break;
      default:
        break;
    }
  }
  return true;
}

// Whether `text` holds only comments, processing instructions and
// whitespace (what may follow the root element).
bool IsMisc(std::string_view text) {
  // Example: "\n<!-- c -->\n<?pi x?>\n" passes, while an unclosed comment or any other text, such
  // as "junk", fails.
  size_t at = 0;
  while (at < text.size()) {
    if (IsSpace(text[at])) {
      ++at;
    } else if (StartsWith(text.substr(at), "<!--")) {
      const size_t end = text.find("-->", at + 4);
      if (end == std::string_view::npos) return false;
      at = end + 3;
    } else if (StartsWith(text.substr(at), "<?")) {
      const size_t end = text.find("?>", at + 2);
      if (end == std::string_view::npos) return false;
      at = end + 2;
    } else {
      return false;
    }
  }
  return true;
}

// Position of the last "</name" + blanks + ">" after which only comments,
// processing instructions and whitespace follow; npos if none.
size_t RootEndTag(std::string_view text, std::string_view root, size_t& after) {
  // Searching back from the end, "</QV_DATAX>" is passed over because neither a blank nor ">"
  // follows the name. An end tag followed by junk is passed over in favour of an earlier one.
  const std::string opening = "</" + std::string(root);
  for (size_t at = text.rfind(opening); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : text.rfind(opening, at - 1)) {
    size_t end = at + opening.size();
    while (end < text.size() && IsSpace(text[end])) ++end;
    if (end >= text.size() || text[end] != '>') continue;
    if (IsMisc(text.substr(end + 1))) {
      after = end + 1;
      return at;
    }
  }
  return std::string_view::npos;
}

enum class TParse { kGood, kOtherRoot, kBad };

struct TParsed {
  // Result starts as kBad, so each early return of ParseWhole reports failure with only its Reason
  // set.
  TParse Result = TParse::kBad;
  TXmlAppendPlan Plan;
};

// Checks `text` as a whole document and finds where elements go.
TParsed ParseWhole(std::string_view text, std::string_view root, bool utf8) {
  TParsed parsed;
  TXmlAppendPlan& plan = parsed.Plan;
  // These bytes are refused before pugixml parses the text. For single-byte encodings only the
  // control bytes are checked.
  if (HasForbiddenBytes(text) || (utf8 && !IsXmlUtf8(text.substr(BomLength(text))))) {
    plan.Reason = "characters XML does not allow";
    return parsed;
  }
  pugi::xml_document document;
  // parse_escapes is off so that references stay raw for ReferencesAreSound. parse_fragment lets
  // stray text and several roots into the tree, where the loop below names them.
  const unsigned options = (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_pi |
                           pugi::parse_comments | pugi::parse_declaration | pugi::parse_doctype |
                           pugi::parse_fragment;
  const pugi::xml_parse_result result = document.load_buffer(
      text.data(), text.size(), options, utf8 ? pugi::encoding_utf8 : pugi::encoding_latin1);
  if (!result) {
    plan.Reason = result.description();
    return parsed;
  }
  pugi::xml_node element;
  bool has_doctype = false;
  // position counts top-level nodes, so a declaration is accepted only as the first of them.
  int position = 0;
  for (pugi::xml_node child = document.first_child(); child;
       child = child.next_sibling(), ++position) {
    switch (child.type()) {
      case pugi::node_element:
        if (element) {
          plan.Reason = "more than one root element";
          return parsed;
        }
        element = child;
        break;
      case pugi::node_declaration:
        // Besides the position, the text itself must open with "<?xml" after any byte order mark,
        // so nothing at all may come before the declaration.
        if (position != 0 || !StartsWith(text.substr(BomLength(text)), "<?xml")) {
          plan.Reason = "a misplaced XML declaration";
          return parsed;
        }
        break;
      case pugi::node_doctype:
        if (element || has_doctype) {
          plan.Reason = "a misplaced document type declaration";
          return parsed;
        }
        has_doctype = true;
        break;
      case pugi::node_pcdata:
      case pugi::node_cdata:
        plan.Reason = "text outside the root element";
        return parsed;
      case pugi::node_comment:
      case pugi::node_pi:
        // The root's end tag is found as the last one followed only by
        // comments and processing instructions: none of those may look
        // like it, nor like the end of an empty root.
        if (element && (std::string_view(child.value()).find("</") != std::string_view::npos ||
                        std::string_view(child.value()).find("/>") != std::string_view::npos)) {
          plan.Reason = "markup in a comment after the root element";
          return parsed;
        }
        break;
      default:
        break;
    }
  }
  if (!element) {
    plan.Reason = "no root element";
    return parsed;
  }
  if (!TreeIsSound(document, has_doctype)) {
    plan.Reason = "markup XML does not allow";
    return parsed;
  }
  // For a root of another name, or one with a default namespace, Check returns this plan at once
  // and never tries a repair.
  if (root != element.name() || element.attribute("xmlns")) {
    parsed.Result = TParse::kOtherRoot;
    plan.Reason = std::string("root element ") + element.name();
    return parsed;
  }
  for (pugi::xml_node child : element.children("DATA")) {
    (void)child;
    ++plan.Elements;
  }
  size_t after = 0;
  const size_t end_tag = RootEndTag(text, root, after);
  if (end_tag != std::string_view::npos) {
    // Example: for "<QV_DATA>X</QV_DATA>\n", Keep is 10, the "<" of the end tag, and Tail is
    // "</QV_DATA>\n", so new elements go just before the end tag.
    plan.Keep = end_tag;
    plan.Tail = std::string(text.substr(end_tag));
  } else {
    // An empty root written as "<QV_DATA/>": opened once for the elements.
    size_t close = text.rfind("/>");
    // For "<QV_DATA />" the last "/>" is at 9, so Keep is 9. The kept "<QV_DATA " then gets
    // ">\r\n", the new elements and "</QV_DATA>".
    while (close != std::string_view::npos && !IsMisc(text.substr(close + 2))) {
      close = close == 0 ? std::string_view::npos : text.rfind("/>", close - 1);
    }
    // A root with children must have had an end tag followed only by comments, processing
    // instructions and whitespace; reaching here with children means none was found.
    if (element.first_child() || close == std::string_view::npos) {
      plan.Reason = "text after the root element";
      return parsed;
    }
    plan.Keep = close;
    plan.Opening = ">\r\n";
    plan.Tail = "</" + std::string(root) + ">" + std::string(text.substr(close + 2));
  }
  parsed.Result = TParse::kGood;
  return parsed;
}

// Position just after the last "</DATA" + blanks + ">" of `text`; npos if none.
size_t AfterLastDataEnd(std::string_view text) {
  for (size_t at = text.rfind("</DATA"); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : text.rfind("</DATA", at - 1)) {
    // 6 is the length of "</DATA". Blanks may come before the ">", but "</DATAX>" is passed over.
    size_t end = at + 6;
    while (end < text.size() && IsSpace(text[end])) ++end;
    if (end < text.size() && text[end] == '>') return end + 1;
  }
  return std::string_view::npos;
}

}  // namespace

TXmlAppendPlan TPugiXmlDocumentCheck::Check(std::string_view content, std::string_view root) const {
  std::string encoding;
  const TEncoding kind = EncodingOf(content, encoding);
  if (kind == TEncoding::kUnsupported) {
    TXmlAppendPlan plan;
    // The malformed-declaration text is already a phrase, while an encoding name gets "encoding "
    // put before it.
    plan.Reason = StartsWith(encoding, "a malformed") ? encoding : "encoding " + encoding;
    return plan;
  }
  const bool utf8 = kind == TEncoding::kUtf8;
  TParsed whole = ParseWhole(content, root, utf8);
  // This is set before any return of whole.Plan, failed ones included.
  whole.Plan.AsciiOnly = !utf8;
  if (whole.Result == TParse::kGood) {
    whole.Plan.Kind = TXmlDocumentKind::kAppendable;
    return whole.Plan;
  }
  if (whole.Result == TParse::kOtherRoot) return whole.Plan;
  // Cut short: the document as it stood after its last complete DATA element.
  const size_t keep = AfterLastDataEnd(content);
  if (keep == std::string_view::npos) return whole.Plan;
  const std::string opening = "\r\n";
  const std::string tail = "</" + std::string(root) + ">\r\n";
  const std::string repaired = std::string(content.substr(0, keep)) + opening + tail;
  TParsed cut = ParseWhole(repaired, root, utf8);
  // The cut is taken only if the reparsed root ends exactly where the added tail begins, so Keep,
  // Opening and Tail rebuild the document just checked.
  if (cut.Result != TParse::kGood || cut.Plan.Keep != keep + opening.size()) return whole.Plan;
  TXmlAppendPlan plan;
  plan.Kind = TXmlDocumentKind::kRepairable;
  plan.Keep = keep;
  plan.Opening = opening;
  plan.Tail = tail;
  plan.AsciiOnly = !utf8;
  // Elements counts the elements kept before the cut; the element that was cut short is lost.
  plan.Elements = cut.Plan.Elements;
  return plan;
}

}  // namespace qv
