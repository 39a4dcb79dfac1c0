// TDbStore: the connection and its checks, the sensor look-up, the value
// read and the backup log of undecided readings. The shared writes are in
// db_store_writes.cpp.
#include "storage/db/db_store.h"

#include <cmath>
#include <mutex>
#include <stdexcept>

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

// The setup, context, provider and table maker go to TSetupTableStore, and the statements are kept
// in DataSql.
TDbStore::TDbStore(const TRuraDodudGroupSetup& setup, TStorageContextPtr context,
                   IDbProvider* provider, const TDataStatements& statements,
                   TSetupTablesMaker tables)
    : TSetupTableStore(setup, std::move(context), provider, tables), DataSql(statements) {}

// The session closes the database and the session as it goes.
TDbStore::~TDbStore() { BackupLog.Release(); }

// ---- Connection ----

bool TDbStore::IsConnected() { return Db.Connected(); }

void TDbStore::Prepare() {
  // The base preparation runs first; the password stored in Setup is deciphered with Cipher before
  // it reaches the login.
  TGenServer::Prepare();
  Db.SetLogin(Setup.DatabaseName, Setup.UserName, DecipherStoredPassword(Cipher, Setup.Password));
}

bool TDbStore::Connect(const std::string& AppName, std::string& ErrorText) {
  // Selections are copied before the lock is taken, and ErrorText is cleared.
  CopySelections();
  ErrorText.clear();
  Guard guard(Lock);
  Db.Name(AppName);
  bool result = Reconnect(ErrorText);
  // The backup log is rebuilt whether or not the connection opened, so undecided readings still
  // have a place to go; it is given ErrorText as well.
  BackupLog.Rebuild(Setup, ContextPtr(), AppName, ErrorText);
  // Replay is told only when the connection opened and a replay is set.
  if (result && Replay) Replay->ConnectionBack();
  return result;
}

int TDbStore::OpenDataFile(const std::string&, const std::string&, bool) { return 2; }

bool TDbStore::Reconnect(std::string& ErrorText) {
  Guard guard(Lock);
  TDbError error;
  // Success returns at once; a failure puts the provider's message inside error 504.
  if (Db.Open(error)) return true;
  ErrorText =
      FormatText("Error 504: Unable to connect to Quvanet data storage option - %p", error.Message);
  return false;
}

bool TDbStore::Disconnect() {
  Db.Close();
  return true;
}

bool TDbStore::ObjectExists(const std::string& Name) {
  Guard guard(Lock);
  TDbParams params;
  params.SetText("Name", UpperCase(Name));
  TDbError error;
  // Any row for the upper-cased name means the object exists; a failed query counts as absent.
  const bool found =
      Db.Run(Db.Reads(), data_sql::kSensorsOfTable, params, true, error) && !Db.Reads().IsEmpty();
  Db.Reads().Close();
  return found;
}

bool TDbStore::CheckConnection(std::string&) {
  Guard guard(Lock);
  TDbError error;
  // A failed query throws with the database's message rather than answering false; false means the
  // version query returned no row.
  if (!Db.Run(Db.Reads(), data_sql::kVersion, {}, true, error)) {
    throw std::runtime_error(error.Message);
  }
  const bool has_row = !Db.Reads().IsEmpty();
  Db.Reads().Close();
  return has_row;
}

bool TDbStore::SensorExists(const std::string& Station, const std::string& Sensor,
                            std::string& ErrorText) {
  return FindSensorRow(Station, Sensor, ErrorText) == TSensorRow::kPresent;
}

bool TDbStore::SensorRowPresent(const std::string& Station, const std::string& Sensor,
                                std::string& ErrorText) {
  const TSensorRow row = FindSensorRow(Station, Sensor, ErrorText);
  // Only a sensor found absent is declined; a failed lookup (kUnknown) is not.
  if (row == TSensorRow::kAbsent) DeclineUnheldSensor();
  return row == TSensorRow::kPresent;
}

TDbStore::TSensorRow TDbStore::FindSensorRow(const std::string& Station, const std::string& Sensor,
                                             std::string& ErrorText) {
  ErrorText.clear();
  Guard guard(Lock);
  bool known = false;
  // A cached answer, present or absent, is used without a query, and the absent case rebuilds the
  // same error text.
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
                           Station, Sensor, error.Message);
    // A failed read is not cached, so the next call asks the database again.
    return TSensorRow::kUnknown;
  }
  const bool found = !Db.Reads().IsEmpty();
  Db.Reads().Close();
  // Both found and not-found answers are cached.
  Db.CacheSensor(Station, Sensor, found);
  if (!found)
    ErrorText = Station + "." + Sensor + " does not exist or not enabled in QV_SITESNSORS";
  return found ? TSensorRow::kPresent : TSensorRow::kAbsent;
}

bool TDbStore::ReadDataValue(const std::string& Station, const std::string& Sensor,
                             const std::string& DataType, const std::string& TimeTag, bool IsText,
                             std::string& Value, std::string& InfoText, std::string& ErrorText) {
  (void)DataType;
  Guard guard(Lock);
  // LastDigits is set for the sensor even when the read fails.
  LastDigits = GetRightDigits(Station, Sensor);
  // "-1" is what a caller sees in Value when no value is read.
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
    // Text comes back as stored; a number is formatted with LastDigits as the precision argument.
    Value = IsText ? stored.AsText() : FormatText("%1.*r", LastDigits, stored.AsFloat());
    InfoText =
        FormatText("Read data value: \"%p.%p\" for \"%p\" is %p", Station, Sensor, TimeTag, Value);
  } else {
    ErrorText = FormatText("Error 625: Unable to read data from \"%p\" for \"%p.%p\" for %p", table,
                           Station, Sensor, TimeTag);
  }
  // Rows are dropped on both paths; a failed query and an empty result both give error 625.
  Db.Reads().Close();
  return found;
}

// ---- Day data file operations ----

bool TDbStore::WriteFileData(const std::string&, const std::string&, TTransferRequest&,
                             std::string& InfoText, std::string& ErrorText) {
  // Both texts are cleared and success is returned without writing anything.
  InfoText.clear();
  ErrorText.clear();
  return true;
}

// ---- Auxiliary ----

void TDbStore::GetDataTableName(const std::string&, const std::string&, bool IsText,
                                std::string& TableName) {
  // Station and sensor are not used: every sensor shares the one value table of its kind, text or
  // number.
  TableName = Statements().Values(IsText).Name;
}

void TDbStore::KeepUndecided(const std::string& Station, const std::string& Sensor,
                             const std::string& DataType, const std::string& TimeTag,
                             const std::string& Value, bool IsText, std::string& InfoText,
                             std::string& ErrorText) {
  Guard guard(Lock);
  // Undecided readings are backed up with an empty table name while the lock is held.
  WriteBackup("", Station, Sensor, DataType, TimeTag, Value, IsText, InfoText, ErrorText);
}

bool TDbStore::WriteBackup(const std::string& TableName, const std::string& Station,
                           const std::string& Sensor, const std::string& DataType,
                           const std::string& TimeTag, const std::string& Value, bool IsText,
                           std::string& InfoText, std::string& ErrorText) {
  Db.KeepBatchSoFar();
  return BackupLog.Write(TableName, Station, Sensor, DataType, TimeTag, Value, IsText, InfoText,
                         ErrorText);
}

}  // namespace qv
