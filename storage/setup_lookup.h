// The single-value setup look-up that the stores use for sensor parameters.
// The setup layer implements it over the family bus; storage only sees this.
#ifndef QV_STORAGE_SETUP_LOOKUP_H_
#define QV_STORAGE_SETUP_LOOKUP_H_

#include <string>
#include <string_view>

namespace qv {

// How a look-up ended, for callers that must tell an absent value from one
// that cannot be known now.
enum class TLookupAnswer {
  kValue,    // the setup application's answer (maybe an earlier one)
  kAbsent,   // the value does not exist ("ERROR"), or no look-up is at hand
  kUnknown,  // the setup application cannot be reached and never answered it
};

class ISetupLookup {
 public:
  virtual ~ISetupLookup() = default;

  // Asks the setup application for the value of `key` in the way that suits
  // the calling thread. True and the answer when it is not "ERROR"; false
  // when the value does not exist or the setup application failed.
  virtual bool GetSetupValue(const std::string& key, std::string& value) = 0;

  // As GetSetupValue, but always through the program's main connection to
  // the setup application, whatever thread calls.
  virtual bool GetMainSetupValue(const std::string& key, std::string& value) {
    return GetSetupValue(key, value);
  }

  // As GetSetupValue, telling apart a value that does not exist from one
  // that cannot be known while the setup application is unreachable.
  virtual TLookupAnswer LookupSetupValue(const std::string& key, std::string& value) {
    return GetSetupValue(key, value) ? TLookupAnswer::kValue : TLookupAnswer::kAbsent;
  }

  // True while the last call to the setup application found it unreachable
  // (not running, or the call failed). Any thread.
  virtual bool SetupUnreachable() const { return false; }
};

// The look-up key: `section`, then ":" `station` when given, then ":"
// `sensor` when given, then "," `name` when given (no comma when nothing
// precedes the name). Example: "Sensor:STN1:WL,IsText".
std::string SetupKey(std::string_view section, std::string_view station, std::string_view sensor,
                     std::string_view name);

}  // namespace qv

#endif  // QV_STORAGE_SETUP_LOOKUP_H_
