// The system's client of the setup application: setup records with their
// defaults, and single values by key (cached, see TSetupValueCache).
//
// A call from the main thread goes to the setup application that the
// parameter refresh connected. A call from any other thread (the storage
// worker) goes to whatever setup application runs at that moment; when none
// runs, records get their defaults and single values read as empty texts.
#ifndef QV_SETUP_SETUP_PARAMS_H_
#define QV_SETUP_SETUP_PARAMS_H_

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

#include "setup/setup_application.h"
#include "setup/setup_records.h"
#include "setup/setup_value_cache.h"

namespace qv {

// The key of a single value: section, ":" station, ":" sensor, "," name,
// each part only when given (the comma only when something precedes it).
std::string BuildSetupKey(std::string_view section, std::string_view station,
                          std::string_view sensor, std::string_view name);

class TSetupParams {
 public:
  // The constructing thread counts as the main thread.
  TSetupParams();
  TSetupParams(const TSetupParams&) = delete;
  TSetupParams& operator=(const TSetupParams&) = delete;

  // The setup application connected for the main thread (nullptr: none).
  // Main thread only; the object must outlive its use here.
  void SetMainApplication(ISetupApplication* application);
  ISetupApplication* MainApplication() const { return main_application_; }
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
  // The raw array of a record (also for records defined by other layers);
  // false on a failed call, a null answer or no running application.
  bool GetRecordArray(TSetupMethod method, std::string_view name, SetupArray& array);

  // Asks the setup application, bypassing the cache. True and the value when
  // the answer is not "ERROR"; from a non-main thread with no setup
  // application running, true and an empty value. False on any error.
  bool GetSetupValue(std::string_view key, std::string& value);
  // As GetSetupValue, but through the cache of single values.
  bool GetCachedSetupValue(std::string_view key, std::string& value);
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
  TCallStatus AskRecord(TSetupMethod method, std::string_view name, SetupRecordAnswer& answer);
  TCallStatus AskValue(std::string_view key, std::string& answer);
  bool ValueFromAnswer(TCallStatus status, const std::string& answer, std::string& value) const;
  template <class R>
  bool FetchRecord(TSetupMethod method, std::string_view name, R& record);

  const std::thread::id main_thread_;
  ISetupApplication* main_application_ = nullptr;  // used on the main thread only
  std::atomic<ISetupApplication*> running_application_{nullptr};
  TSetupValueCache cache_;
};

}  // namespace qv

#endif  // QV_SETUP_SETUP_PARAMS_H_
