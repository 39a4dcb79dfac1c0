/*
 * Calls the registration function of each of the twelve built-in database, file and
 * exchange-format stores, one after another.
 */
#include "storage/builtin_stores.h"

#include "storage/db/db_server.h"
#include "storage/db/hdb_server.h"
#include "storage/db/insql_server.h"
#include "storage/exchange/csv_store.h"
#include "storage/exchange/hydrojson_store.h"
#include "storage/exchange/shef_store.h"
#include "storage/exchange/waterml2_store.h"
#include "storage/exchange/zrxp_store.h"
#include "storage/files/excel_server.h"
#include "storage/files/file_server.h"
#include "storage/files/log_server.h"
#include "storage/files/xml_server.h"

namespace qv {

void RegisterBuiltinStores() {
  RegisterDbServer();
  RegisterXMLServer();
  RegisterExcelServer();
  RegisterFileServer();
  RegisterHdbServer();
  RegisterInSqlServer();
  RegisterLOGServer();
  RegisterCsvStore();
  RegisterZrxpStore();
  RegisterShefStore();
  RegisterWaterMl2Store();
  RegisterHydroJsonStore();
}

}  // namespace qv
