// The values of the setup application's records as they travel: one record is
// an array of variants whose element order is the record's field order; a
// missing array stands for the null variant.
#ifndef QV_SETUP_SETUP_VARIANT_H_
#define QV_SETUP_SETUP_VARIANT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qv {

// One element. std::monostate is an element without a value (a null element).
using TSetupVariant = std::variant<std::monostate, bool, int64_t, double, std::string>;
using TSetupArray = std::vector<TSetupVariant>;
// A record as the setup application answers it: std::nullopt is the null variant.
using TSetupRecordAnswer = std::optional<TSetupArray>;

// Conversions of one element to a field type. Each returns false, leaving
// `out` unchanged, when the element does not convert: a null element, a text
// that is not a number, a number outside the field's range. Fractions (also
// in texts) round half to even for integer fields; Booleans count 1/0.
bool VariantToText(const TSetupVariant& v, std::string& out);
bool VariantToInteger(const TSetupVariant& v, int64_t low, int64_t high, int64_t& out);
bool VariantToFloat(const TSetupVariant& v, float& out);
// Booleans: a Boolean, a number (not 0 is true) or the words "TRUE"/"FALSE"
// in any case.
bool VariantToBool(const TSetupVariant& v, bool& out);

// The element as text for messages and files ("" for a null element).
std::string VariantDisplayText(const TSetupVariant& v);

}  // namespace qv

#endif  // QV_SETUP_SETUP_VARIANT_H_
