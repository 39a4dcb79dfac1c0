// The column conventions of the setup tables, table-driven: each record
// kind has one list of columns that names the column, its statement
// parameter, its conversion kind and the record field. Binding a record
// and reading a row both walk that list, so the SQL store and the
// stored-procedure stores convert every column the same way.
#ifndef QV_STORAGE_DB_SETUP_COLUMNS_H_
#define QV_STORAGE_DB_SETUP_COLUMNS_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "storage/db/db_connection.h"
#include "storage/db/setup_rows.h"

namespace qv {

// How a field travels to and from its column.
enum class TColumnKind {
  kText,             // empty binds a null text; null reads as empty
  kKeyText,          // a key name: bound upper-cased
  kPlainText,        // bound unchanged, also when empty
  kFlag,             // "Y" / "N"; reads true only for "Y" exactly
  kDateTime,         // time value <-> date-time; null reads as 0
  kTimeOfDay,        // seconds since midnight <-> a time on the zero date
  kInteger,          // integer, 16-bit integer or byte
  kFloat,            // 32-bit float; NaN and infinities are refused
  kIntegerAsFloat,   // an integer field bound as a floating-point number
  kHours,            // seconds in the field, hours in the column
  kAlertType,        // index <-> "NORMAL", "WIND RUN", "WIND DIR" ("NONE" is 0)
  kStationTemplate,  // "STATION:" + name in the field, the name in the column
  kSensorTemplate,   // "SENSOR:" + name + ":" + sensor in the field
  kDecodeTemplate,   // the column's text in the field, bound as the name part
};

// A field of some record R.
template <class R>
using TFieldRef =
    std::variant<std::string R::*, bool R::*, uint8_t R::*, int16_t R::*, int32_t R::*, float R::*>;

// A field of one record object.
using TFieldPtr = std::variant<std::string*, bool*, uint8_t*, int16_t*, int32_t*, float*>;

template <class R>
struct TSetupColumn {
  const char* Column;  // as statements write it (may be back-quoted)
  const char* Param;   // its parameter in the INSERT and UPDATE statements
  TColumnKind Kind;
  TFieldRef<R> Field;
  bool Written = true;  // false: read only (not in the INSERT or UPDATE)
};

// The columns of each table in statement order (lists A to D), with the
// read-only ones after them.
std::span<const TSetupColumn<TStationSetup>> StationColumns();
std::span<const TSetupColumn<TSensorSetup>> SensorColumns();
std::span<const TSetupColumn<TPollGroupSetup>> PollGroupColumns();
std::span<const TSetupColumn<TSensorDecodeSetup>> SensorDecodeColumns();

// One field to its parameter value; false with `why` when the field cannot
// be converted (a time of day outside 0..86399 other than -1, an alert type
// beyond the names, a float that is not finite).
bool BindField(TColumnKind kind, const TFieldPtr& field, TDbValue& value, std::string& why);
// One column value into its field; `sensor` completes the sensor template.
void ReadField(TColumnKind kind, const TDbValue& value, const std::string& sensor,
               const TFieldPtr& field);

// The name of a template field as the column holds it: the part after the
// prefix ("STATION:ABC", "SENSOR:ABC:WL" give "ABC"), a bare name itself,
// upper-cased.
std::string TemplateNamePart(const std::string& field);

// The column's name without back-quotes.
std::string PlainColumnName(const char* column);

template <class R>
TFieldPtr FieldOf(R& record, const TFieldRef<R>& ref) {
  return std::visit([&record](auto member) -> TFieldPtr { return &(record.*member); }, ref);
}

// Binds every written column of `record` into `params` under its parameter
// name; stops with false and `why` (naming the column) at the first field
// that cannot be converted.
template <class R>
bool BindRecord(const R& record, std::span<const TSetupColumn<R>> columns, TDbParams& params,
                std::string& why) {
  R& fields = const_cast<R&>(record);  // read only: FieldOf wants a mutable object
  for (const TSetupColumn<R>& column : columns) {
    if (!column.Written) continue;
    TDbValue value;
    if (!BindField(column.Kind, FieldOf(fields, column.Field), value, why)) {
      why = PlainColumnName(column.Column) + ": " + why;
      return false;
    }
    params.Set(column.Param, std::move(value));
  }
  return true;
}

// Fills every field that has a column from row `row` of `rows`.
template <class R>
void ReadRecord(const TDbRows& rows, size_t row, std::span<const TSetupColumn<R>> columns,
                const std::string& sensor, R& record) {
  for (const TSetupColumn<R>& column : columns) {
    ReadField(column.Kind, rows.Value(row, PlainColumnName(column.Column)), sensor,
              FieldOf(record, column.Field));
  }
}

// "INSERT INTO table (c1, c2, ...) VALUES (:p1, :p2, ...)" over the written
// columns.
template <class R>
std::string InsertStatement(std::string_view table, std::span<const TSetupColumn<R>> columns) {
  std::string names, values;
  for (const TSetupColumn<R>& column : columns) {
    if (!column.Written) continue;
    names += (names.empty() ? "" : ", ") + std::string(column.Column);
    values += (values.empty() ? ":" : ", :") + std::string(column.Param);
  }
  return "INSERT INTO " + std::string(table) + " (" + names + ") VALUES (" + values + ")";
}

// "UPDATE table SET c = :p, ... " over the written columns that `keep`
// accepts, then `where`.
template <class R, class Keep>
std::string UpdateStatement(std::string_view table, std::span<const TSetupColumn<R>> columns,
                            Keep keep, std::string_view where) {
  std::string sets;
  for (const TSetupColumn<R>& column : columns) {
    if (!column.Written || !keep(column)) continue;
    sets += (sets.empty() ? "" : ", ") + std::string(column.Column) + " = :" + column.Param;
  }
  return "UPDATE " + std::string(table) + " SET " + sets + std::string(where);
}

// The key parameters TOPIC, STATION and SENSOR of a decoding step,
// upper-cased.
TDbParams DecodeStepKeys(const std::string& topic, const std::string& station,
                         const std::string& sensor);

// Whether `name` can stand as a table name in a statement: letters, digits
// and "_" only, not starting with a digit, at most 64 characters.
bool IsPlainIdentifier(std::string_view name);

}  // namespace qv

#endif  // QV_STORAGE_DB_SETUP_COLUMNS_H_
