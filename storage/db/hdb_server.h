// The HDB store: readings, quality records and station times written by
// the database's own functions, called by name with named parameters (on
// PostgreSQL; an SQLite alias is refused at Connect). Lists, look-ups and
// setup records run as plain statements over the HDB schema's views, as in
// the SQL store it extends.
#ifndef QV_STORAGE_DB_HDB_SERVER_H_
#define QV_STORAGE_DB_HDB_SERVER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "storage/db/db_store.h"
#include "storage/db/reading_params.h"

namespace qv {

class THDBSvr : public TDbStore {
 public:
  THDBSvr(const TRuraDodudGroupSetup& setup, TStorageContextPtr context,
          IDbProvider* provider = nullptr);

  // Opens the alias and prepares the data functions; message 504 when the
  // database or one function cannot be reached.
  bool Reconnect(std::string& ErrorText) override;

  // Writes one reading through QV_INSERT_OR_UPDATE_DATA_ONLY or
  // QV_INS_OR_UPD_TXTDATA_ONLY; a failed write goes to the backup log. A
  // numeric value that is not a number is false with "Error converting
  // string to float" (not kept, as in the SQL store).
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
  // (ReadDataValue reads a number's ORIG_VALUE.)
  // The store never purges: texts cleared, true.
  bool PurgeOldData(std::string& InfoText, std::string& ErrorText) override;
  // Readings are stored without looking the sensor up: always true.
  bool SensorExists(const std::string& Station, const std::string& Sensor,
                    std::string& ErrorText) override;

  // The setup, log and template operations are those of the procedure
  // schema's setup-table part (procedure_setup_tables.h).

 protected:
  // The name of a function parameter as this store writes it ("@" + name
  // for InSQL; the database layer takes both forms).
  std::string Param(const char* name) const { return ParamPrefix + name; }

  // As above, with the setup-table part `tables` makes (a flavour of the
  // procedure schema's).
  THDBSvr(const TRuraDodudGroupSetup& setup, TStorageContextPtr context, IDbProvider* provider,
          TSetupTablesMaker tables);

  // Prepares the functions this store and its setup-table part call, in
  // their order; false with the first failure in `error`.
  bool PrepareProcedures(TDbError& error);

  std::string ParamPrefix;
  TDbStoredProc DataProc;
  TDbStoredProc TextDataProc;
  TDbStoredProc LastUpdateProc;
  TDbStoredProc LastPollProc;
  TDbStoredProc GoesQualityProc;

  // Clears `params` and sets the station, sensor, time tag (as a date-time)
  // and source parameters of the data functions.
  void SetValueKeys(TDbParams& params, const std::string& station, const std::string& sensor,
                    const std::string& data_type, const std::string& time_tag) const;

 private:
  // The data operations themselves; the public ones run them in the batch.
  bool WriteHdbValue(const std::string& Station, const std::string& Sensor,
                     const std::string& DataType, const std::string& TimeTag,
                     const std::string& Value, bool IsText, std::string& InfoText,
                     std::string& ErrorText);
  bool WriteHdbGoesQuality(const std::string& Station, const std::string& DataType,
                           const std::string& TimeTag, const std::string& QualityText,
                           std::string& InfoText, std::string& ErrorText);
  bool UpdateStationTime(TDbStoredProc& proc, const char* param, const std::string& Station,
                         TimeValue Time, std::string& InfoText, std::string& ErrorText,
                         const TStationTimeTexts& texts);
  bool WriteHdbStationTime(TDbStoredProc& proc, const char* param, const std::string& Station,
                           TimeValue Time, std::string& InfoText, std::string& ErrorText,
                           const TStationTimeTexts& texts);
};

// Registers THDBSvr for the store type HDB.
void RegisterHdbServer();

}  // namespace qv

#endif  // QV_STORAGE_DB_HDB_SERVER_H_
