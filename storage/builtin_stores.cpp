#include "storage/builtin_stores.h"

#include "storage/db/db_server.h"
#include "storage/files/xml_server.h"
#include "storage/files/excel_server.h"
#include "storage/files/file_server.h"

namespace qv {

void RegisterBuiltinStores() {
  RegisterDbServer();
  RegisterXMLServer();
  RegisterExcelServer();
  RegisterFileServer();
}

}  // namespace qv
