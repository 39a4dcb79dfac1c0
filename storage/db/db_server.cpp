// TDbServer: the connection and its checks, the sensor look-up, the value
// read, the purge and the backup log of undecided readings. The writes are
// in db_server_values.cpp and db_server_quality.cpp.
#include "storage/db/db_server.h"

#include <cmath>
#include <mutex>
#include <stdexcept>

#include "env/env.h"
#include "storage/data_types.h"
#include "storage/db/data_statements.h"
#include "storage/db/db_date_time.h"
#include "storage/db/reading_params.h"
#include "storage/message_text.h"
#include "storage/quality_records.h"
#include "storage/store_types.h"
#include "storage/stored_password.h"
#include "text/formatter.h"
#include "text/number_text.h"
#include "text/scanner.h"
#include "text/text_helpers.h"
#include "text/trim_text.h"

namespace qv {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

}  // namespace

TDbServer::TDbServer(const TRuraDodudGroupSetup& setup, TStorageContextPtr context,
                     IDbProvider* provider)
    : TDbServer(setup, std::move(context), provider, SqlDataStatements()) {}

TDbServer::TDbServer(const TRuraDodudGroupSetup& setup, TStorageContextPtr context,
                     IDbProvider* provider, const TDataStatements& statements)
    : TReadingTextStore(setup, std::move(context)),
      Db(Lock, provider != nullptr ? provider : Context().Services.Databases),
      DataSql(statements) {}

// The session closes the database and the session as it goes.
TDbServer::~TDbServer() { BackupLog.Release(); }

// ---- Connection ----

bool TDbServer::IsConnected() { return Db.Connected(); }

void TDbServer::Prepare() {
  TGenServer::Prepare();
  Db.SetLogin(Setup.DatabaseName, Setup.UserName, DecipherStoredPassword(Cipher, Setup.Password));
}

bool TDbServer::Connect(const std::string& AppName, std::string& ErrorText) {
  CopySelections();
  ErrorText.clear();
  Guard guard(Lock);
  Db.Name(AppName);
  bool result = Reconnect(ErrorText);
  BackupLog.Rebuild(Setup, ContextPtr(), AppName, ErrorText);
  if (result && Replay) Replay->ConnectionBack();
  return result;
}

int TDbServer::OpenDataFile(const std::string&, const std::string&, bool) { return 2; }

bool TDbServer::Reconnect(std::string& ErrorText) {
  Guard guard(Lock);
  TDbError error;
  if (Db.Open(error)) return true;
  ErrorText =
      FormatText("Error 504: Unable to connect to Quvanet data storage option - %p", error.message);
  return false;
}

bool TDbServer::Disconnect() {
  Db.Close();
  return true;
}

bool TDbServer::RemoveFile(const std::string&, bool) { return true; }

bool TDbServer::ObjectExists(const std::string& Name) {
  Guard guard(Lock);
  TDbParams params;
  params.SetText("Name", UpperCase(Name));
  TDbError error;
  const bool found =
      Db.Run(Db.Reads(), data_sql::kSensorsOfTable, params, true, error) && !Db.Reads().IsEmpty();
  Db.Reads().Close();
  return found;
}

bool TDbServer::CheckConnection(std::string&) {
  Guard guard(Lock);
  TDbError error;
  if (!Db.Run(Db.Reads(), data_sql::kVersion, {}, true, error)) {
    throw std::runtime_error(error.message);
  }
  const bool has_row = !Db.Reads().IsEmpty();
  Db.Reads().Close();
  return has_row;
}

bool TDbServer::SensorExists(const std::string& Station, const std::string& Sensor,
                             std::string& ErrorText) {
  return FindSensorRow(Station, Sensor, ErrorText) == TSensorRow::kPresent;
}

bool TDbServer::SensorRowPresent(const std::string& Station, const std::string& Sensor,
                                 std::string& ErrorText) {
  const TSensorRow row = FindSensorRow(Station, Sensor, ErrorText);
  if (row == TSensorRow::kAbsent) DeclineUnheldSensor();
  return row == TSensorRow::kPresent;
}

TDbServer::TSensorRow TDbServer::FindSensorRow(const std::string& Station,
                                               const std::string& Sensor, std::string& ErrorText) {
  ErrorText.clear();
  Guard guard(Lock);
  bool known = false;
  if (Db.CachedSensor(Station, Sensor, known)) {
    if (!known)
      ErrorText = Station + "." + Sensor + " does not exist or not enabled in QV_SITESNSORS";
    return known ? TSensorRow::kPresent : TSensorRow::kAbsent;
  }
  TDbParams params;
  params.SetText("STATION_ID", UpperCase(Station));
  params.SetText("SENSORNAME", UpperCase(Sensor));
  TDbError error;
  if (!Db.Run(Db.Reads(), data_sql::kEnabledSensor, params, true, error)) {
    ErrorText = FormatText("Error 656: Unable to access/read database for: \"%p.%p\" is \r\n%p",
                           Station, Sensor, error.message);
    return TSensorRow::kUnknown;
  }
  const bool found = !Db.Reads().IsEmpty();
  Db.Reads().Close();
  Db.CacheSensor(Station, Sensor, found);
  if (!found)
    ErrorText = Station + "." + Sensor + " does not exist or not enabled in QV_SITESNSORS";
  return found ? TSensorRow::kPresent : TSensorRow::kAbsent;
}

bool TDbServer::ReadDataValue(const std::string& Station, const std::string& Sensor,
                              const std::string& DataType, const std::string& TimeTag, bool IsText,
                              std::string& Value, std::string& InfoText, std::string& ErrorText) {
  (void)DataType;
  Guard guard(Lock);
  LastDigits = GetRightDigits(Station, Sensor);
  Value = "-1";
  std::string table;
  GetDataTableName(Station, Sensor, IsText, table);
  if (table.empty()) {
    ErrorText = FormatText("Error 622: No data table found to store \"%p.%p\"", Station, Sensor);
    return false;
  }
  const TValueTable& values = Statements().Values(IsText);
  TDbParams params;
  params.SetDateTime("Timetag", TimeTagToDateTime(TimeTag));
  params.SetText("Sensor", UpperCase(Sensor));
  params.SetText("Station", UpperCase(Station));
  TDbError error;
  const bool found = Db.Run(Db.Reads(), values.Read, params, true, error) && !Db.Reads().IsEmpty();
  if (found) {
    const TDbValue& stored = Db.Reads().Field(values.ReadColumn);
    Value = IsText ? stored.AsText() : FormatText("%1.*r", LastDigits, stored.AsFloat());
    InfoText =
        FormatText("Read data value: \"%p.%p\" for \"%p\" is %p", Station, Sensor, TimeTag, Value);
  } else {
    ErrorText = FormatText("Error 625: Unable to read data from \"%p\" for \"%p.%p\" for %p", table,
                           Station, Sensor, TimeTag);
  }
  Db.Reads().Close();
  return found;
}

// ---- Day data file operations ----

bool TDbServer::WriteFileData(const std::string&, const std::string&, TTransferRequest&,
                              std::string& InfoText, std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  return true;
}

// ---- Auxiliary ----

void TDbServer::GetDataTableName(const std::string&, const std::string&, bool IsText,
                                 std::string& TableName) {
  TableName = Statements().Values(IsText).Name;
}

bool TDbServer::PurgeTable(const char* sql, double cutoff, const char* failure,
                           std::string& ErrorText) {
  TDbParams params;
  params.SetDateTime("TimeTag", cutoff);
  TDbError error;
  const bool ok = Db.Run(Db.Reads(), sql, params, false, error);
  if (!ok) AddLine(ErrorText, failure);
  return ok;
}

bool TDbServer::PurgeOldData(std::string& InfoText, std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  if (Setup.KeepDays < 1) return true;
  Guard guard(Lock);
  const double cutoff =
      TimeValueToDateTime(static_cast<TimeValue>(DayNumberOf(Context().Env()->Now())) *
                          kSecondsPerDay) -
      Setup.KeepDays;
  bool result = true;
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

void TDbServer::KeepUndecided(const std::string& Station, const std::string& Sensor,
                              const std::string& DataType, const std::string& TimeTag,
                              const std::string& Value, bool IsText, std::string& InfoText,
                              std::string& ErrorText) {
  Guard guard(Lock);
  WriteBackup("", Station, Sensor, DataType, TimeTag, Value, IsText, InfoText, ErrorText);
}

void RegisterDbServer() {
  for (uint8_t type : {kStoreOracle, kStoreAccess, kStoreSqlServer}) {
    RegisterStoreClassOf<TDbServer>(type);
  }
}

}  // namespace qv
