// The store-type table: which class a storage option of a given `StoreType`
// is, and the label its connection message shows. Store classes register a
// factory here. A type that names a store (1 to 9) but has no registered
// class makes an option that fails Connect and every reading with a message
// naming the type; codes 0 and 10 to 255 are a plain `TGenServer`.
#ifndef QV_STORAGE_STORE_TYPES_H_
#define QV_STORAGE_STORE_TYPES_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "storage/gen_server.h"
#include "storage/rura_dodud_group_setup.h"
#include "storage/storage_context.h"

namespace qv {

// Creates the store object of one option from its record.
using TStoreFactory = std::function<std::unique_ptr<TGenServer>(const TRuraDodudGroupSetup& setup,
                                                                const TStorageContextPtr& context)>;

// Makes `factory` the class of `store_type`, replacing any earlier one; an
// empty factory unregisters it. Every store class of the program registers
// in RegisterBuiltinStores (builtin_stores.h). Register at start-up, before options are created;
// the table is guarded, so a late registration is safe but affects only later builds of the list.
void RegisterStoreClass(uint8_t store_type, TStoreFactory factory);

// Whether a class other than `TGenServer` serves `store_type`.
bool HasStoreClass(uint8_t store_type);

// The store object of `setup` by its `StoreType` (see above for types
// without a registered class).
std::unique_ptr<TGenServer> CreateStore(const TRuraDodudGroupSetup& setup,
                                        const TStorageContextPtr& context);

// The label of an option in connection messages: "VARDEX2 - " FileStoreName
// (type 1), "ODBC - " DatabaseName (2, 4, 7, 8, 9), "LOGGER - " LogFolder
// (3), "EXCEL - " LogFolder (5), "XML - " LogFolder (6); empty otherwise.
std::string StoreTypeLabel(const TRuraDodudGroupSetup& setup);

}  // namespace qv

#endif  // QV_STORAGE_STORE_TYPES_H_
