/*
 * Renders the item texts read back from a server. ServerHealthItems lists the global items, and
 * the tab lists named by kHealthOptions and kHealthStations give the subjects whose per-field item
 * names OptionItemName and StationItemName build. Reading must take the global items first,
 * because the subject names come from those lists. The table, the JSON and the verdict then look
 * up texts by name.
 */
#include "health/health_status.h"

#include <cstdio>
#include <span>
#include <utility>
#include <vector>

#include "health/health_item_table.h"
#include "health/health_items.h"

namespace qv {
namespace {

using TItemName = std::string (*)(std::string_view subject, std::string_view field);

// The width of the options' and stations' name column.
constexpr size_t kNameWidth = 20;

// A missing item reads as empty. It prints blank in the table, as "" in a JSON string and as 0 in
// a JSON number.
std::string Text(const THealthItemTexts& items, std::string_view name) {
  auto found = items.find(name);
  return found == items.end() ? std::string() : found->second;
}

std::vector<std::string> List(const THealthItemTexts& items, std::string_view name) {
  return SplitTabList(Text(items, name));
}

std::string Padded(std::string text, size_t width) {
  // Pads to the width and always adds one separating space; longer text is kept whole. "LOGS" at
  // width 20 becomes LOGS, 16 spaces and the separator, 21 characters in all.
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text + " ";
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A number as JSON: the text when it is one, else 0.
std::string JsonNumber(const std::string& text) {
  // Accepts only digits and dots, so a sign, an exponent or empty text gives 0.
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return "0";
  return text;
}

std::string JsonValue(THealthJsonKind kind, const std::string& text) {
  switch (kind) {
    case THealthJsonKind::kNumber:
      return JsonNumber(text);
    case THealthJsonKind::kFlag:
      // Only the exact text "1" is true.
      return text == "1" ? "true" : "false";
    case THealthJsonKind::kString:
      break;
  }
  return JsonString(text);
}

// The server's items with a JSON key; "group.key" nests in the object "group".
std::string ServerJson(const THealthItemTexts& items) {
  std::string out;
  std::string_view group;
  for (const THealthItem& item : ServerHealthItems()) {
    if (item.JsonKey.empty()) continue;
    const size_t dot = item.JsonKey.find('.');
    const std::string_view item_group =
        dot == std::string_view::npos ? std::string_view() : item.JsonKey.substr(0, dot);
    std::string_view key = item.JsonKey.substr(dot == std::string_view::npos ? 0 : dot + 1);
    // The items of one group must be adjacent in ServerHealthItems' order, because a group's
    // object is closed as soon as the group changes. For example, state, queue.depth and
    // queue.highWater give "state":...,"queue":{"depth":...,"highWater":...}.
    if (item_group != group) {
      if (!group.empty()) out += "}";
      if (!out.empty()) out += ",";
      if (!item_group.empty()) out += JsonString(item_group) + ":{";
      group = item_group;
    } else if (!out.empty()) {
      out += ",";
    }
    out += JsonString(key) + ":" + JsonValue(item.Json, Text(items, item.Name));
  }
  if (!group.empty()) out += "}";
  return out;
}

// An array of one object per name of the list item: its name and its fields.
template <typename TField>
std::string SubjectsJson(const THealthItemTexts& items, std::string_view list,
                         std::span<const TField> fields, TItemName item_name) {
  std::string out = "[";
  for (const std::string& name : List(items, list)) {
    // Anything beyond the opening bracket means an object precedes this one, so a comma is due.
    if (out.size() > 1) out += ",";
    out += "{\"name\":" + JsonString(name);
    for (const TField& field : fields) {
      if (field.JsonKey.empty()) continue;
      out += "," + JsonString(field.JsonKey) + ":" +
             JsonValue(field.Json, Text(items, item_name(name, field.Field)));
    }
    out += "}";
  }
  return out + "]";
}

// The table's head: the server's items in their sentences.
std::string ServerTable(const THealthItemTexts& items) {
  std::string out;
  for (const THealthItem& item : ServerHealthItems()) {
    const std::string_view text = item.TableText;
    // Only the first {} is replaced by the item's text; text without one is copied unchanged.
    const size_t mark = text.find("{}");
    if (mark == std::string_view::npos) {
      out += text;
      continue;
    }
    out += std::string(text.substr(0, mark)) + Text(items, item.Name) +
           std::string(text.substr(mark + 2));
  }
  return out;
}

std::string Column(std::string text, size_t width) {
  // A width of 0 adds neither padding nor the separator.
  return width == 0 ? text : Padded(std::move(text), width);
}

// The table of the options or the stations: a caption line, a line each.
template <typename TField>
std::string SubjectsTable(const THealthItemTexts& items, std::string_view caption,
                          std::string_view list, std::span<const TField> fields,
                          TItemName item_name) {
  std::string out = Padded(std::string(caption), kNameWidth);
  for (const TField& field : fields) {
    // Fields without a caption are skipped in the head and in every row alike, which keeps the
    // columns aligned.
    if (!field.Caption.empty()) out += Column(std::string(field.Caption), field.Width);
  }
  out += "\n";
  for (const std::string& name : List(items, list)) {
    out += Padded(name, kNameWidth);
    for (const TField& field : fields) {
      if (field.Caption.empty()) continue;
      const std::string text = Text(items, item_name(name, field.Field));
      // Cell rewrites a text for display only; the JSON keeps the raw text.
      out += Column(field.Cell ? field.Cell(text) : text, field.Width);
    }
    out += "\n";
  }
  return out;
}

// Reads each field of every name the list item names; the names are taken
// before the reads add to `items`.
template <typename TField>
bool ReadSubjects(const std::function<bool(const std::string&)>& take,
                  const THealthItemTexts& items, std::string_view list,
                  std::span<const TField> fields, TItemName item_name) {
  // The list is split into a temporary before the loop, so the texts take adds to items cannot
  // change the names walked. The first failed read stops everything.
  for (const std::string& name : List(items, list)) {
    for (const TField& field : fields) {
      if (!take(item_name(name, field.Field))) return false;
    }
  }
  return true;
}

// True when a field of a name the list item names is bad.
template <typename TField>
bool AnySubjectBad(const THealthItemTexts& items, std::string_view list,
                   std::span<const TField> fields, TItemName item_name) {
  for (const std::string& name : List(items, list)) {
    for (const TField& field : fields) {
      // A field with no Bad test never makes a subject bad.
      if (field.Bad && field.Bad(Text(items, item_name(name, field.Field)))) return true;
    }
  }
  return false;
}

}  // namespace

bool ReadHealthItems(const std::function<bool(const std::string&, std::string&)>& read,
                     THealthItemTexts& items) {
  auto take = [&](const std::string& name) {
    std::string text;
    // On failure nothing is stored, but the items read earlier stay in the map.
    if (!read(name, text)) return false;
    items[name] = text;
    return true;
  };
  for (const THealthItem& item : ServerHealthItems()) {
    if (!take(std::string(item.Name))) return false;
  }
  // Depends on the list items read above; the stations are read only when every option field was
  // read.
  return ReadSubjects(take, items, kHealthOptions, OptionHealthFields(), OptionItemName) &&
         ReadSubjects(take, items, kHealthStations, StationHealthFields(), StationItemName);
}

bool HealthIsBad(const THealthItemTexts& items) {
  for (const THealthItem& item : ServerHealthItems()) {
    if (item.Bad && item.Bad(Text(items, item.Name))) return true;
  }
  return AnySubjectBad(items, kHealthOptions, OptionHealthFields(), OptionItemName) ||
         AnySubjectBad(items, kHealthStations, StationHealthFields(), StationItemName);
}

std::string HealthTable(const THealthItemTexts& items) {
  // An empty line separates the sections, and each table line ends with its own newline.
  return ServerTable(items) + "\n" +
         SubjectsTable(items, "Option", kHealthOptions, OptionHealthFields(), OptionItemName) +
         "\n" +
         SubjectsTable(items, "Station", kHealthStations, StationHealthFields(), StationItemName);
}

std::string HealthJson(const THealthItemTexts& items) {
  return "{" + ServerJson(items) + ",\"options\":" +
         SubjectsJson(items, kHealthOptions, OptionHealthFields(), OptionItemName) +
         ",\"stations\":" +
         SubjectsJson(items, kHealthStations, StationHealthFields(), StationItemName) + "}\n";
}

}  // namespace qv
