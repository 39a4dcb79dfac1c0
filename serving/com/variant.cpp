/*
 * Implements the VARIANT life cycle. Init zeroes the whole struct, and clear releases an owned
 * BSTR or interface reference and zeroes it again. Copy duplicates strings and adds references, so
 * each VARIANT owns its own resources; the equality check and the two setters build on that.
 */
#include "serving/com/variant.h"

#include <cstring>

namespace qv::com {

void VariantInit(VARIANT* v) { std::memset(v, 0, sizeof *v); }

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
  if ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->punkVal) v->punkVal->Release();
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  // Self-copy returns early, since clearing dest first would free the very value being copied.
  if (dest == src) return S_OK;
  VariantClear(dest);
  // dest is already cleared at this point, so an array or by-reference source leaves it VT_EMPTY.
  if (src->vt & (VT_ARRAY | VT_BYREF)) return DISP_E_TYPEMISMATCH;
  *dest = *src;
  if (src->vt == VT_BSTR && src->bstrVal) {
    dest->bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
    if (!dest->bstrVal) {
      VariantInit(dest);
      return E_OUTOFMEMORY;
    }
  }
  if ((src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) && src->punkVal) src->punkVal->AddRef();
  return S_OK;
}

bool VariantEqual(const VARIANT& a, const VARIANT& b) {
  if (a.vt != b.vt) return false;
  switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return true;
    case VT_BSTR: {
      const uint32_t n = SysStringLen(a.bstrVal);
      return n == SysStringLen(b.bstrVal) &&
             (n == 0 || std::memcmp(a.bstrVal, b.bstrVal, n * sizeof(OLECHAR)) == 0);
    }
    case VT_R4:
      return a.fltVal == b.fltVal;
    case VT_R8:
    case VT_DATE:
      return a.dblVal == b.dblVal;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      return a.punkVal == b.punkVal;
    default:
      return a.llVal == b.llVal;
  }
}

bool SetVariantText(VARIANT* v, std::string_view text) {
  BSTR s = SysAllocNarrow(text);
  if (!s) return false;
  v->vt = VT_BSTR;
  v->bstrVal = s;
  return true;
}

void SetVariantI4(VARIANT* v, int32_t value) {
  v->vt = VT_I4;
  // Zeroing all 64 bits first lets VariantEqual's default case compare llVal without stray upper
  // bytes.
  v->llVal = 0;
  v->lVal = value;
}

}  // namespace qv::com
