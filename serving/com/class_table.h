// The in-process class table: what the registry is to COM on its own
// platform. A class is entered with its identifier, ProgID, description and
// component categories; clients create objects by class identifier, find
// the identifier of a ProgID, and list the classes of a category.
#ifndef QV_SERVING_COM_CLASS_TABLE_H_
#define QV_SERVING_COM_CLASS_TABLE_H_

#include <functional>
#include <string>
#include <vector>

#include "serving/com/bstr.h"
#include "serving/com/com_base.h"

namespace qv::com {

// Creates a new object and hands out its interface `iid`.
using TClassCreator = std::function<HRESULT(REFIID iid, void** object)>;

struct TClassCategory {
  CATID Id;
  std::string Description;  // at most 127 characters are kept
};

struct TClassEntry {
  CLSID Clsid;
  std::string ProgId;
  std::string Description;
  std::string Vendor;
  std::vector<TClassCategory> Categories;
  TClassCreator Create;
};

// Enters (or replaces) a class.
void RegisterClassEntry(TClassEntry entry);
// Removes a class; false when it was not entered.
bool UnregisterClassEntry(const CLSID& clsid);
// A copy of a class's entry; false when it is not entered.
bool FindClassEntry(const CLSID& clsid, TClassEntry& entry);

// The class identifier of a ProgID (ASCII case ignored); CO_E_CLASSSTRING
// when unknown, E_INVALIDARG for null pointers.
HRESULT CLSIDFromProgID(LPCOLESTR prog_id, CLSID* clsid);
// A new object of the class; outer must be null (no aggregation).
// REGDB_E_CLASSNOTREG for an unknown class, E_POINTER for a null out slot.
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, REFIID iid, void** object);
// Every class that implements the category, in the order they were entered.
std::vector<CLSID> ClassesImplementingCategory(const CATID& category);

}  // namespace qv::com

#endif  // QV_SERVING_COM_CLASS_TABLE_H_
