// The HDB store: readings, quality records and station times written by
// the database's own functions, called by name with named parameters (on
// PostgreSQL; an SQLite alias is refused at Connect). Lists, look-ups and
// setup records run as plain statements over the HDB schema's views, as in
// the SQL store it extends.
#ifndef QV_STORAGE_DB_HDB_SERVER_H_
#define QV_STORAGE_DB_HDB_SERVER_H_

#include <string>
#include <string_view>

#include "storage/db/db_server.h"

namespace qv {

class THDBSvr : public TDbServer {
 public:
  THDBSvr(const TRuraDodudGroupSetup& setup, TStorageContextPtr context,
          DbProvider* provider = nullptr);

  // Opens the alias and prepares the data functions; message 504 when the
  // database or one function cannot be reached.
  bool Reconnect(std::string& ErrorText) override;

  // Writes one reading through QV_INSERT_OR_UPDATE_DATA_ONLY or
  // QV_INS_OR_UPD_TXTDATA_ONLY; a failed write goes to the backup log.
  bool StoreDataValue(const std::string& Station, const std::string& Sensor,
                      const std::string& DataType, const std::string& TimeTag,
                      const std::string& Value, bool IsText, std::string& InfoText,
                      std::string& ErrorText) override;
  // Alarm codes are not kept by this store: true, nothing written.
  bool StoreAlarmValue(const std::string& Station, const std::string& Sensor,
                       const std::string& DataType, const std::string& TimeTag,
                       const std::string& Value, bool IsText, std::string& InfoText,
                       std::string& ErrorText) override;
  // One GOES message quality record through QV_INSERT_OR_UPDATE_GOESQC (613).
  bool StoreGoesQuality(const std::string& Station, const std::string& DataType,
                        const std::string& TimeTag, const std::string& QualityText,
                        std::string& InfoText, std::string& ErrorText) override;
  // One RTU quality record, inserted or updated; 629 when neither worked.
  bool StoreRtuQuality(const std::string& Station, const std::string& DataType,
                       const std::string& TimeTag, const std::string& QualityText,
                       std::string& InfoText, std::string& ErrorText) override;
  // The station's time through QV_UPDATE_LAST_UPDATE / QV_UPDATE_LAST_POLL,
  // which move it only forward (615 / 660).
  bool UpdateLastUpdate(const std::string& Station, TimeValue Time, std::string& InfoText,
                        std::string& ErrorText) override;
  bool UpdateLastPoll(const std::string& Station, TimeValue Time, std::string& InfoText,
                      std::string& ErrorText) override;
  // The stored value (ORIG_VALUE, or TEXT_VALUE of a text sensor); false
  // with message 625 when there is no row or the read fails.
  bool ReadDataValue(const std::string& Station, const std::string& Sensor,
                     const std::string& DataType, const std::string& TimeTag, bool IsText,
                     std::string& Value, std::string& InfoText, std::string& ErrorText) override;
  // The store never purges: texts cleared, true.
  bool PurgeOldData(std::string& InfoText, std::string& ErrorText) override;
  // Readings are stored without looking the sensor up: always true.
  bool SensorExists(const std::string& Station, const std::string& Sensor,
                    std::string& ErrorText) override;

 protected:
  // The name of a function parameter as this store writes it ("@" + name
  // for InSQL; the database layer takes both forms).
  std::string Param(const char* name) const { return ParamPrefix + name; }

  std::string ParamPrefix;
  DbStoredProc DataProc;
  DbStoredProc TextDataProc;
  DbStoredProc LastUpdateProc;
  DbStoredProc LastPollProc;
  DbStoredProc GoesQualityProc;

 protected:
  // Clears `params` and sets the station, sensor, time tag (as a date-time)
  // and source parameters of the data functions.
  void SetValueKeys(DbParams& params, const std::string& station, const std::string& sensor,
                    const std::string& data_type, const std::string& time_tag) const;

 private:
  bool UpdateStationTime(DbStoredProc& proc, const char* param, const std::string& Station,
                         TimeValue Time, std::string& InfoText, std::string& ErrorText,
                         const char* info, const char* failure);
};

// Whether `text` is written as a decimal number (sign, digits with at most
// one '.', optional exponent); it may still not fit a double.
bool LooksLikeNumber(std::string_view text);
// The number as a finite double; false when it does not fit or is no number.
bool ToFiniteDouble(std::string_view text, double& value);

// Message 619 for a value of `station`.`sensor` that could not be written.
std::string Message619(const std::string& table, const std::string& station,
                       const std::string& sensor, const std::string& time_tag,
                       const std::string& value, const std::string& reason);

// Registers THDBSvr for the store type HDB.
void RegisterHdbServer();

}  // namespace qv

#endif  // QV_STORAGE_DB_HDB_SERVER_H_
