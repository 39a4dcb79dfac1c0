// TDbServer: the SQL store's own data operations, each run as one of the
// worker batch's (TStoreSession::Batched), and its purge. The writes
// themselves are in db_server_values.cpp.
#include "storage/db/db_server.h"

#include <mutex>

#include "env/env.h"
#include "storage/data_types.h"
#include "storage/db/data_statements.h"
#include "storage/db/db_date_time.h"
#include "storage/message_text.h"
#include "storage/store_types.h"
#include "text/formatter.h"
#include "text/text_helpers.h"

namespace qv {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

}  // namespace

// Gives TDbStore the value-table statements of the SQL schema and the maker of the setup tables.
TDbServer::TDbServer(const TRuraDodudGroupSetup& setup, TStorageContextPtr context,
                     IDbProvider* provider)
    : TDbStore(setup, std::move(context), provider, SqlDataStatements(),
               MakeSetupTables<TSetupTables>) {}

// ---- The data operations as members of a batch ----

bool TDbServer::StoreDataValue(const std::string& Station, const std::string& Sensor,
                               const std::string& DataType, const std::string& TimeTag,
                               const std::string& Value, bool IsText, std::string& InfoText,
                               std::string& ErrorText) {
  // Db.Batched runs the write as a member of the worker's batch when one is open.
  return Db.Batched([&] {
    return WriteDataValue(Station, Sensor, DataType, TimeTag, Value, IsText, InfoText, ErrorText);
  });
}

bool TDbServer::StoreGoesQuality(const std::string& Station, const std::string& DataType,
                                 const std::string& TimeTag, const std::string& QualityText,
                                 std::string& InfoText, std::string& ErrorText) {
  return Db.Batched([&] {
    return WriteGoesQuality(Station, DataType, TimeTag, QualityText, InfoText, ErrorText);
  });
}

bool TDbServer::UpdateStationTime(const char* column, const std::string& Station, TimeValue Time,
                                  std::string& InfoText, std::string& ErrorText,
                                  const TStationTimeTexts& texts) {
  return Db.Batched(
      [&] { return WriteStationTime(column, Station, Time, InfoText, ErrorText, texts); });
}

// ---- Purge ----

bool TDbServer::PurgeTable(const char* sql, double cutoff, const char* failure,
                           std::string& ErrorText) {
  // Every purge statement takes the cutoff as its TimeTag parameter.
  TDbParams params;
  params.SetDateTime("TimeTag", cutoff);
  TDbError error;
  const bool ok = Db.Run(Db.Reads(), sql, params, false, error);
  // A failure adds only this table's message as a line; the caller still runs the other purges.
  if (!ok) AddLine(ErrorText, failure);
  return ok;
}

bool TDbServer::PurgeOldData(std::string& InfoText, std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  // A KeepDays below 1 turns the purge off, and it reports success.
  if (Setup.KeepDays < 1) return true;
  // The lock is held across all the deletes, so no reconnect closes the connection between them.
  Guard guard(Lock);
  // Today's midnight as a time value (day number × seconds per day), converted to a date-time and
  // moved back KeepDays days. With KeepDays 30, rows before midnight 30 days ago go.
  const double cutoff =
      TimeValueToDateTime(static_cast<TimeValue>(DayNumberOf(Context().Env()->Now())) *
                          kSecondsPerDay) -
      Setup.KeepDays;
  // `&=` keeps a failure in the result without skipping the later deletes.
  bool result = true;
  // Value rows are purged only for the Access store type; the quality and log purges run for every
  // type.
  if (Setup.StoreType == kStoreAccess) {
    result &= PurgeTable(data_sql::kPurgeValues, cutoff,
                         "Error 626: Unable to purge old data from database", ErrorText);
  }
  result &= PurgeTable(data_sql::kPurgeGoesQuality, cutoff,
                       "Error 628: Unable to purge old GOES Quality data from database", ErrorText);
  result &= PurgeTable(data_sql::kPurgeRtuQuality, cutoff,
                       "Error 627: Unable to purge old Rtu Quality data from database", ErrorText);
  result &= PurgeTable(data_sql::kPurgeLog, cutoff,
                       "Error 655: Unable to purge old system Log data from database", ErrorText);
  return result;
}

void RegisterDbServer() {
  // One class serves all three store types.
  for (uint8_t type : {kStoreOracle, kStoreAccess, kStoreSqlServer}) {
    RegisterStoreClassOf<TDbServer>(type);
  }
}

}  // namespace qv
