// TSetupTables: the setup-table part of a database store. The setup
// records (stations, sensors, poll groups, decoding steps, log records),
// the station lists and summary, the single-value look-ups, the log message
// table and the template stations, over the named statements of
// setup_statements.h, run on the store's session. The stores answer the
// setup operations of TGenServer through it. A schema whose setup runs
// partly through database functions derives a variant that overrides the
// virtual operations (procedure_setup_tables.h).
//
// Locking: every operation takes the store's `Lock` (re-entrant). Station,
// sensor, topic, group and record names are stored and looked up
// upper-cased; names never become SQL text.
#ifndef QV_STORAGE_DB_SETUP_TABLES_H_
#define QV_STORAGE_DB_SETUP_TABLES_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "storage/db/setup_rows.h"
#include "storage/db/store_session.h"
#include "storage/gen_server.h"
#include "storage/storage_context.h"

namespace qv {

class TSetupTables {
 public:
  // The right digits of a station's sensor (the setup application's).
  using TRightDigits = std::function<int(const std::string& Station, const std::string& Sensor)>;

  // Runs on `session` under `lock`; reads the poll groups' owner from
  // `context`. All three outlive the part.
  TSetupTables(std::recursive_mutex& lock, TStoreSession& session, const TStorageContext& context);
  virtual ~TSetupTables() = default;

  // Prepares what the part's operations call, after each connect; false
  // with the first failure in `error`. The plain part calls nothing.
  virtual bool Prepare(TDbError& error);

  // ---- Log messages and lists (setup_tables.cpp) ----

  // Inserts (or on the key violation updates) the QV_LOG row of `Source`
  // and `Time`; false with message 619 when nothing was stored.
  bool StoreLogMessage(const std::string& Source, TimeValue Time, const std::string& Message,
                       std::string& InfoText, std::string& ErrorText);
  // The station names, ordered by template name.
  virtual bool GetStationList(bool EnabledOnly, TStringList& List);
  // The sensor names of a station; false when it has none.
  virtual bool GetSensorList(const std::string& Station, bool EnabledOnly, TStringList& List);
  // The enabled sensors as "STN.WL,2" entries (station, sensor, digits) and
  // joined into `Text`; `Text` is untouched when there are none.
  void GetSensorListText(const std::string& Station, const TRightDigits& digits, TStringList& List,
                         std::string& Text);
  // "\"name\",first,last,,,flag,count" (or the short form with the sensor
  // list text): the station's long name and its earliest and latest stored
  // time tags over the data tables of its enabled sensors.
  void GetStationSummary(const std::string& Station, bool Short, const TRightDigits& digits,
                         std::string& Line);
  bool GetPollGroupList(bool EnabledOnly, TStringList& List);
  bool GetDecodeTopics(const std::string& Station, const std::string& Sensor, TStringList& List,
                       std::string& ErrorText);
  bool GetLogInfoList(const std::string& Station, TStringList& List, std::string& ErrorText);
  bool GetDecodeSeqNums(const std::string& Topic, const std::string& Station,
                        const std::string& Sensor, TStringList& List, std::string& ErrorText);

  // One column of the station's or sensor's row; 0 (empty) when there is
  // none, it is null, `Index` is out of range or an error occurs.
  void GetRatingTable(const std::string& Station, const std::string& Sensor,
                      std::string& RatingTable);
  float GetShift(const std::string& Station, const std::string& Sensor);
  float GetOffset(const std::string& Station, const std::string& Sensor);
  float GetElevation(const std::string& Station);
  float GetStationCoefficient(const std::string& Station, int Index);
  float GetSensorCoefficient(const std::string& Station, const std::string& Sensor, int Index);
  float GetStationGpNumber(const std::string& Station, int Index);
  float GetSensorGpNumber(const std::string& Station, const std::string& Sensor, int Index);

  // ---- Records (setup_tables_rows.cpp) ----
  // Reads fill the record's defaults first; writes insert, or update on the
  // key violation; a field that cannot be bound fails the write with its
  // failure message and writes nothing.

  virtual bool ReadStationSetup(const std::string& Station, TStationSetup& Setup,
                                std::string& ErrorText);
  virtual bool WriteStationSetup(const TStationSetup& Setup, std::string& InfoText,
                                 std::string& ErrorText);
  // Deletes the station's decoding steps, sensors and row, in that order,
  // in one transaction: a failure (message 641) deletes nothing.
  virtual bool DeleteStationSetup(const std::string& Station, std::string& InfoText,
                                  std::string& ErrorText);
  virtual bool ReadSensorSetup(const std::string& Station, const std::string& Sensor,
                               TSensorSetup& Setup, std::string& ErrorText);
  virtual bool WriteSensorSetup(const TSensorSetup& Setup, std::string& InfoText,
                                std::string& ErrorText);
  // Deletes the sensor's decoding steps, then its row, in one transaction:
  // a failure (message 642) deletes nothing.
  bool DeleteSensorSetup(const std::string& Station, const std::string& Sensor,
                         std::string& InfoText, std::string& ErrorText);
  bool ReadPollGroupSetup(const std::string& Group, TPollGroupSetup& Setup, std::string& ErrorText);
  virtual bool WritePollGroupSetup(const TPollGroupSetup& Setup, std::string& InfoText,
                                   std::string& ErrorText);
  bool DeletePollGroupSetup(const std::string& Group, std::string& InfoText,
                            std::string& ErrorText);
  virtual bool ReadSensorDecodeSetup(const std::string& Topic, const std::string& Station,
                                     const std::string& Sensor, const std::string& SeqNum,
                                     TSensorDecodeSetup& Setup, std::string& ErrorText);
  // The step is stored under `Sensor`, not the record's sensor.
  bool WriteSensorDecodeSetup(const TSensorDecodeSetup& Setup, const std::string& Sensor,
                              std::string& InfoText, std::string& ErrorText);
  // Deletes step `SeqNum` (1 to the highest) and moves the later steps down
  // by one, all in one transaction; false without a text when there are no
  // steps or no such step.
  bool DeleteSensorDecodeSetup(const std::string& Topic, const std::string& Station,
                               const std::string& Sensor, int SeqNum, std::string& InfoText,
                               std::string& ErrorText);
  // The highest step number; 0 without steps, -1 on an error.
  int GetMaxDecodeSeqNum(const std::string& Topic, const std::string& Station,
                         const std::string& Sensor);
  // Deletes every step of the topic for the sensor.
  bool ClearSensorDecodes(const std::string& Topic, const std::string& Station,
                          const std::string& Sensor, std::string& ErrorText);
  virtual bool ReadLogInfo(const std::string& Station, const std::string& RecordId,
                           std::string& Sensors);
  bool WriteLogInfo(const std::string& Station, const std::string& RecordId,
                    const std::string& Sensors);
  bool DeleteLogInfo(const std::string& Station, const std::string& RecordId);

  // "Error 647: Unable to retrieve Sensor Decode parameters - ..." with
  // the topic, station, sensor and `detail` (may be empty).
  static std::string Message647(const std::string& Topic, const std::string& Station,
                                const std::string& Sensor, const std::string& detail);

  // ---- Templates (setup_tables_templates.cpp) ----

  // The stations whose TEMPLATE_FLAG is `Flag`.
  bool GetFlaggedStations(int Flag, TStringList& List);
  bool SetTemplateFlag(const std::string& Station, int Flag);
  // Takes the station off the template and deletes the rows copied from it,
  // in one transaction: false, and nothing changed, when a statement fails.
  bool RemoveTemplate(const std::string& Station, const std::string& Template);
  // Empties the template name of its followers (the texts stay as they are).
  virtual bool DetachTemplate(const std::string& Template, std::string& InfoText,
                              std::string& ErrorText);
  // Copies the template station's values to the stations that follow it.
  virtual bool UpdateTemplateStation(const TStationSetup& Setup);
  // Copies the template sensor's values to the sensor rows whose template
  // name is "STATION.SENSOR" of the setup.
  virtual bool UpdateTemplateSensor(const TSensorSetup& Setup);
  // Assigns the station to the template and copies the template's sensor
  // (`Sensor`), all its sensors ("*") or none (empty) with their decoding
  // steps. The unit of work is one sensor: its replacement (delete of an
  // earlier copy, copy of the row and of its steps) runs in one
  // transaction. With "*" every sensor is tried and false tells that one
  // failed (that sensor left as it was); the assignment stays either way.
  bool ApplyTemplate(const std::string& Station, const std::string& Sensor,
                     const std::string& Template, std::string& ErrorText);
  // Lists the template's followers; mode 0 applies the template's `Sensor`
  // to each, mode 1 removes it from each, others change nothing. False when
  // any follower failed (every one is still tried).
  bool ReapplyTemplate(const std::string& Sensor, const std::string& Template, TStringList& List,
                       int Mode, std::string& ErrorText);
  // The template name of the sensor's decoding steps, and the removal of a
  // template's step from its followers: the plain part keeps neither and
  // answers true with the texts and `List` emptied.
  virtual bool SetDecodeTemplateName(const std::string& Station, const std::string& Sensor,
                                     const std::string& Template, std::string& ErrorText);
  virtual bool RemoveDecodeTopic(const std::string& Topic, const std::string& Template,
                                 const std::string& Sensor, int32_t SeqNum, TStringList& List,
                                 std::string& ErrorText);

 protected:
  std::recursive_mutex& Lock;
  TStoreSession& Db;
  const TStorageContext& Context;

 private:
  void SummaryTimes(const std::string& Station, double& first, double& last);
  bool RenumberDecodeSteps(const TDbParams& keys, int SeqNum, int Max, TDbError& error);
  bool CopyTemplateSensor(const std::string& Station, const std::string& Sensor,
                          const std::string& Template, bool replace, TDbError& error);
  bool RemoveTemplateSensor(const std::string& Station, const std::string& Sensor,
                            const std::string& Template);
};

// Makes the setup-table part a store runs on: the plain part or a variant.
using TSetupTablesMaker = std::unique_ptr<TSetupTables> (*)(std::recursive_mutex& lock,
                                                            TStoreSession& session,
                                                            const TStorageContext& context);
template <class T>
std::unique_ptr<TSetupTables> MakeSetupTables(std::recursive_mutex& lock, TStoreSession& session,
                                              const TStorageContext& context) {
  return std::make_unique<T>(lock, session, context);
}

}  // namespace qv

#endif  // QV_STORAGE_DB_SETUP_TABLES_H_
