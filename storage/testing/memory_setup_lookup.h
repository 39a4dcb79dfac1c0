// An in-memory setup look-up for tests and benchmarks: values by exact key,
// with a switch that makes every query fail like an unreachable setup
// application that never answered, and a count of the queries asked.
#ifndef QV_STORAGE_TESTING_MEMORY_SETUP_LOOKUP_H_
#define QV_STORAGE_TESTING_MEMORY_SETUP_LOOKUP_H_

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/env/posix_env.h"
#include "storage/setup_lookup.h"
#include "storage/storage_context.h"

namespace qv {

class TMemorySetupLookup : public ISetupLookup {
 public:
  // A value for `key` ("Sensor:STN1:WL,Enable"); a key without value
  // answers as "ERROR" does (the query fails).
  void Set(const std::string& key, const std::string& value) { values_[key] = value; }
  // Sets the sensor parameter `name` of station `station`, sensor `sensor`.
  void SetSensor(std::string_view station, std::string_view sensor, std::string_view name,
                 const std::string& value) {
    Set(SetupKey("Sensor", station, sensor, name), value);
  }
  // While set every query fails.
  void SetUnreachable(bool unreachable) { unreachable_ = unreachable; }

  bool GetSetupValue(const std::string& key, std::string& value) override {
    ++queries_;
    return Answer(key, value);
  }
  bool GetMainSetupValue(const std::string& key, std::string& value) override {
    ++main_queries_;
    return Answer(key, value);
  }

  TLookupAnswer LookupSetupValue(const std::string& key, std::string& value) override {
    ++queries_;
    if (unreachable_) return TLookupAnswer::kUnknown;
    return Answer(key, value) ? TLookupAnswer::kValue : TLookupAnswer::kAbsent;
  }
  bool SetupUnreachable() const override { return unreachable_; }

  int Queries() const { return queries_; }
  int MainQueries() const { return main_queries_; }

 private:
  bool Answer(const std::string& key, std::string& value) const {
    if (unreachable_) return false;
    const auto found = values_.find(key);
    if (found == values_.end()) return false;
    value = found->second;
    return true;
  }

  std::map<std::string, std::string> values_;
  bool unreachable_ = false;
  int queries_ = 0;
  int main_queries_ = 0;
};

// A context whose look-up is `lookup`, with the default quality logs, for
// the test to change further; `services` are taken as given, the real
// environment where they hold none.
inline std::shared_ptr<TStorageContext> MakeEditableContext(
    std::shared_ptr<ISetupLookup> lookup = nullptr, TStorageServices services = {}) {
  auto context = std::make_shared<TStorageContext>();
  context->Services = services;
  if (context->Services.Env == nullptr) context->Services.Env = PosixEnv();
  context->Lookup = std::move(lookup);
  return context;
}

inline TStorageContextPtr MakeContext(std::shared_ptr<ISetupLookup> lookup,
                                      TStorageServices services = {}) {
  return MakeEditableContext(std::move(lookup), services);
}

}  // namespace qv

#endif  // QV_STORAGE_TESTING_MEMORY_SETUP_LOOKUP_H_
