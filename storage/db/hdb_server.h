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

  // ---- Setup tables (procedure_store_setup.cpp) ----
  // As the SQL store's, except where noted here.

  // The station names, ordered by template flag.
  bool GetStationList(bool EnabledOnly, TStringList& List, std::string& ErrorText) override;
  // The enabled sensors of a station, whatever `EnabledOnly` says; false
  // when there are none.
  bool GetSensorList(const std::string& Station, bool EnabledOnly, TStringList& List,
                     std::string& ErrorText) override;
  // LATITUDE, LONGITUDE and ELEVATION that are not numbers read as 0.
  bool ReadStationSetup(const std::string& Station, TStationSetup& Setup,
                        std::string& ErrorText) override;
  // Through QV_INSERT_OR_UPDATE_SITE; message 631 when binding or the
  // function fails.
  bool WriteStationSetup(const TStationSetup& Setup, std::string& InfoText,
                         std::string& ErrorText) override;
  // Deletes the station's decoding steps, then its rows of qv_ext_sitesensors
  // and qv_ext_sites, in one transaction (message 641).
  bool DeleteStationSetup(const std::string& Station, std::string& InfoText,
                          std::string& ErrorText) override;
  // AVG_INTERVAL and NO_ALARM_INTERVAL keep their defaults; a
  // site_datatype_id of the row lands in SPARE_TEXT2.
  bool ReadSensorSetup(const std::string& Station, const std::string& Sensor, TSensorSetup& Setup,
                       std::string& ErrorText) override;
  // Through QV_INSERT_OR_UPDATE_SENSOR (72 parameters; InSQL 63); message
  // 930 with the database's message and the alias.
  bool WriteSensorSetup(const TSensorSetup& Setup, std::string& InfoText,
                        std::string& ErrorText) override;
  // A `SeqNum` that is not an integer gives message 647 without a query;
  // the step read names its sensor "SENSOR-SEQNUM" (WL-2), or keeps
  // `Sensor` for a step numbered 0.
  bool ReadSensorDecodeSetup(const std::string& Topic, const std::string& Station,
                             const std::string& Sensor, const std::string& SeqNum,
                             TSensorDecodeSetup& Setup, std::string& ErrorText) override;
  // `Sensors` is emptied first: without the record it stays empty.
  bool ReadLogInfo(const std::string& Station, const std::string& RecordId, std::string& Sensors,
                   std::string& ErrorText) override;

  // ---- Templates (procedure_store_templates.cpp) ----

  // Does nothing: these stores keep the template names of the followers.
  bool DetachTemplate(const std::string& Template, std::string& InfoText,
                      std::string& ErrorText) override;
  // Copies the template station's values into the 61 station columns of its
  // followers.
  bool UpdateTemplateStation(const std::string& Unused, const TStationSetup& Setup) override;
  // Copies the template sensor's values to the sensor rows whose template
  // name is "STATION.SENSOR" of the setup.
  bool UpdateTemplateSensor(const std::string& Unused1, const std::string& Unused2,
                            const TSensorSetup& Setup) override;
  // Empties the template name of the sensor's decoding steps (`Template` is
  // not used); message 648 on an error.
  bool SetDecodeTemplateName(const std::string& Station, const std::string& Sensor,
                             const std::string& Template, std::string& ErrorText) override;
  // At every follower of `Template`: deletes the template's step `SeqNum`
  // and, only when one was deleted, moves the later steps down by one; each
  // station's delete and renumbering in one transaction. Message 648 ends
  // the walk at the first error; stations done before stay done.
  bool RemoveDecodeTopic(const std::string& Topic, const std::string& Template,
                         const std::string& Sensor, int32_t SeqNum, TStringList& List,
                         std::string& ErrorText) override;

 protected:
  // The name of a function parameter as this store writes it ("@" + name
  // for InSQL; the database layer takes both forms).
  std::string Param(const char* name) const { return ParamPrefix + name; }

  // Prepares the functions this store calls, in their order; false with
  // the first failure in `error`.
  virtual bool PrepareProcedures(TDbError& error);
  // How many parameters of QV_INSERT_OR_UPDATE_SENSOR this store binds.
  virtual size_t SensorParamCount() const;

  std::string ParamPrefix;
  TDbStoredProc DataProc;
  TDbStoredProc TextDataProc;
  TDbStoredProc LastUpdateProc;
  TDbStoredProc LastPollProc;
  TDbStoredProc GoesQualityProc;
  TDbStoredProc SiteProc;
  TDbStoredProc SensorProc;
  // Prepared by the InSQL store only.
  TDbStoredProc PollGroupProc;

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
  bool RemoveFollowerStep(const std::string& Topic, const std::string& Station,
                          const std::string& Sensor, const std::string& Template, int32_t SeqNum,
                          TDbError& error);
};

// Registers THDBSvr for the store type HDB.
void RegisterHdbServer();

}  // namespace qv

#endif  // QV_STORAGE_DB_HDB_SERVER_H_
