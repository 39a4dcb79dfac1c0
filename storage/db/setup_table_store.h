// TSetupTableStore: the base of the database stores. It holds the store's
// session (`Db`: the database, its queries and the worker's batches) and
// its setup-table part (`Tables`: the plain part or a schema's variant), and
// answers TGenServer's setup, log and template operations through it; a
// schema that does them differently brings its variant of the part.
//
// Locking: every operation that touches the database holds `Lock`
// (re-entrant) while it does.
#ifndef QV_STORAGE_DB_SETUP_TABLE_STORE_H_
#define QV_STORAGE_DB_SETUP_TABLE_STORE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "storage/db/setup_rows.h"
#include "storage/db/setup_tables.h"
#include "storage/db/store_session.h"
#include "storage/reading_text_store.h"

namespace qv {

class TSetupTableStore : public TReadingTextStore {
 public:
  // The session is closed; `provider` opens the alias (null: the context's
  // database provider); `tables` makes the setup-table part.
  TSetupTableStore(const TRuraDodudGroupSetup& setup, TStorageContextPtr context,
                   IDbProvider* provider, TSetupTablesMaker tables);

  // The pause between failed attempts of StoreDataValue (one second unless
  // replaced); tests replace it so that they do not sleep.
  void SetRetryPause(std::function<void()> pause) { Db.SetRetryPause(std::move(pause)); }
  // Ends the lock waits of the connection and the retry pauses, and makes
  // StoreDataValue try once only.
  void AbandonWaits() override { Db.AbandonWaits(); }

  // The worker's batches, the session's: from BeginBatch to EndBatch the
  // data operations of this thread share one transaction, and the
  // procedure stores call their functions inside it.
  void BeginBatch() override { Db.BeginBatch(); }
  bool EndBatch() override { return Db.EndBatch(); }
  size_t BatchOperationsKept() const override { return Db.BatchOperationsKept(); }

  // Answered by the setup-table part `Tables` (setup_tables.h, where each
  // is described); a paused store or an empty source stores no log message.
  bool StoreLogMessage(const std::string& Source, TimeValue Time, const std::string& Message,
                       std::string& InfoText, std::string& ErrorText) override;
  bool GetStationList(bool EnabledOnly, TStringList& List, std::string& ErrorText) override;
  bool GetSensorList(const std::string& Station, bool EnabledOnly, TStringList& List,
                     std::string& ErrorText) override;
  void GetSensorListText(const std::string& Station, TStringList& List, std::string& Text) override;
  bool GetStationSummary(const std::string& Station, bool Short, std::string& Line) override;
  void GetRatingTable(const std::string& Station, const std::string& Sensor,
                      std::string& RatingTable) override;
  float GetShift(const std::string& Station, const std::string& Sensor) override;
  float GetOffset(const std::string& Station, const std::string& Sensor) override;
  float GetElevation(const std::string& Station) override;
  float GetStationCoefficient(const std::string& Station, int Index) override;
  float GetSensorCoefficient(const std::string& Station, const std::string& Sensor,
                             int Index) override;
  float GetStationGpNumber(const std::string& Station, int Index) override;
  float GetSensorGpNumber(const std::string& Station, const std::string& Sensor,
                          int Index) override;
  bool ReadStationSetup(const std::string& Station, TStationSetup& Setup,
                        std::string& ErrorText) override;
  bool WriteStationSetup(const TStationSetup& Setup, std::string& InfoText,
                         std::string& ErrorText) override;
  bool DeleteStationSetup(const std::string& Station, std::string& InfoText,
                          std::string& ErrorText) override;
  bool ReadSensorSetup(const std::string& Station, const std::string& Sensor, TSensorSetup& Setup,
                       std::string& ErrorText) override;
  bool WriteSensorSetup(const TSensorSetup& Setup, std::string& InfoText,
                        std::string& ErrorText) override;
  bool DeleteSensorSetup(const std::string& Station, const std::string& Sensor,
                         std::string& InfoText, std::string& ErrorText) override;
  bool GetPollGroupList(bool EnabledOnly, TStringList& List, std::string& ErrorText) override;
  bool ReadPollGroupSetup(const std::string& Group, TPollGroupSetup& Setup,
                          std::string& ErrorText) override;
  bool WritePollGroupSetup(const TPollGroupSetup& Setup, std::string& InfoText,
                           std::string& ErrorText) override;
  bool DeletePollGroupSetup(const std::string& Group, std::string& InfoText,
                            std::string& ErrorText) override;
  bool ReadSensorDecodeSetup(const std::string& Topic, const std::string& Station,
                             const std::string& Sensor, const std::string& SeqNum,
                             TSensorDecodeSetup& Setup, std::string& ErrorText) override;
  bool WriteSensorDecodeSetup(const TSensorDecodeSetup& Setup, const std::string& Sensor,
                              std::string& InfoText, std::string& ErrorText) override;
  bool DeleteSensorDecodeSetup(const std::string& Topic, const std::string& Station,
                               const std::string& Sensor, int SeqNum, std::string& InfoText,
                               std::string& ErrorText) override;
  int GetMaxDecodeSeqNum(const std::string& Topic, const std::string& Station,
                         const std::string& Sensor) override;
  bool GetDecodeTopics(const std::string& Station, const std::string& Sensor, TStringList& List,
                       std::string& ErrorText) override;
  bool GetLogInfoList(const std::string& Station, TStringList& List,
                      std::string& ErrorText) override;
  bool ReadLogInfo(const std::string& Station, const std::string& RecordId, std::string& Sensors,
                   std::string& ErrorText) override;
  bool WriteLogInfo(const std::string& Station, const std::string& RecordId,
                    const std::string& Sensors, std::string& InfoText,
                    std::string& ErrorText) override;
  bool DeleteLogInfo(const std::string& Station, const std::string& RecordId, std::string& InfoText,
                     std::string& ErrorText) override;
  bool GetDecodeSeqNums(const std::string& Topic, const std::string& Station,
                        const std::string& Sensor, TStringList& List,
                        std::string& ErrorText) override;
  bool ClearSensorDecodes(const std::string& Topic, const std::string& Station,
                          const std::string& Sensor, std::string& InfoText,
                          std::string& ErrorText) override;
  bool GetFlaggedStations(int Flag, TStringList& List, std::string& ErrorText) override;
  bool SetTemplateFlag(const std::string& Station, int Flag, std::string& InfoText,
                       std::string& ErrorText) override;
  bool MarkTemplate(const std::string& Station, std::string& InfoText,
                    std::string& ErrorText) override;
  bool RemoveTemplate(const std::string& Station, const std::string& Template,
                      std::string& InfoText, std::string& ErrorText) override;
  bool DetachTemplate(const std::string& Template, std::string& InfoText,
                      std::string& ErrorText) override;
  bool UpdateTemplateStation(const std::string& Unused, const TStationSetup& Setup) override;
  bool UpdateTemplateSensor(const std::string& Unused1, const std::string& Unused2,
                            const TSensorSetup& Setup) override;
  bool ApplyTemplate(const std::string& Station, const std::string& Sensor,
                     const std::string& Template, std::string& InfoText,
                     std::string& ErrorText) override;
  bool ReapplyTemplate(const std::string& Sensor, const std::string& Template, TStringList& List,
                       int Mode, std::string& InfoText, std::string& ErrorText) override;
  bool SetDecodeTemplateName(const std::string& Station, const std::string& Sensor,
                             const std::string& Template, std::string& ErrorText) override;
  bool RemoveDecodeTopic(const std::string& Topic, const std::string& Template,
                         const std::string& Sensor, int32_t SeqNum, TStringList& List,
                         std::string& ErrorText) override;

 protected:
  // The right digits of the setup application, kept as LastDigits.
  TSetupTables::TRightDigits RightDigits();

  // The database, its queries and the worker's batches.
  TStoreSession Db;
  // The setup, log and template operations: the part `tables` made.
  std::unique_ptr<TSetupTables> OwnedTables;
  TSetupTables& Tables;
  // Right digits of the sensor last read or listed.
  int LastDigits = 2;
};

}  // namespace qv

#endif  // QV_STORAGE_DB_SETUP_TABLE_STORE_H_
