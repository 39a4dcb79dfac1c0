// The InSQL store: the HDB store with "@" parameter names, data functions
// that report their outcome as an integer result, numeric time tags passed
// as text, alarm flags, and readings only for enabled sensors.
#ifndef QV_STORAGE_DB_INSQL_SERVER_H_
#define QV_STORAGE_DB_INSQL_SERVER_H_

#include <string>

#include "storage/db/hdb_server.h"

namespace qv {

// The result taken for a numeric data function that raised an error.
inline constexpr int kInSqlExecutionError = 99999;

class TInSQLSvr : public THDBSvr {
 public:
  TInSQLSvr(const TRuraDodudGroupSetup& setup, TStorageContextPtr context,
            IDbProvider* provider = nullptr);

  // Writes a reading of an enabled sensor; a non-zero function result, an
  // error, or an unknown or disabled sensor gives 619 (or the sensor text)
  // and the backup log.
  bool StoreDataValue(const std::string& Station, const std::string& Sensor,
                      const std::string& DataType, const std::string& TimeTag,
                      const std::string& Value, bool IsText, std::string& InfoText,
                      std::string& ErrorText) override;
  // Sets the flag column an alarm code names ("+H", "-L", ...) in the row of
  // that reading; other codes change nothing.
  bool StoreAlarmValue(const std::string& Station, const std::string& Sensor,
                       const std::string& DataType, const std::string& TimeTag,
                       const std::string& Value, bool IsText, std::string& InfoText,
                       std::string& ErrorText) override;
  // Whether the sensor has an enabled row; 656 when the look-up fails and a
  // "does not exist or not enabled" text when there is none.
  bool SensorExists(const std::string& Station, const std::string& Sensor,
                    std::string& ErrorText) override;

  // The setup operations differ where TInSqlSetupTables says
  // (procedure_setup_tables.h).

 private:
  // StoreDataValue itself; the public one runs it in the batch.
  bool WriteInSqlValue(const std::string& Station, const std::string& Sensor,
                       const std::string& DataType, const std::string& TimeTag,
                       const std::string& Value, bool IsText, std::string& InfoText,
                       std::string& ErrorText);
};

// Registers TInSQLSvr for the store type INSQL.
void RegisterInSqlServer();

}  // namespace qv

#endif  // QV_STORAGE_DB_INSQL_SERVER_H_
