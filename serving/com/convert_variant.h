// ConvertVariant: a variant converted to a requested type, as the OPC
// server delivers cache texts in the type a client asked for and turns
// written values into text.
//
// Conversion table (source -> requested):
//   any -> VT_VARIANT          a copy of the source
//   any -> VT_EMPTY / VT_NULL  an empty / null variant
//   VT_EMPTY -> numbers 0, -> VT_BOOL false, -> VT_BSTR ""
//   text -> VT_I1, VT_I2, VT_I4, VT_I8, VT_UI1, VT_UI2, VT_UI4, VT_UI8,
//           VT_INT, VT_UINT   a decimal number ("12", " -3 ", "1.5e2"); a
//           fraction is rounded half to even; out of range fails
//   text -> VT_R4, VT_R8       a decimal number; VT_R4 fails beyond its range
//   text -> VT_CY              a decimal number, kept to four places
//   text -> VT_BOOL            "True"/"False" (any case) or a number (not 0 is true)
//   text -> VT_DATE            "M/D/YYYY[ H:N[:S]]", "YYYY-MM-DD[ H:N[:S]]"
//                              or "H:N[:S]", as days since 1899-12-30
//   numbers, VT_BOOL, VT_DATE, VT_CY -> each other: by value (true is -1),
//           range-checked, rounded half to even into integers
//   numbers -> VT_BSTR        decimal text ("%.7G" for VT_R4, "%.15G" for
//           VT_R8); VT_BOOL "True"/"False"; VT_DATE "MM/DD/YYYY HH:NN:SS"
//   VT_ERROR -> VT_ERROR only; VT_NULL, VT_DISPATCH, VT_UNKNOWN, VT_DECIMAL,
//           arrays and references convert to nothing but VT_VARIANT
// A failed conversion gives a VT_I4 holding -2147352571 (0x80020005,
// DISP_E_TYPEMISMATCH) and returns the failure code.
#ifndef QV_SERVING_COM_CONVERT_VARIANT_H_
#define QV_SERVING_COM_CONVERT_VARIANT_H_

#include "serving/com/variant.h"

namespace qv::com {

inline constexpr int32_t kConversionFailedValue = static_cast<int32_t>(0x80020005);

// Clears `result` and fills it with `source` in type `requested`. S_OK, or
// DISP_E_TYPEMISMATCH / DISP_E_OVERFLOW / E_OUTOFMEMORY with the failure
// value in `result`. `result` may be `source`'s own storage only when it is
// a different object.
HRESULT ConvertVariant(const VARIANT& source, VARTYPE requested, VARIANT* result);

// The variant as the text that a cache item stores; false when it has no
// text form (then `text` is empty).
bool VariantToText(const VARIANT& value, std::string& text);

}  // namespace qv::com

#endif  // QV_SERVING_COM_CONVERT_VARIANT_H_
