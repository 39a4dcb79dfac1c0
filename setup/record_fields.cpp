/*
 * Implements the typed overloads that turn one setup element into a record field and a field back
 * into an element, plus the case-insensitive name match that SetRecordField uses.
 */
#include "setup/record_fields.h"

#include <limits>

#include "text/text_helpers.h"

namespace qv {
namespace {

// Integers go through int64_t, bounded by T's own limits, and the narrowing cast runs only after
// VariantToInteger succeeds; on failure the field keeps its value.
template <class T>
bool ConvertInteger(const TSetupVariant& element, T& field) {
  int64_t value = 0;
  if (!VariantToInteger(element, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
                        value)) {
    return false;
  }
  field = static_cast<T>(value);
  return true;
}

}  // namespace

bool ConvertElement(const TSetupVariant& element, std::string& field) {
  return VariantToText(element, field);
}
bool ConvertElement(const TSetupVariant& element, uint8_t& field) {
  // For uint8_t the bounds passed are 0 and 255.
  return ConvertInteger(element, field);
}
bool ConvertElement(const TSetupVariant& element, uint16_t& field) {
  return ConvertInteger(element, field);
}
bool ConvertElement(const TSetupVariant& element, int32_t& field) {
  return ConvertInteger(element, field);
}
bool ConvertElement(const TSetupVariant& element, float& field) {
  return VariantToFloat(element, field);
}
bool ConvertElement(const TSetupVariant& element, bool& field) {
  return VariantToBool(element, field);
}

TSetupVariant ElementOf(const std::string& field) { return field; }
// These overloads send integers of every width as int64_t and floats widened to double.
TSetupVariant ElementOf(uint8_t field) { return int64_t{field}; }
TSetupVariant ElementOf(uint16_t field) { return int64_t{field}; }
TSetupVariant ElementOf(int32_t field) { return int64_t{field}; }
TSetupVariant ElementOf(float field) { return double{field}; }
TSetupVariant ElementOf(bool field) { return field; }

// The match ignores ASCII case, so a name given in any case finds its field.
bool FieldNameIs(std::string_view field_name, std::string_view name) {
  return SameText(field_name, name);
}

}  // namespace qv
