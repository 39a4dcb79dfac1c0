#include "storage/builtin_stores.h"

#include "storage/db/db_server.h"
#include "storage/db/hdb_server.h"
#include "storage/db/insql_server.h"

namespace qv {

void RegisterBuiltinStores() {
  RegisterDbServer();
  RegisterHdbServer();
  RegisterInSqlServer();
}

}  // namespace qv
