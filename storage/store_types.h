// The store-type table: one row per store type of the family (its code, the
// name messages give it, the label its connection message shows) and the
// class a storage option of that `StoreType` is, which store classes
// register here. A type of the table without a registered class makes an
// option that fails Connect and every reading with a message naming the
// type; codes outside the table (0, 10 to 19, ...) are a plain `TGenServer`.
// The table holds the family's types 1 to 9, then this system's own
// exchange formats from 20 on.
#ifndef QV_STORAGE_STORE_TYPES_H_
#define QV_STORAGE_STORE_TYPES_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "storage/gen_server.h"
#include "storage/rura_dodud_group_setup.h"
#include "storage/storage_context.h"

namespace qv {

// One store type of the family.
struct TStoreTypeRow {
  uint8_t Type;                                   // its `StoreType` code
  const char* Name;                               // what connection and error messages call it
  const char* LabelPrefix;                        // an option's label: this prefix, then
  std::string TRuraDodudGroupSetup::*LabelField;  // this field of its setup
};

// The store types: the family's 1 to 9, then this system's own (20 on), in
// code order.
std::span<const TStoreTypeRow> StoreTypeRows();

// The row of `store_type`; null for a code outside the table.
const TStoreTypeRow* FindStoreType(uint8_t store_type);

// Creates the store object of one option from its record.
using TStoreFactory = std::function<std::unique_ptr<TGenServer>(const TRuraDodudGroupSetup& setup,
                                                                const TStorageContextPtr& context)>;

// Makes `factory` the class of `store_type`, replacing any earlier one; an
// empty factory unregisters it. Every store class of the program registers
// in RegisterBuiltinStores (builtin_stores.h). Register at start-up, before options are created;
// the table is guarded, so a late registration is safe but affects only later builds of the list.
void RegisterStoreClass(uint8_t store_type, TStoreFactory factory);

// Makes `Store`, built from an option's record and the context, the class
// of `store_type`: the usual registration of a store class.
template <typename Store>
void RegisterStoreClassOf(uint8_t store_type) {
  RegisterStoreClass(store_type,
                     [](const TRuraDodudGroupSetup& setup,
                        const TStorageContextPtr& context) -> std::unique_ptr<TGenServer> {
                       return std::make_unique<Store>(setup, context);
                     });
}

// Whether a class other than `TGenServer` serves `store_type`.
bool HasStoreClass(uint8_t store_type);

// The store object of `setup` by its `StoreType` (see above for types
// without a registered class).
std::unique_ptr<TGenServer> CreateStore(const TRuraDodudGroupSetup& setup,
                                        const TStorageContextPtr& context);

// The label of an option in connection messages, by its type's row
// ("VARDEX2 - " FileStoreName, "ODBC - " DatabaseName, ...); empty for a
// code outside the family.
std::string StoreTypeLabel(const TRuraDodudGroupSetup& setup);

}  // namespace qv

#endif  // QV_STORAGE_STORE_TYPES_H_
