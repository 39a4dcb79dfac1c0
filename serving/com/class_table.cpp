/*
 * Holds class entries in one mutex-guarded vector, and registering an existing class identifier
 * replaces its entry. Lookups copy entries out, so object creation runs without the lock held.
 */
#include "serving/com/class_table.h"

#include <algorithm>
#include <mutex>

#include "text/text_helpers.h"

namespace qv::com {
namespace {

struct ClassTable {
  std::mutex mutex;
  std::vector<TClassEntry> entries;  // protected by mutex
};

ClassTable& Table() {
  static ClassTable* table = new ClassTable();  // outlives every client
  return *table;
}

constexpr size_t kMaxCategoryDescription = 127;

}  // namespace

void RegisterClassEntry(TClassEntry entry) {
  // Descriptions are cut to 127 characters before the lock is taken.
  for (auto& category : entry.Categories) {
    if (category.Description.size() > kMaxCategoryDescription)
      category.Description.resize(kMaxCategoryDescription);
  }
  std::lock_guard<std::mutex> lock(Table().mutex);
  auto& entries = Table().entries;
  for (auto& existing : entries) {
    if (existing.Clsid == entry.Clsid) {
      // A re-registered identifier takes the old entry's place, keeping its position in category
      // listings.
      existing = std::move(entry);
      return;
    }
  }
  entries.push_back(std::move(entry));
}

bool UnregisterClassEntry(const CLSID& clsid) {
  std::lock_guard<std::mutex> lock(Table().mutex);
  auto& entries = Table().entries;
  auto found = std::find_if(entries.begin(), entries.end(),
                            [&](const TClassEntry& e) { return e.Clsid == clsid; });
  if (found == entries.end()) return false;
  entries.erase(found);
  return true;
}

bool FindClassEntry(const CLSID& clsid, TClassEntry& entry) {
  std::lock_guard<std::mutex> lock(Table().mutex);
  for (const auto& e : Table().entries) {
    if (e.Clsid == clsid) {
      // The entry is copied out so the caller can use it, including Create, after the lock is
      // released.
      entry = e;
      return true;
    }
  }
  return false;
}

HRESULT CLSIDFromProgID(LPCOLESTR prog_id, CLSID* clsid) {
  if (!prog_id || !clsid) return E_INVALIDARG;
  // The ProgID is narrowed byte by byte and then compared ignoring case; the first matching entry
  // wins.
  const std::string name = Narrow(prog_id);
  std::lock_guard<std::mutex> lock(Table().mutex);
  for (const auto& e : Table().entries) {
    if (SameText(e.ProgId, name)) {
      *clsid = e.Clsid;
      return S_OK;
    }
  }
  return CO_E_CLASSSTRING;
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // *object is already cleared, so every failure return leaves the caller holding null.
  if (outer) return CLASS_E_NOAGGREGATION;
  TClassEntry entry;
  if (!FindClassEntry(clsid, entry) || !entry.Create) return REGDB_E_CLASSNOTREG;
  return entry.Create(iid, object);  // outside the table's lock: creation may register
}

std::vector<CLSID> ClassesImplementingCategory(const CATID& category) {
  std::vector<CLSID> found;
  std::lock_guard<std::mutex> lock(Table().mutex);
  for (const auto& e : Table().entries) {
    for (const auto& c : e.Categories) {
      // Matches are collected in the order the entries were registered.
      if (c.Id == category) found.push_back(e.Clsid);
    }
  }
  return found;
}

}  // namespace qv::com
