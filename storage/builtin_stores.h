// The store classes the program is built with. A new store is one class in
// storage/db/ or storage/files/ with a registration function, called here.
#ifndef QV_STORAGE_BUILTIN_STORES_H_
#define QV_STORAGE_BUILTIN_STORES_H_

namespace qv {

// Registers every built-in store class in the store-type table. Idempotent;
// call it once at start-up before the option list is first built.
void RegisterBuiltinStores();

}  // namespace qv

#endif  // QV_STORAGE_BUILTIN_STORES_H_
