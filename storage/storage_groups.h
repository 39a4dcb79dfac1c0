// TRuraDodudGroups: the list of configured and enabled storage options, in
// setup order. The rest of the system reaches the stores only through it.
//
// Fan-out contract: every operation walks the options from first to last.
// The result is decided by the primary options alone (those whose
// `DatabaseName` equals `PrimaryName` ignoring case); a failing non-primary
// option shows up only in the error text. An exception escaping an option
// never leaves the list: the option counts as failed for that operation (a
// primary one makes the result false), its message is added to the error
// text and the walk goes on, so one broken option never costs the later
// ones a reading. A disconnect, health check or maintenance that raises
// makes its whole operation false. Texts of the options are joined with "."
// and a line break between pieces.
//
// The list has no lock of its own; it is rebuilt only while the worker is
// stopped, and each option serializes its own work.
#ifndef QV_STORAGE_STORAGE_GROUPS_H_
#define QV_STORAGE_STORAGE_GROUPS_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "storage/batch_outcomes.h"
#include "storage/gen_server.h"
#include "storage/option_watch.h"
#include "storage/rura_dodud_group_setup.h"
#include "storage/storage_context.h"
#include "storage/store_outcome.h"
#include "storage/written_file_check.h"

namespace qv {

// Where the list gets the records of its options when it is built; the
// setup layer implements it over the setup application.
class IStorageSetupSource {
 public:
  virtual ~IStorageSetupSource() = default;
  // The record of the storage option listed as `key`; false when the setup
  // application cannot deliver it.
  virtual bool GetRuraDodudGroupSetup(const std::string& key, TRuraDodudGroupSetup& setup) = 0;
};

// One configured option: its record and the store object made from it.
struct TRuraDodudGroupItem {
  TRuraDodudGroupSetup Setup;
  std::unique_ptr<TGenServer> Store;  // owned; destroyed with the item
  // The last connect and data-value store, for the health items.
  TOptionWatch Watch;
  // Whether the option may write its files, made by ConnectAll: a refused
  // option is not connected and answers false to every data operation.
  TFileClaim Claim;
};

class TRuraDodudGroups {
 public:
  // An empty list with room for 5 items.
  TRuraDodudGroups();
  // Clear.
  ~TRuraDodudGroups();
  TRuraDodudGroups(const TRuraDodudGroups&) = delete;
  TRuraDodudGroups& operator=(const TRuraDodudGroups&) = delete;

  // Destroys every item and its store, last item first.
  void Clear();
  // Appends `item`; the list owns it from then on.
  void Add(std::unique_ptr<TRuraDodudGroupItem> item);
  // Number of items and item `index` (0-based, in setup order).
  size_t Count() const { return Items.size(); }
  TRuraDodudGroupItem& Item(size_t index) { return *Items[index]; }

  // Rebuilds the list: Clear, then for each key of the comma list
  // `OptionKeys` the record from `source` (its defaults, which are not
  // enabled, when it cannot be fetched); each enabled record becomes an item
  // whose store is created by its `StoreType`. When the list is not empty
  // afterwards `PrimaryName` := `PrimaryOptionName`, else it is kept.
  void BuildFromSetup(const std::string& OptionKeys, const std::string& PrimaryOptionName,
                      IStorageSetupSource& source, const TStorageContextPtr& context);

  // Whether `item` is a primary option.
  bool IsPrimary(const TRuraDodudGroupItem& item) const;

  // Prepares and connects every enabled option; true when a primary option
  // is connected. InfoText gets "Connected to database <label>." per option;
  // ErrorText the error texts of the options that failed, and those that
  // connected options left (files they skipped), whatever the result.
  // First the options' files are claimed in setup order (ClaimWrittenFiles):
  // an option that would write another's files is not connected, its
  // refusal goes to ErrorText, and it stores nothing until a ConnectAll
  // finds it clear; a quality log left to an earlier option is announced in
  // InfoText.
  bool ConnectAll(const std::string& AppName, std::string& InfoText, std::string& ErrorText);
  // Disconnects every connected option, announcing each in InfoText; false
  // only when an exception escaped an option.
  bool DisconnectAll(std::string& InfoText, std::string& ErrorText);
  // CheckConnection of every enabled option that is not refused; false when
  // a primary one fails or any one raises.
  bool CheckConnections(std::string& InfoText, std::string& ErrorText);
  // PurgeOldData of every enabled option that is not refused (its purge
  // would find another option's files); false only when an exception
  // escaped an option.
  bool DailyMaintenance(std::string& InfoText, std::string& ErrorText);
  // ReplayBackupLog of every enabled and connected option, `Budget`
  // readings each (storage_groups_replay.cpp); the readings tried in all.
  // An exception escaping an option is added to ErrorText. Once `StopAsked`
  // says so, every option ends its replay between two readings.
  size_t ReplayBackupLogs(size_t Budget, std::string& InfoText, std::string& ErrorText,
                          const std::function<bool()>& StopAsked = {});

  // The data operations: the option operation of the same name on every
  // option. StoreDataValue passes on every option's texts and returns the
  // primary options' result; the others pass on the information text of a
  // success and the error text of a failure, and are false when a primary
  // option failed. Without a primary option they are true.
  bool StoreDataValue(const std::string& Station, const std::string& Sensor,
                      const std::string& DataType, const std::string& TimeTag,
                      const std::string& Value, bool IsText, std::string& InfoText,
                      std::string& ErrorText);
  // StoreDataValue that tells a reading the primary option's filter turned
  // away, or whose sensor it holds no place for (kDeclined; the last
  // primary option decides), from a failure.
  TStoreOutcome StoreReading(const std::string& Station, const std::string& Sensor,
                             const std::string& DataType, const std::string& TimeTag,
                             const std::string& Value, bool IsText, std::string& InfoText,
                             std::string& ErrorText);
  bool StoreAlarmValue(const std::string& Station, const std::string& Sensor,
                       const std::string& DataType, const std::string& TimeTag,
                       const std::string& Value, bool IsText, std::string& InfoText,
                       std::string& ErrorText);
  bool StoreGoesQuality(const std::string& Station, const std::string& DataType,
                        const std::string& TimeTag, const std::string& QualityText,
                        std::string& InfoText, std::string& ErrorText);
  bool StoreRtuQuality(const std::string& Station, const std::string& DataType,
                       const std::string& TimeTag, const std::string& QualityText,
                       std::string& InfoText, std::string& ErrorText);
  bool StoreGoesBattery(const std::string& Station, const std::string& DataType,
                        const std::string& TimeTag, const std::string& BatteryText,
                        std::string& InfoText, std::string& ErrorText);
  bool StoreRtuBattery(const std::string& Station, const std::string& DataType,
                       const std::string& TimeTag, const std::string& BatteryText,
                       std::string& InfoText, std::string& ErrorText);
  // TimeTag is scanned with "%j" into a time value for the options.
  bool UpdateLastUpdate(const std::string& Station, const std::string& TimeTag,
                        std::string& InfoText, std::string& ErrorText);
  bool UpdateLastPoll(const std::string& Station, const std::string& TimeTag, std::string& InfoText,
                      std::string& ErrorText);

  // Opens a batch on every option: the data operations until EndBatch
  // belong to it, and each option's answers are kept for a replay.
  void BeginBatch();
  // Ends the batch on every option. True when every option made it
  // durable. False when one rolled it back: then StartReplay, the batch's
  // operations again in the same order, and EndReplay follow; the options
  // that rolled back store them one by one, the others answer as before.
  bool EndBatch();
  void StartReplay();
  void EndReplay();
  // Any thread, while the worker runs: every option gives up its waits for
  // good (TGenServer::AbandonWaits), so that the operation in hand and the
  // later ones fail at once rather than wait for a locked database. The
  // stop of a shutdown calls it when its drain time is up.
  void AbandonWaits();
  // Data values StoreDataValue stored, and those it answered false for
  // other than declined (a filter's refusal, a sensor the primary option
  // holds no place for), since the list was made. Any thread.
  uint64_t StoredCount() const { return stored_count_.load(); }
  uint64_t NotStoredCount() const { return not_stored_count_.load(); }
  // Data values the primary option's filter turned away (counted as above).
  uint64_t DeclinedCount() const { return declined_count_.load(); }

  // Name of the primary option; set by whoever builds the list.
  std::string PrimaryName;

 private:
  // How the option texts of one data operation reach the list's texts.
  enum class TextRule {
    kAll,        // both texts of every option; the primary's result counts
    kByOutcome,  // info of a success, error of a failure; a primary failure counts
  };
  // Walks every option with `operation` (TGenServer&, info, error) -> bool;
  // in a batch, `signature` names the call for the replay. When given,
  // `primary_declined` is set to whether the last primary option declined
  // the reading. A refused option is not called:
  // it answers false with its refusal and the reading `describe()` names;
  // an option that leaves its `quality_log` (the operation's
  // quality log, kData for none) to an earlier one answers with that one's
  // result and no texts.
  template <typename Operation, typename Describe>
  bool FanOut(TextRule rule, TWrittenFiles::TRole quality_log, std::string signature,
              std::string& InfoText, std::string& ErrorText, Operation operation, Describe describe,
              bool* primary_declined = nullptr);
  // The answer of option `option` to one operation, live or as recorded;
  // the caller records it (TBatchOutcomes::Record) once it is done with it.
  template <typename Operation>
  TOptionOutcome Answer(size_t call, size_t option, Operation& operation);
  // The four quality and battery operations, and the two station time
  // operations, differ only in the option operation they call.
  using QualityOperation = bool (TGenServer::*)(const std::string&, const std::string&,
                                                const std::string&, const std::string&,
                                                std::string&, std::string&);
  using StationTimeOperation = bool (TGenServer::*)(const std::string&, TimeValue, std::string&,
                                                    std::string&);
  bool FanOutQuality(QualityOperation operation, TWrittenFiles::TRole quality_log, const char* name,
                     const std::string& Station, const std::string& DataType,
                     const std::string& TimeTag, const std::string& Text, std::string& InfoText,
                     std::string& ErrorText);
  bool FanOutStationTime(StationTimeOperation operation, const char* name,
                         const std::string& Station, const std::string& TimeTag,
                         std::string& InfoText, std::string& ErrorText);
  // Claims the files of the enabled options (each item's Claim), through
  // the env of the first of them.
  void ClaimFiles();
  // Adds a data value's result to the counts (see StoredCount).
  void CountReading(TStoreOutcome outcome);
  // Whether operation signatures are needed (a batch or its replay).
  bool Batching() const { return outcomes_.Recording() || outcomes_.Replaying(); }

  std::vector<std::unique_ptr<TRuraDodudGroupItem>> Items;
  TBatchOutcomes outcomes_;
  std::vector<bool> rolled_back_;
  std::atomic<uint64_t> stored_count_{0};
  std::atomic<uint64_t> not_stored_count_{0};
  std::atomic<uint64_t> declined_count_{0};
  // The counts of the batch in hand, added at its durable end.
  uint64_t batch_stored_ = 0;
  uint64_t batch_not_stored_ = 0;
  uint64_t batch_declined_ = 0;
};

}  // namespace qv

#endif  // QV_STORAGE_STORAGE_GROUPS_H_
