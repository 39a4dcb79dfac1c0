// The system's client of the setup application: setup records with their
// defaults, and single values by key (cached, see TSetupValueCache).
//
// A call from the main thread goes to the setup application that the
// parameter refresh connected. A call from any other thread (the storage
// worker) goes to whatever setup application runs at that moment; when none
// runs, records get their defaults and single values read as empty texts.
// While the setup application cannot be reached, single values it answered
// before keep their last answer, however old.
#ifndef QV_SETUP_SETUP_PARAMS_H_
#define QV_SETUP_SETUP_PARAMS_H_

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

#include "env/env.h"
#include "setup/setup_application.h"
#include "setup/setup_records.h"
#include "setup/setup_value_cache.h"
#include "storage/rura_dodud_group_setup.h"
#include "storage/setup_lookup.h"
#include "storage/storage_groups.h"

namespace qv {

// Also the single-value look-up of the stores (ISetupLookup) and the source
// of the storage option records (IStorageSetupSource).
class TSetupParams : public ISetupLookup, public IStorageSetupSource {
 public:
  // The constructing thread counts as the main thread. `clock` stamps the
  // defaults of records that cannot be fetched; it must outlive this.
  explicit TSetupParams(TEnv& clock);
  TSetupParams(const TSetupParams&) = delete;
  TSetupParams& operator=(const TSetupParams&) = delete;

  // The setup application connected for the main thread (nullptr: none).
  // Set on the main thread, and replaced only while no other thread uses
  // GetMainSetupValue (the refresh stops the worker first).
  void SetMainApplication(ISetupApplication* application);
  ISetupApplication* MainApplication() const { return main_application_.load(); }
  // Access to the running setup application for other threads; it must be
  // usable from any thread and outlive every call (nullptr: none).
  void SetRunningApplication(ISetupApplication* application);

  // Each fetches its record; on any failure the record gets its defaults
  // and the result is false.
  bool GetGeneralSetup(TGeneralSetup& record);
  bool GetVUZUvororSetup(TVUZUvororSetup& record);
  bool GetDataServerSetup(TDataServerSetup& record);
  bool GetDecoderSetup(TDecoderSetup& record);
  bool GetMuxSetup(std::string_view name, TMuxSetup& record);
  bool GetZLinkSetup(TZLinkSetup& record);
  // The record of the storage option listed as `key`; on failure the
  // default record of `key`, which is not enabled.
  bool GetRuraDodudGroupSetup(const std::string& key, TRuraDodudGroupSetup& record) override;
  // The raw array of a record (also for records defined by other layers);
  // false on a failed call, a null answer or no running application.
  bool GetRecordArray(TSetupMethod method, std::string_view name, TSetupArray& array);

  // Asks the setup application, bypassing the cache. True and the value when
  // the answer is not "ERROR"; from a non-main thread with no setup
  // application running, true and an empty value. False on any error.
  bool AskSetupValue(std::string_view key, std::string& value);
  // As AskSetupValue, but through the cache of single values.
  bool GetSetupValue(const std::string& key, std::string& value) override;
  // As GetSetupValue, but always through the main thread's connection
  // (which the bus allows from any thread); false without one.
  bool GetMainSetupValue(const std::string& key, std::string& value) override;
  // As GetSetupValue; kUnknown when the setup application cannot be reached
  // and never answered for `key`.
  TLookupAnswer LookupSetupValue(const std::string& key, std::string& value) override;
  // True while the last single-value call found the setup application not
  // running or failed; a call that is answered clears it.
  bool SetupUnreachable() const override { return unreachable_.load(); }
  // The cached value for the built key, or `default_value` when absent or on error.
  std::string GetSetupParam(std::string_view section, std::string_view station,
                            std::string_view sensor, std::string_view default_value,
                            std::string_view name);
  // The cached value for the built key scanned as a Boolean word, or
  // `default_value` when absent, on error or when it is no Boolean word.
  bool GetSetupBool(std::string_view section, std::string_view station, std::string_view sensor,
                    bool default_value, std::string_view name);

  // The cache of single values; emptied on refresh and shutdown events and
  // on every parameter refresh.
  TSetupValueCache& Cache() { return cache_; }
  bool OnMainThread() const { return std::this_thread::get_id() == main_thread_; }

 private:
  // The application that a call from this thread uses; nullptr when none is
  // at hand. `main` is set when it is the main thread's connection.
  ISetupApplication* ApplicationForCall(bool main_only, bool& main) const;
  TCallStatus AskRecord(TSetupMethod method, std::string_view name, TSetupRecordAnswer& answer);
  // Asks the application for one value and notes whether it was reached.
  TCallStatus AskValue(std::string_view key, bool main_only, std::string& answer);
  // The answer for `key` from the cache or the application; kOk also for
  // the last answer kept while the application cannot be reached.
  TCallStatus CachedAnswer(const std::string& key, bool main_only, std::string& answer);
  bool CachedValue(const std::string& key, bool main_only, std::string& value);
  bool ValueFromAnswer(TCallStatus status, const std::string& answer, std::string& value) const;
  template <class R>
  bool FetchRecord(TSetupMethod method, std::string_view name, R& record);

  const std::thread::id main_thread_;
  TEnv& clock_;
  std::atomic<ISetupApplication*> main_application_{nullptr};
  std::atomic<ISetupApplication*> running_application_{nullptr};
  std::atomic<bool> unreachable_{false};
  TSetupValueCache cache_;
};

}  // namespace qv

#endif  // QV_SETUP_SETUP_PARAMS_H_
