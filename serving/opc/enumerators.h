// The enumerators the OPC objects hand out: group names and item IDs
// (IEnumString), groups (IEnumUnknown) and item attributes
// (IEnumOPCItemAttributes). Each works on its own snapshot. Next with a
// count of 0 and Next that reaches the end early return 1781; Skip past the
// end returns S_FALSE and stays at the end; Clone starts at the beginning.
#ifndef QV_SERVING_OPC_ENUMERATORS_H_
#define QV_SERVING_OPC_ENUMERATORS_H_

#include <atomic>
#include <string>
#include <vector>

#include "serving/opc/opc_interfaces.h"

namespace qv::opc {

class TOPCStringsEnumerator final : public IEnumString {
 public:
  // A new enumerator with one reference, owned by the caller.
  static IEnumString* Create(std::vector<std::string> strings);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  HRESULT Next(ULONG celt, LPOLESTR* rgelt, ULONG* pceltFetched) override;
  HRESULT Skip(ULONG celt) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumString** ppenum) override;

 private:
  explicit TOPCStringsEnumerator(std::vector<std::string> strings);
  ~TOPCStringsEnumerator() = default;

  std::atomic<ULONG> refs_{1};
  std::vector<std::string> strings_;
  size_t position_ = 0;
};

class TS3UnknownEnumerator final : public IEnumUnknown {
 public:
  // Holds a reference to each object; the caller owns the one returned.
  static IEnumUnknown* Create(const std::vector<IUnknown*>& objects);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  HRESULT Next(ULONG celt, IUnknown** rgelt, ULONG* pceltFetched) override;
  HRESULT Skip(ULONG celt) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumUnknown** ppenum) override;

 private:
  explicit TS3UnknownEnumerator(const std::vector<IUnknown*>& objects);
  ~TS3UnknownEnumerator();

  std::atomic<ULONG> refs_{1};
  std::vector<IUnknown*> objects_;  // one reference each
  size_t position_ = 0;
};

// A snapshot of one item for the attribute enumerator.
struct TOPCItemAttributes {
  std::string ItemID;
  bool Active = false;
  OPCHANDLE ClientHandle = 0;
  OPCHANDLE ServerHandle = 0;
  DWORD AccessRights = OPC_READABLE | OPC_WRITEABLE;
  VARTYPE RequestedType = VT_VARIANT;
  VARTYPE CanonicalType = VT_VARIANT;
};

class TOPCItemAttEnumerator final : public IEnumOPCItemAttributes {
 public:
  static IEnumOPCItemAttributes* Create(std::vector<TOPCItemAttributes> items);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  HRESULT Next(ULONG celt, OPCITEMATTRIBUTES** ppItemArray, ULONG* pceltFetched) override;
  HRESULT Skip(ULONG celt) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumOPCItemAttributes** ppEnumItemAttributes) override;

 private:
  explicit TOPCItemAttEnumerator(std::vector<TOPCItemAttributes> items);
  ~TOPCItemAttEnumerator() = default;

  std::atomic<ULONG> refs_{1};
  std::vector<TOPCItemAttributes> items_;
  size_t position_ = 0;
};

// Frees the strings and variants inside attribute records and the array.
void FreeItemAttributes(OPCITEMATTRIBUTES* items, ULONG count);

}  // namespace qv::opc

#endif  // QV_SERVING_OPC_ENUMERATORS_H_
