/*
 * Loads an .xlsx package held in memory and edits it in place. Load opens the zip, LoadPackage
 * follows the package relationships to the workbook part and its relationships, and LoadSheets
 * parses each <sheet> with a worksheet relationship into a TSheet that owns its own pugixml
 * document. AppendRow writes inline-string cells into that document. AddSheet and RenameSheet edit
 * the shared content-types, workbook and workbook-relationship documents. Each edit raises a
 * Changed flag. Save passes only the flagged parts to RewriteZip over the kept archive and clears
 * the flags once the file is written; Revert reloads from that kept archive.
 */
#include "platform/workbook/ooxml_workbook.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include "platform/workbook/cell_text.h"
#include "platform/workbook/new_workbook.h"
#include "platform/workbook/package_paths.h"

namespace qv {
namespace {

// Whitespace-only text is kept where it is an element's only content (a
// cell of blanks); indentation between elements is not needed.
constexpr unsigned kParseFlags =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single;

// An empty ending matches any text; an ending longer than the text never matches.
bool EndsWith(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

// Compares the LocalName of the element's name, so a prefixed "x:row" counts as "row", which the
// prefixed-sheet test relies on; text and other non-element nodes never match.
bool HasLocalName(pugi::xml_node node, std::string_view name) {
  return node.type() == pugi::node_element && LocalName(node.name()) == name;
}

// Returns the first matching element child, or a null node, which tests false, when there is none.
pugi::xml_node ChildNamed(pugi::xml_node parent, std::string_view name) {
  for (pugi::xml_node child : parent.children()) {
    if (HasLocalName(child, name)) return child;
  }
  return {};
}

// The prefix of an element's name, with its ":" ("x:" of "x:sheetData").
std::string PrefixOf(pugi::xml_node node) {
  // Trace: for "x:sheetData" (11 chars), LocalName is "sheetData" (9), which leaves "x:"; an
  // unprefixed name gives "".
  const std::string_view name = node.name();
  return std::string(name.substr(0, name.size() - LocalName(name).size()));
}

// The relationship id of a <sheet>: its attribute "id" of any prefix.
pugi::xml_attribute RelationshipIdOf(pugi::xml_node sheet) {
  // An unprefixed "id" is skipped and only a prefixed one such as "r:id" is taken; with none, the
  // null attribute's value() is "".
  for (pugi::xml_attribute attribute : sheet.attributes()) {
    const std::string_view name = attribute.name();
    if (name != "id" && LocalName(name) == "id") return attribute;
  }
  return {};
}

// Reads the part and parses it with kParseFlags; parse_declaration keeps the <?xml?> node so that
// PartText can rewrite its encoding. On a read or parse failure, `error` says why.
bool ParsePart(const TZipReader& reader, const std::string& part, pugi::xml_document& doc,
               std::string& error) {
  std::string text;
  if (!reader.Read(part, text, error)) return false;
  const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size(), kParseFlags);
  if (!parsed) {
    error = "part " + part + " is not XML: " + parsed.description();
    return false;
  }
  return true;
}

// The target of the first relationship in `rels` whose type ends in `type`
// (and whose id is `id` when given).
pugi::xml_node FindRelationship(const pugi::xml_document& rels, std::string_view type,
                                std::string_view id = {}) {
  for (pugi::xml_node rel : rels.document_element().children()) {
    if (!HasLocalName(rel, "Relationship")) continue;
    // The id is compared only when given, so LoadPackage's call takes the first relationship of
    // the type.
    if (!id.empty() && id != rel.attribute("Id").value()) continue;
    // Matching by ending lets "/worksheet" match the full relationship type URI.
    if (EndsWith(rel.attribute("Type").value(), type)) return rel;
  }
  return {};
}

// Accepts only a whole decimal number in 1..kWorkbookMaxRows: a sign, blanks, trailing text, "0"
// or an overflow makes it false.
bool ParseRowNumber(const char* text, int64_t& row) {
  const char* end = text + std::strlen(text);
  const auto [stop, problem] = std::from_chars(text, end, row);
  return problem == std::errc() && stop == end && row >= 1 && row <= kWorkbookMaxRows;
}

// Splits a cell reference "AB12" into column and row; false when malformed.
bool ParseCellReference(std::string_view text, size_t& column, int64_t& row) {
  column = 0;
  size_t at = 0;
  // Reads at most three capital letters, in base 26 with A=1: "AB12" gives column 1*26+2=28 and
  // row 12. A lowercase or missing column leaves 0 and returns false.
  while (at < text.size() && text[at] >= 'A' && text[at] <= 'Z' && at < 3) {
    column = column * 26 + static_cast<size_t>(text[at] - 'A' + 1);
    ++at;
  }
  if (column == 0) return false;
  // Copied because ParseRowNumber needs a NUL-terminated string.
  const std::string digits(text.substr(at));
  return ParseRowNumber(digits.c_str(), row);
}

// A pugixml writer that appends all output to the referenced string, which must outlive the
// writer.
class TStringWriter : public pugi::xml_writer {
 public:
  explicit TStringWriter(std::string& out) : out_(out) {}
  void write(const void* data, size_t size) override {
    out_.append(static_cast<const char*>(data), size);
  }

 private:
  std::string& out_;
};

// The part as UTF-8 text; a declaration naming another encoding is
// corrected, since the text is written as UTF-8 whatever it was read as.
std::string PartText(const pugi::xml_document& doc) {
  // Only an existing encoding attribute is rewritten; no declaration or attribute is added.
  pugi::xml_node declaration = doc.first_child();
  if (declaration.type() == pugi::node_declaration && declaration.attribute("encoding")) {
    declaration.attribute("encoding").set_value("UTF-8");
  }
  std::string text;
  TStringWriter writer(text);
  // format_raw adds no indentation or newlines, and encoding_utf8 matches the declaration just
  // rewritten.
  doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
  return text;
}

void AddCell(pugi::xml_node row, const std::string& prefix, const std::string& reference,
             const std::string& text) {
  // The names carry the sheet's prefix so that the cell shares the namespace of its <sheetData>.
  // The text goes inline in <is><t>, so no shared-strings part is touched.
  pugi::xml_node cell = row.append_child((prefix + "c").c_str());
  cell.append_attribute("r").set_value(reference.c_str());
  cell.append_attribute("t").set_value("inlineStr");
  pugi::xml_node value =
      cell.append_child((prefix + "is").c_str()).append_child((prefix + "t").c_str());
  const std::string xml_text = CellXmlText(text);
  // Example: " 5" or "a\tb" gets xml:space="preserve" so that readers keep the blanks; "5 5" does
  // not.
  if (!xml_text.empty() && (std::isspace(static_cast<unsigned char>(xml_text.front())) ||
                            std::isspace(static_cast<unsigned char>(xml_text.back())) ||
                            xml_text.find_first_of("\t\n") != std::string::npos)) {
    value.append_attribute("xml:space").set_value("preserve");
  }
  value.text().set(xml_text.c_str());
}

}  // namespace

// archive_ is replaced and the state reset first, and the reader opens the member, not the
// moved-from parameter. Each step runs only when the one before it succeeded.
bool TOoxmlWorkbook::Load(std::string archive, std::string& error) {
  archive_ = std::move(archive);
  sheets_.clear();
  workbook_changed_ = false;
  TZipReader reader;
  return reader.Open(archive_, error) && LoadPackage(reader, error) && LoadSheets(reader, error);
}

bool TOoxmlWorkbook::LoadPackage(const TZipReader& reader, std::string& error) {
  pugi::xml_document package_rels;
  if (!ParsePart(reader, "[Content_Types].xml", content_types_, error) ||
      !ParsePart(reader, "_rels/.rels", package_rels, error)) {
    return false;
  }
  // When there is no officeDocument relationship, the node is null and its Target reads as empty.
  const pugi::xml_node office = FindRelationship(package_rels, "/officeDocument");
  workbook_part_ = ResolveTarget("", office.attribute("Target").value());
  if (workbook_part_.empty()) {
    error = "the package names no workbook";
    return false;
  }
  // The workbook's relationship part name is derived from the workbook part. Both parts are parsed
  // before the root element is checked.
  workbook_rels_part_ = RelationshipsPart(workbook_part_);
  if (!ParsePart(reader, workbook_part_, workbook_, error) ||
      !ParsePart(reader, workbook_rels_part_, workbook_rels_, error)) {
    return false;
  }
  if (!HasLocalName(workbook_.document_element(), "workbook")) {
    error = "part " + workbook_part_ + " is not a workbook";
    return false;
  }
  return true;
}

// Chart sheets and other sheet kinds are passed over: only worksheets count.
bool TOoxmlWorkbook::LoadSheets(const TZipReader& reader, std::string& error) {
  // A missing <sheets> gives a null node with no children, which ends in the no-worksheet error
  // below.
  const pugi::xml_node list = ChildNamed(workbook_.document_element(), "sheets");
  const std::string folder = PartFolder(workbook_part_);
  for (pugi::xml_node entry : list.children()) {
    if (!HasLocalName(entry, "sheet")) continue;
    const pugi::xml_node rel =
        FindRelationship(workbook_rels_, "/worksheet", RelationshipIdOf(entry).value());
    // The empty-id test is needed because FindRelationship ignores an empty id and would otherwise
    // return the first worksheet relationship for an entry that has none. Chart sheets fail the
    // type match.
    if (!rel || RelationshipIdOf(entry).empty()) continue;
    TSheet sheet;
    sheet.Entry = entry;
    sheet.Part = ResolveTarget(folder, rel.attribute("Target").value());
    // The target is resolved against the workbook's folder; a single unreadable worksheet fails
    // the whole load.
    if (sheet.Part.empty() || !LoadSheet(reader, sheet, error)) return false;
    sheets_.push_back(std::move(sheet));
  }
  // Refusing a workbook without worksheets guarantees that AddSheet's sheets_.front() exists after
  // a successful load.
  if (sheets_.empty()) {
    error = "the workbook has no worksheet";
    return false;
  }
  return true;
}

// Rows without a number are numbered here (one below the row before, as
// readers count them), so that rows can later be found by number.
bool TOoxmlWorkbook::LoadSheet(const TZipReader& reader, TSheet& sheet, std::string& error) {
  // The unique_ptr keeps the document at one address, so Entry, Data and Dimension stay valid when
  // the TSheet moves into a reallocating sheets_.
  sheet.Doc = std::make_unique<pugi::xml_document>();
  if (!ParsePart(reader, sheet.Part, *sheet.Doc, error)) return false;
  const pugi::xml_node root = sheet.Doc->document_element();
  sheet.Data = ChildNamed(root, "sheetData");
  if (!HasLocalName(root, "worksheet") || !sheet.Data) {
    error = "part " + sheet.Part + " is not a worksheet";
    return false;
  }
  sheet.Dimension = ChildNamed(root, "dimension");
  sheet.Prefix = PrefixOf(sheet.Data);
  int64_t previous = 0;
  for (pugi::xml_node row : sheet.Data.children()) {
    if (!HasLocalName(row, "row")) continue;
    // Example: an unnumbered row after <row r="5"> becomes 6, and an unnumbered first row becomes
    // 1. An explicit r must parse within range; an implied number must not pass the maximum.
    int64_t number = previous + 1;
    pugi::xml_attribute r = row.attribute("r");
    if (r ? !ParseRowNumber(r.value(), number) : number > kWorkbookMaxRows) {
      error = "part " + sheet.Part + " has a bad row number";
      return false;
    }
    // The implied number is written into the row because RowAt finds rows only by their r
    // attribute.
    if (!r) row.append_attribute("r").set_value(static_cast<long long>(number));
    // Only rows holding a <c> raise LastRow, so empty formatted rows don't. With its default of 1,
    // a sheet without cells appends at row 2.
    if (ChildNamed(row, "c")) sheet.LastRow = std::max(sheet.LastRow, number);
    previous = number;
  }
  return true;
}

int64_t TOoxmlWorkbook::LastRow(int sheet) const {
  // An index out of range gives 0 instead of an error.
  if (sheet < 0 || sheet >= SheetCount()) return 0;
  return sheets_[static_cast<size_t>(sheet)].LastRow;
}

bool TOoxmlWorkbook::AppendRow(int sheet, const std::vector<std::string>& cells,
                               std::string& error) {
  // Every limit is checked before any node is made, so a refused row leaves the sheet untouched.
  if (sheet < 0 || sheet >= SheetCount()) {
    error = "no worksheet " + std::to_string(sheet + 1);
    return false;
  }
  TSheet& target = sheets_[static_cast<size_t>(sheet)];
  // The new row is always one past the last row with cells, whatever empty rows follow it.
  const int64_t number = target.LastRow + 1;
  if (number > kWorkbookMaxRows) {
    error = "the worksheet is full (" + std::to_string(kWorkbookMaxRows) + " rows)";
    return false;
  }
  if (cells.size() > kWorkbookMaxColumns) {
    error = "more than " + std::to_string(kWorkbookMaxColumns) + " cells in a row";
    return false;
  }
  for (const std::string& text : cells) {
    // The length is counted in bytes of the std::string.
    if (text.size() > kWorkbookMaxCellChars) {
      error = "a cell text longer than " + std::to_string(kWorkbookMaxCellChars) + " characters";
      return false;
    }
  }
  // Cell references are the column letters from 1 plus the row digits: the third cell of row 12 is
  // "C12".
  pugi::xml_node row = RowAt(target, number);
  const std::string digits = std::to_string(number);
  for (size_t column = 0; column < cells.size(); ++column) {
    AddCell(row, target.Prefix, ColumnLetters(column + 1) + digits, cells[column]);
  }
  // Only the sheet's part is flagged; the workbook parts stay unflagged.
  ExtendDimension(target, number, cells.size());
  target.LastRow = number;
  target.Changed = true;
  return true;
}

// The row element numbered `row`, made where the order of rows wants it.
// Rows at or past it can only be empty ones (kept for their formats), so
// the search from the end is short.
pugi::xml_node TOoxmlWorkbook::RowAt(TSheet& sheet, int64_t row) {
  // Walks backward and skips non-row children. Example: with rows 5 (cells) and 9 (empty), a
  // request for 6 passes 9, stops at 5 and inserts after it, so the new row lands before 9.
  pugi::xml_node after = sheet.Data.last_child();
  for (; after; after = after.previous_sibling()) {
    if (!HasLocalName(after, "row")) continue;
    const int64_t number = after.attribute("r").as_llong();
    // An existing empty row with the wanted number is reused, keeping its attributes.
    if (number == row) return after;
    if (number < row) break;
  }
  // When no lower-numbered row exists, after is null and the new row becomes the first child of
  // sheetData.
  pugi::xml_node made = after ? sheet.Data.insert_child_after((sheet.Prefix + "row").c_str(), after)
                              : sheet.Data.prepend_child((sheet.Prefix + "row").c_str());
  made.append_attribute("r").set_value(static_cast<long long>(row));
  return made;
}

void TOoxmlWorkbook::ExtendDimension(TSheet& sheet, int64_t row, size_t columns) {
  // A sheet without <dimension> gets none.
  if (!sheet.Dimension) return;
  pugi::xml_attribute ref = sheet.Dimension.attribute("ref");
  // A missing ref is added empty; the empty value then fails to parse and the range restarts at
  // A1.
  if (!ref) ref = sheet.Dimension.append_attribute("ref");
  std::string_view text = ref.value();
  // "A1:B3" splits into "A1" and "B3". A lone "A1" without a colon serves as both ends.
  std::string_view first = text.substr(0, text.find(':'));
  std::string_view last =
      text.substr(text.find(':') == std::string_view::npos ? 0 : text.find(':') + 1);
  size_t first_column = 0, last_column = 0;
  int64_t first_row = 0, last_row = 0;
  if (!ParseCellReference(first, first_column, first_row) ||
      !ParseCellReference(last, last_column, last_row)) {
    first_column = 1;
    first_row = 1;
  }
  // The range only grows, and the last column is at least 1 even for an empty row. Trace: "A1"
  // plus two cells at row 2 gives "A1:B2".
  last_column = std::max(last_column, std::max<size_t>(columns, 1));
  last_row = std::max(last_row, row);
  const std::string value = ColumnLetters(first_column) + std::to_string(first_row) + ":" +
                            ColumnLetters(last_column) + std::to_string(last_row);
  ref.set_value(value.c_str());
}

bool TOoxmlWorkbook::CheckSheetName(const std::string& name, int except, std::string& error) const {
  // Refused names: empty, over 31 bytes, containing a byte below 0x20 or any of []:*?/\, or
  // starting or ending with an apostrophe.
  const bool bad_char = std::any_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || std::strchr("[]:*?/\\", c) != nullptr;
  });
  if (name.empty() || name.size() > 31 || bad_char || name.front() == '\'' || name.back() == '\'') {
    error = "not a worksheet name: " + name;
    return false;
  }
  // The wanted name is put in the stored CellXmlText form and compared byte by byte with
  // std::toupper, so "readings" clashes with "Readings".
  const std::string wanted = CellXmlText(name);
  for (int i = 0; i < SheetCount(); ++i) {
    const std::string_view have = sheets_[static_cast<size_t>(i)].Entry.attribute("name").value();
    const bool same = have.size() == wanted.size() &&
                      std::equal(have.begin(), have.end(), wanted.begin(), [](char a, char b) {
                        return std::toupper(static_cast<unsigned char>(a)) ==
                               std::toupper(static_cast<unsigned char>(b));
                      });
    // `except` skips one index so that a rename can change the case of the sheet's own name;
    // AddSheet passes -1 to check all sheets.
    if (i != except && same) {
      error = "a worksheet is already named " + name;
      return false;
    }
  }
  return true;
}

std::string TOoxmlWorkbook::NewSheetPart() const {
  // Starts at the sheet count plus one and counts up, skipping names used by loaded sheets or by
  // any content-type PartName (which carries a leading "/"). Example: with one sheet, "sheet2.xml"
  // under the workbook folder is tried first.
  for (size_t number = sheets_.size() + 1;; ++number) {
    const std::string part =
        PartFolder(workbook_part_) + "worksheets/sheet" + std::to_string(number) + ".xml";
    bool used = false;
    for (const TSheet& sheet : sheets_) used = used || sheet.Part == part;
    for (pugi::xml_node type : content_types_.document_element().children()) {
      used = used || ("/" + part) == type.attribute("PartName").value();
    }
    if (!used) return part;
  }
}

std::string TOoxmlWorkbook::NewRelationshipId() const {
  // Returns the smallest "rIdN", counting from 1, that no workbook relationship uses as its Id.
  for (size_t number = 1;; ++number) {
    const std::string id = "rId" + std::to_string(number);
    bool used = false;
    for (pugi::xml_node rel : workbook_rels_.document_element().children()) {
      used = used || id == rel.attribute("Id").value();
    }
    if (!used) return id;
  }
}

// The new sheet is written into the workbook part, its relationships and
// the content types; its own part is made from an empty worksheet.
bool TOoxmlWorkbook::AddSheet(const std::string& name, std::string& error) {
  // The name is checked before anything is touched, so a refused name changes nothing.
  if (!CheckSheetName(name, -1, error)) return false;
  TSheet sheet;
  sheet.Part = NewSheetPart();
  sheet.Doc = std::make_unique<pugi::xml_document>();
  // Prefix stays "" and LastRow stays at its default of 1, so the first append goes to row 2.
  sheet.Doc->load_string(EmptyWorksheetXml(), kParseFlags);
  sheet.Data = ChildNamed(sheet.Doc->document_element(), "sheetData");
  sheet.Dimension = ChildNamed(sheet.Doc->document_element(), "dimension");
  sheet.Changed = true;

  const std::string id = NewRelationshipId();
  pugi::xml_node rel = workbook_rels_.document_element().append_child(
      (PrefixOf(workbook_rels_.document_element()) + "Relationship").c_str());
  rel.append_attribute("Id").set_value(id.c_str());
  rel.append_attribute("Type").set_value(kWorksheetRelationship);
  rel.append_attribute("Target").set_value(
      sheet.Part.substr(PartFolder(workbook_part_).size()).c_str());

  pugi::xml_node types = content_types_.document_element();
  pugi::xml_node type = types.append_child((PrefixOf(types) + "Override").c_str());
  type.append_attribute("PartName").set_value(("/" + sheet.Part).c_str());
  type.append_attribute("ContentType").set_value(kWorksheetContentType);

  // The new <sheet> copies the element name and id-attribute name (such as "r:id") of the first
  // entry, so it shares their prefixes. Its sheetId is one above the largest among the siblings.
  const pugi::xml_node first = sheets_.front().Entry;
  std::string id_name = RelationshipIdOf(first).name();
  long long sheet_id = 0;
  for (pugi::xml_node entry : first.parent().children()) {
    sheet_id = std::max(sheet_id, entry.attribute("sheetId").as_llong());
  }
  sheet.Entry = first.parent().append_child(first.name());
  sheet.Entry.append_attribute("name").set_value(CellXmlText(name).c_str());
  sheet.Entry.append_attribute("sheetId").set_value(sheet_id + 1);
  sheet.Entry.append_attribute(id_name.c_str()).set_value(id.c_str());
  sheets_.push_back(std::move(sheet));
  // Only the package parts are flagged here; the new sheet's own part is written because its
  // Changed is true.
  workbook_changed_ = true;
  return true;
}

bool TOoxmlWorkbook::RenameSheet(int sheet, const std::string& name, std::string& error) {
  if (sheet < 0 || sheet >= SheetCount()) {
    error = "no worksheet " + std::to_string(sheet + 1);
    return false;
  }
  if (!CheckSheetName(name, sheet, error)) return false;
  // The name is stored in the form CellXmlText gives.
  sheets_[static_cast<size_t>(sheet)].Entry.attribute("name").set_value(CellXmlText(name).c_str());
  workbook_changed_ = true;
  return true;
}

std::vector<TZipPart> TOoxmlWorkbook::ChangedParts() const {
  std::vector<TZipPart> parts;
  // Each flagged sheet is serialized from its document. The three package parts go together, only
  // when workbook_changed_ is set.
  for (const TSheet& sheet : sheets_) {
    if (sheet.Changed) parts.emplace_back(sheet.Part, PartText(*sheet.Doc));
  }
  if (workbook_changed_) {
    parts.emplace_back("[Content_Types].xml", PartText(content_types_));
    parts.emplace_back(workbook_part_, PartText(workbook_));
    parts.emplace_back(workbook_rels_part_, PartText(workbook_rels_));
  }
  return parts;
}

bool TOoxmlWorkbook::Save(TEnv* env, const std::string& path, std::string& error) {
  std::string archive;
  // RewriteZip copies every part not in the changed list from archive_.
  if (!RewriteZip(archive_, ChangedParts(), archive, error)) return false;
  if (!env->WriteFileAtomic(path, archive)) {
    error = "cannot write " + path;
    return false;
  }
  // archive_ and the flags change only after the file is written, so a failed write keeps every
  // edit pending for a retry.
  archive_ = std::move(archive);
  workbook_changed_ = false;
  for (TSheet& sheet : sheets_) sheet.Changed = false;
  return true;
}

bool TOoxmlWorkbook::Revert(std::string& error) {
  // The copy is needed because Load takes its argument by value and replaces archive_, which drops
  // every unsaved edit.
  std::string archive = archive_;
  return Load(std::move(archive), error);
}

std::unique_ptr<IWorkbook> TOoxmlWorkbookProvider::Open(TEnv* env, const std::string& path,
                                                        std::string& error) {
  std::string bytes;
  if (!env->ReadWholeFile(path, bytes)) {
    error = "cannot read " + path;
    return nullptr;
  }
  auto book = std::make_unique<TOoxmlWorkbook>();
  // Load's reason is prefixed with the path.
  if (!book->Load(std::move(bytes), error)) {
    error = path + " is not a readable workbook: " + error;
    return nullptr;
  }
  return book;
}

std::unique_ptr<IWorkbook> TOoxmlWorkbookProvider::Create() {
  std::string archive;
  std::string error;
  auto book = std::make_unique<TOoxmlWorkbook>();
  // The package is built from NewWorkbookParts with no base archive and then loaded like a read
  // file. The error text is discarded; failure gives null.
  if (!RewriteZip({}, NewWorkbookParts(), archive, error) || !book->Load(archive, error)) {
    return nullptr;
  }
  return book;
}

}  // namespace qv
