// VARIANT: a tagged value with the platform's layout (24 bytes on 64-bit
// targets), and its life-cycle calls. A VARIANT owns its BSTR and holds one
// reference to its interface pointer; VariantClear releases them.
#ifndef QV_SERVING_COM_VARIANT_H_
#define QV_SERVING_COM_VARIANT_H_

#include <cstdint>
#include <string>

#include "serving/com/bstr.h"
#include "serving/com/com_base.h"

namespace qv::com {

using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
using DATE = double;
using SCODE = int32_t;

enum : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
};

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Currency: a 64-bit count of ten-thousandths.
struct CY {
  int64_t int64;
};

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    int64_t llVal;
    uint64_t ullVal;
    int32_t lVal;
    uint32_t ulVal;
    int16_t iVal;
    uint16_t uiVal;
    int8_t cVal;
    uint8_t bVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    CY cyVal;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    struct {
      void* pvRecord;
      void* pRecInfo;
    } record;
  };
};

void VariantInit(VARIANT* v);
// Frees what the variant owns and makes it VT_EMPTY. E_INVALIDARG for null.
HRESULT VariantClear(VARIANT* v);
// Clears `dest`, then makes it a deep copy of `src` (the BSTR duplicated,
// the interface pointer add-ref'd). E_OUTOFMEMORY when a copy fails.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// Equal type and equal value (BSTRs by content); what a change check needs.
bool VariantEqual(const VARIANT& a, const VARIANT& b);

// Makes `v` (assumed cleared) a BSTR of the widened text; false when out of
// memory (then it stays VT_EMPTY).
bool SetVariantText(VARIANT* v, std::string_view text);
void SetVariantI4(VARIANT* v, int32_t value);

// Owns one VARIANT and clears it when it goes.
class TVariant {
 public:
  TVariant() { VariantInit(&v_); }
  TVariant(const TVariant& other) {
    VariantInit(&v_);
    VariantCopy(&v_, &other.v_);
  }
  TVariant& operator=(const TVariant& other) {
    if (this != &other) VariantCopy(&v_, &other.v_);
    return *this;
  }
  ~TVariant() { VariantClear(&v_); }
  VARIANT* get() { return &v_; }
  const VARIANT* get() const { return &v_; }
  VARIANT* operator->() { return &v_; }
  const VARIANT* operator->() const { return &v_; }
  VARIANT& operator*() { return v_; }
  const VARIANT& operator*() const { return v_; }

 private:
  VARIANT v_;
};

}  // namespace qv::com

#endif  // QV_SERVING_COM_VARIANT_H_
