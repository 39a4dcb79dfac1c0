// TProcedureSetupTables: the setup-table part of the procedure schema (the
// HDB store's), and TInSqlSetupTables, its InSQL flavour. Stations and
// sensors (and InSQL poll groups) are written through the database's
// functions; HDB keeps its stations and sensors in the ext tables behind
// the QV_SITES and QV_SITESENSORS views. The other operations are the
// plain part's, over the same statements.
//
// Locking and names as in TSetupTables.
#ifndef QV_STORAGE_DB_PROCEDURE_SETUP_TABLES_H_
#define QV_STORAGE_DB_PROCEDURE_SETUP_TABLES_H_

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "storage/db/setup_tables.h"

namespace qv {

class TProcedureSetupTables : public TSetupTables {
 public:
  // HDB: plain parameter names, 72 sensor parameters.
  TProcedureSetupTables(std::recursive_mutex& lock, TStoreSession& session,
                        const TStorageContext& context);

  // Prepares QV_INSERT_OR_UPDATE_SITE and QV_INSERT_OR_UPDATE_SENSOR.
  bool Prepare(TDbError& error) override;

  // ---- Records (procedure_setup_tables.cpp) ----

  // The station names, ordered by template flag.
  bool GetStationList(bool EnabledOnly, TStringList& List) override;
  // The enabled sensors of a station, whatever `EnabledOnly` says; false
  // when there are none.
  bool GetSensorList(const std::string& Station, bool EnabledOnly, TStringList& List) override;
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
  bool ReadLogInfo(const std::string& Station, const std::string& RecordId,
                   std::string& Sensors) override;

  // ---- Templates (procedure_setup_tables_templates.cpp) ----

  // Does nothing (texts emptied): this schema keeps the followers'
  // template names.
  bool DetachTemplate(const std::string& Template, std::string& InfoText,
                      std::string& ErrorText) override;
  // Copies the template station's values into the 61 station columns of its
  // followers.
  bool UpdateTemplateStation(const TStationSetup& Setup) override;
  // Copies the template sensor's values to the sensor rows whose template
  // name is "STATION.SENSOR" of the setup.
  bool UpdateTemplateSensor(const TSensorSetup& Setup) override;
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
  // Function parameters written after `prefix` ("" or "@"); the sensor
  // function takes the first `sensor_params` sensor parameters.
  TProcedureSetupTables(std::recursive_mutex& lock, TStoreSession& session,
                        const TStorageContext& context, std::string prefix, size_t sensor_params);

  const std::string ParamPrefix;
  TDbStoredProc SiteProc;
  TDbStoredProc SensorProc;

 private:
  bool RemoveFollowerStep(const std::string& Topic, const std::string& Station,
                          const std::string& Sensor, const std::string& Template, int32_t SeqNum,
                          TDbError& error);

  const size_t SensorParams;
};

// The InSQL flavour: "@" parameter names, 63 sensor parameters, poll groups
// through their function; differs where noted.
class TInSqlSetupTables : public TProcedureSetupTables {
 public:
  TInSqlSetupTables(std::recursive_mutex& lock, TStoreSession& session,
                    const TStorageContext& context);

  // Also prepares QV_INSERT_OR_UPDATE_POLLGROUPS.
  bool Prepare(TDbError& error) override;

  // The station's sensors; only the enabled ones when `EnabledOnly`.
  bool GetSensorList(const std::string& Station, bool EnabledOnly, TStringList& List) override;
  // LATITUDE, LONGITUDE or ELEVATION that is not a finite number fails the
  // read with message 643.
  bool ReadStationSetup(const std::string& Station, TStationSetup& Setup,
                        std::string& ErrorText) override;
  // Deletes decoding steps, sensors and station from the setup tables, in
  // one transaction (message 641: nothing deleted).
  bool DeleteStationSetup(const std::string& Station, std::string& InfoText,
                          std::string& ErrorText) override;
  // AVG_INTERVAL and NO_ALARM_INTERVAL keep their defaults.
  bool ReadSensorSetup(const std::string& Station, const std::string& Sensor, TSensorSetup& Setup,
                       std::string& ErrorText) override;
  // Through QV_INSERT_OR_UPDATE_POLLGROUPS; message 935 with the group and,
  // after a line break, the database's message.
  bool WritePollGroupSetup(const TPollGroupSetup& Setup, std::string& InfoText,
                           std::string& ErrorText) override;

 private:
  TDbStoredProc PollGroupProc;
};

}  // namespace qv

#endif  // QV_STORAGE_DB_PROCEDURE_SETUP_TABLES_H_
