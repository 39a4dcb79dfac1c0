#include "storage/builtin_stores.h"

#include "storage/db/db_server.h"
#include "storage/files/file_server.h"

namespace qv {

void RegisterBuiltinStores() {
  RegisterDbServer();
  RegisterFileServer();
}

}  // namespace qv
