// TDbServer: the SQL store (store types 2, 4 and 7, "ODBC"). It writes
// readings into the family's tables of a database opened by alias: data
// values keyed by time, sensor, station and source, GOES transmission
// quality, and the stations' last-update and last-poll times, which only
// ever move forward, all by the named statements of SqlDataStatements. A
// data value it cannot write goes to its backup log. The connection, the
// shared writes, the backup log and the setup tables are those of its base
// TDbStore (db_store.h), which the HDB store shares.
#ifndef QV_STORAGE_DB_DB_SERVER_H_
#define QV_STORAGE_DB_DB_SERVER_H_

#include <string>

#include "storage/db/db_store.h"

namespace qv {

class TDbServer : public TDbStore {
 public:
  // The connection objects exist, closed. `provider` opens the alias; null
  // means the context's database provider.
  TDbServer(const TRuraDodudGroupSetup& setup, TStorageContextPtr context,
            IDbProvider* provider = nullptr);

  // Inserts the value, or updates ED_VALUE / TEXT_VALUE of an existing row,
  // in up to three attempts; then keeps the sensor's last value. A reading
  // that cannot be written goes to the backup log; the result is then false.
  // So does one the filter cannot decide for want of the setup application
  // (message 661).
  bool StoreDataValue(const std::string& Station, const std::string& Sensor,
                      const std::string& DataType, const std::string& TimeTag,
                      const std::string& Value, bool IsText, std::string& InfoText,
                      std::string& ErrorText) override;
  // Inserts (or, on a key violation, updates) the QV_GOESQC row of the
  // quality text. Missing or non-integer numbers are stored as NULL; a text
  // whose time does not scan is refused with message 613.
  bool StoreGoesQuality(const std::string& Station, const std::string& DataType,
                        const std::string& TimeTag, const std::string& QualityText,
                        std::string& InfoText, std::string& ErrorText) override;
  // Moves LAST_UPDATE of the station forward to `Time` (never back).
  bool UpdateLastUpdate(const std::string& Station, TimeValue Time, std::string& InfoText,
                        std::string& ErrorText) override;
  // Moves LAST_POLL of the station forward to `Time` (never back).
  bool UpdateLastPoll(const std::string& Station, TimeValue Time, std::string& InfoText,
                      std::string& ErrorText) override;
  // Deletes value (store type 4 only), quality and log rows older than
  // today less `KeepDays`; every delete runs, and the messages of all that
  // failed are joined.
  bool PurgeOldData(std::string& InfoText, std::string& ErrorText) override;

 private:
  // One attempt of StoreDataValue: existence check, then update or insert.
  bool TryStoreValue(const std::string& TableName, const TDbParams& keys, const TDbValue& value,
                     bool IsText, bool& existed, TDbError& error);
  bool ValueRowExists(const std::string& TableName, const TDbParams& keys, bool IsText,
                      bool& existed, TDbError& error);
  // The update of an existing value row, else its insert, and its parameters.
  const std::string& ValueWriteSql(bool IsText, bool existed) const;
  bool UpdateStationTime(const char* column, const std::string& Station, TimeValue Time,
                         std::string& InfoText, std::string& ErrorText,
                         const TStationTimeTexts& texts);
  bool WriteStationTime(const char* column, const std::string& Station, TimeValue Time,
                        std::string& InfoText, std::string& ErrorText,
                        const TStationTimeTexts& texts);
  // The data operations themselves; the public ones run them in the batch.
  bool WriteDataValue(const std::string& Station, const std::string& Sensor,
                      const std::string& DataType, const std::string& TimeTag,
                      const std::string& Value, bool IsText, std::string& InfoText,
                      std::string& ErrorText);
  bool WriteGoesQuality(const std::string& Station, const std::string& DataType,
                        const std::string& TimeTag, const std::string& QualityText,
                        std::string& InfoText, std::string& ErrorText);

  bool PurgeTable(const char* sql, double cutoff, const char* failure, std::string& ErrorText);
};

// Registers TDbServer as the class of store types 2, 4 and 7.
void RegisterDbServer();

}  // namespace qv

#endif  // QV_STORAGE_DB_DB_SERVER_H_
