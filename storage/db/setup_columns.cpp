// The setup records' fields by column kind: bound as statement parameters
// and read back from rows, with the conversions of each kind.
#include "storage/db/setup_columns.h"

#include <cmath>
#include <type_traits>

#include "storage/db/db_date_time.h"
#include "text/text_helpers.h"
#include "text/trim_text.h"

namespace qv {
namespace {

using K = TColumnKind;

// The bind side indexes this array with 0..3, while the read side looks names up in
// kAlertTypeList, which has no "NONE". Both lists must keep the three names in the same order.
constexpr const char* kAlertTypeNames[] = {"NONE", "NORMAL", "WIND RUN", "WIND DIR"};
constexpr char kAlertTypeList[] = "NORMAL,WIND RUN,WIND DIR";

// Integer fields of every width through one int64 view.
int64_t IntegerOf(const TFieldPtr& field) {
  // A text field reads as 0 and a bool as 0 or 1, so FloatOf and FlagOf can reuse this for any
  // non-float field.
  return std::visit(
      [](auto* p) -> int64_t {
        using T = std::remove_pointer_t<decltype(p)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return 0;
        } else {
          return static_cast<int64_t>(*p);
        }
      },
      field);
}

double FloatOf(const TFieldPtr& field) {
  // Only a float field is read directly; every other field goes through IntegerOf, so a text field
  // gives 0.0.
  if (const float* p = std::get_if<float*>(&field) ? *std::get_if<float*>(&field) : nullptr) {
    return *p;
  }
  return static_cast<double>(IntegerOf(field));
}

// Stores a number into a numeric field of any width (integers truncate to
// the field's width as the record's assignment would).
void SetNumber(const TFieldPtr& field, double value) {
  // Numbers are ignored for text fields. Floats narrow, and bools take any non-zero value as true.
  // Integer fields convert through int64, which truncates toward zero: 2.9 stores 2 and -2.9
  // stores -2.
  std::visit(
      [value](auto* p) {
        using T = std::remove_pointer_t<decltype(p)>;
        if constexpr (std::is_same_v<T, std::string>) {
          (void)p;
        } else if constexpr (std::is_same_v<T, float>) {
          *p = static_cast<float>(value);
        } else if constexpr (std::is_same_v<T, bool>) {
          *p = value != 0;
        } else {
          *p = static_cast<T>(static_cast<int64_t>(value));
        }
      },
      field);
}

const std::string& TextOf(const TFieldPtr& field) {
  // Static, so the returned reference stays valid for non-text fields.
  static const std::string kEmpty;
  auto* const* p = std::get_if<std::string*>(&field);
  return p ? **p : kEmpty;
}

bool FlagOf(const TFieldPtr& field) {
  auto* const* p = std::get_if<bool*>(&field);
  // A non-bool field counts as set when its integer view is non-zero.
  return p ? **p : IntegerOf(field) != 0;
}

void SetText(const TFieldPtr& field, std::string text) {
  // Non-text fields are left untouched.
  if (auto* const* p = std::get_if<std::string*>(&field)) **p = std::move(text);
}

bool BindTimeOfDay(int64_t seconds, TDbValue& value, std::string& why) {
  // -1 is the only negative value accepted. It binds the zero date-time, which ReadTimeOfDay turns
  // back into 0, not -1.
  if (seconds == -1) {
    value = TDbValue::DateTime(0);
    return true;
  }
  if (seconds < 0 || seconds >= kSecondsPerDay) {
    why = std::to_string(seconds) + " s is not a time of day";
    return false;
  }
  // Stored as a fraction of a day: 43200 s binds 0.5.
  value = TDbValue::DateTime(static_cast<double>(seconds) / kSecondsPerDay);
  return true;
}

int32_t ReadTimeOfDay(const TDbValue& value) {
  if (value.IsNull()) return 0;
  const TDateTimeParts parts = DecodeDateTime(value.AsDateTime());
  // The date part is dropped. 13:30:15 gives 13*3600 + 30*60 + 15 = 48615.
  return ((parts.Hour % 24) * 3600 + parts.Minute * 60 + parts.Second) % kSecondsPerDay;
}

bool BindFloat(double number, TDbValue& value, std::string& why) {
  if (!std::isfinite(number)) {
    why = "not a finite number";
    return false;
  }
  value = TDbValue::Float(number);
  return true;
}

TDbValue NullableText(const std::string& text) {
  return text.empty() ? TDbValue::Null(TDbType::kText) : TDbValue::Text(text);
}

bool BindAlertType(int64_t index, TDbValue& value, std::string& why) {
  // Valid indexes are the four positions of kAlertTypeNames.
  if (index < 0 || index > 3) {
    why = "alert type " + std::to_string(index) + " has no name";
    return false;
  }
  value = TDbValue::Text(kAlertTypeNames[index]);
  return true;
}

std::string ReadTemplate(TColumnKind kind, const std::string& column, const std::string& sensor) {
  // Decode templates pass the column through as it is. A station or sensor template that is blank
  // after trimming controls reads as empty; otherwise the prefix is rebuilt, so column "ABC" for
  // sensor "WL" gives "SENSOR:ABC:WL".
  if (kind == K::kDecodeTemplate) return column;
  if (TrimControls(column).empty()) return "";
  if (kind == K::kStationTemplate) return "STATION:" + column;
  return "SENSOR:" + column + ":" + sensor;
}

}  // namespace

std::string TemplateNamePart(const std::string& field) {
  // "STATION:" and "abc:" give "", and a name without a colon is upper-cased whole.
  const size_t first = field.find(':');
  if (first == std::string::npos) return UpperCase(field);
  const size_t second = field.find(':', first + 1);
  if (second == std::string::npos) return UpperCase(field.substr(first + 1));
  return UpperCase(field.substr(first + 1, second - first - 1));
}

std::string PlainColumnName(const char* column) {
  std::string name(column);
  // A name of two or more characters that starts with a back-quote loses its first and last
  // characters: "`KEY`" becomes "KEY".
  if (name.size() >= 2 && name.front() == '`') name = name.substr(1, name.size() - 2);
  return name;
}

bool BindField(TColumnKind kind, const TFieldPtr& field, TDbValue& value, std::string& why) {
  switch (kind) {
    case K::kText:
      value = NullableText(TextOf(field));
      return true;
    case K::kKeyText:
      value = TDbValue::Text(UpperCase(TextOf(field)));
      return true;
    case K::kPlainText:
      value = TDbValue::Text(TextOf(field));
      return true;
    case K::kFlag:
      // Any non-bool field with a non-zero integer view also binds "Y".
      value = TDbValue::Text(FlagOf(field) ? "Y" : "N");
      return true;
    case K::kDateTime:
      // The field's integer view is taken as a time value.
      value = TDbValue::DateTime(TimeValueToDateTime(static_cast<TimeValue>(IntegerOf(field))));
      return true;
    case K::kTimeOfDay:
      return BindTimeOfDay(IntegerOf(field), value, why);
    case K::kInteger:
      value = TDbValue::Integer(IntegerOf(field));
      return true;
    case K::kFloat:
      return BindFloat(FloatOf(field), value, why);
    case K::kIntegerAsFloat:
      value = TDbValue::Float(static_cast<double>(IntegerOf(field)));
      return true;
    case K::kHours:
      // Seconds become hours: 5400 s binds 1.5.
      value = TDbValue::Float(static_cast<double>(IntegerOf(field)) / 3600.0);
      return true;
    case K::kAlertType:
      return BindAlertType(IntegerOf(field), value, why);
    case K::kStationTemplate:
    case K::kSensorTemplate:
      // An empty name part binds NULL for station and sensor templates, while decode templates
      // bind "" instead.
      value = NullableText(TemplateNamePart(TextOf(field)));
      return true;
    case K::kDecodeTemplate:
      value = TDbValue::Text(TemplateNamePart(TextOf(field)));
      return true;
  }
  // Reached only for a kind outside the enum; value is then left as it was and the bind still
  // succeeds.
  return true;
}

void ReadField(TColumnKind kind, const TDbValue& value, const std::string& sensor,
               const TFieldPtr& field) {
  switch (kind) {
    case K::kText:
    case K::kKeyText:
    case K::kPlainText:
      SetText(field, value.AsText());
      return;
    case K::kFlag:
      // Only an exact "Y" reads as true, so "y" and NULL both read as false.
      SetNumber(field, !value.IsNull() && value.AsText() == "Y" ? 1 : 0);
      return;
    case K::kDateTime:
      SetNumber(field, value.IsNull() ? 0 : DateTimeToTimeValue(value.AsDateTime()));
      return;
    case K::kTimeOfDay:
      SetNumber(field, ReadTimeOfDay(value));
      return;
    case K::kInteger:
      SetNumber(field, static_cast<double>(value.AsInteger()));
      return;
    case K::kFloat:
      SetNumber(field, value.AsFloat());
      return;
    case K::kIntegerAsFloat:
      // Rounded to the nearest integer: 1.6 gives 2, and 0.5 hours in the kHours case gives 1800
      // s.
      SetNumber(field, std::llround(value.AsFloat()));
      return;
    case K::kHours:
      SetNumber(field, std::llround(value.AsFloat() * 3600.0));
      return;
    case K::kAlertType:
      // FindListItem's result is stored as the index without any further mapping.
      SetNumber(field, FindListItem(value.AsText(), kAlertTypeList));
      return;
    case K::kStationTemplate:
    case K::kSensorTemplate:
    case K::kDecodeTemplate:
      SetText(field, ReadTemplate(kind, value.AsText(), sensor));
      return;
  }
}

TDbParams DecodeStepKeys(const std::string& topic, const std::string& station,
                         const std::string& sensor) {
  TDbParams params;
  params.SetText("TOPIC", UpperCase(topic));
  params.SetText("STATION", UpperCase(station));
  params.SetText("SENSOR", UpperCase(sensor));
  return params;
}

bool IsPlainIdentifier(std::string_view name) {
  // "site_1" passes, while "1site", "qv-sites" and names longer than 64 characters fail.
  if (name.empty() || name.size() > 64 || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name) {
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace qv
