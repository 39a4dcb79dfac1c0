#include "storage/builtin_stores.h"

#include "storage/db/db_server.h"

namespace qv {

void RegisterBuiltinStores() {
  RegisterDbServer();
}

}  // namespace qv
