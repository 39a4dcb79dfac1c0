// One value that travels to or from a database: a statement parameter, a
// stored-procedure parameter or a column of a result row.
#ifndef QV_STORAGE_DB_DB_VALUE_H_
#define QV_STORAGE_DB_DB_VALUE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// The kinds of value the layer binds and reads. A null keeps its kind, so a
// typed null reaches the engine with the type of the column it stands for.
enum class TDbType { kText, kFloat, kInteger, kDateTime };

// A typed value or a typed null. Date-times are platform date-times (days
// since 1899-12-30, see storage/db/db_date_time.h).
class TDbValue {
 public:
  // A null text.
  TDbValue() = default;

  static TDbValue Text(std::string_view text);
  static TDbValue Float(double value);
  static TDbValue Integer(int64_t value);
  static TDbValue DateTime(double date_time);
  static TDbValue Null(TDbType type);

  TDbType type() const { return type_; }
  bool IsNull() const { return null_; }

  // Conversions for readers. A null gives "" or 0. Text converts to a number
  // when it is one (else 0) and to a date-time when it is an ISO date-time
  // text (else 0); numbers print in their shortest exact form; a date-time as
  // text is its ISO text.
  std::string AsText() const;
  // The text of a text value without a copy; empty for other kinds and nulls.
  std::string_view TextView() const {
    return null_ || type_ != TDbType::kText ? std::string_view() : std::string_view(text_);
  }
  double AsFloat() const;
  int64_t AsInteger() const;
  double AsDateTime() const;

  // Same type, same nullness and same value.
  bool operator==(const TDbValue& other) const;

 private:
  TDbType type_ = TDbType::kText;
  bool null_ = true;
  std::string text_;
  double number_ = 0;
  int64_t integer_ = 0;
};

// Whole-text number conversions used throughout the layer: the text must be
// a number and nothing else (no blanks, no trailing characters).
bool TextToDouble(std::string_view text, double& value);
bool TextToInt64(std::string_view text, int64_t& value);

// The shortest text that reads back as exactly `value`.
std::string DoubleToText(double value);

}  // namespace qv

#endif  // QV_STORAGE_DB_DB_VALUE_H_
