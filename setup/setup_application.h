// What the system needs of the setup application: its records and its single
// values. The bus layer implements it; tests may use a plain object.
#ifndef QV_SETUP_SETUP_APPLICATION_H_
#define QV_SETUP_SETUP_APPLICATION_H_

#include <string>
#include <string_view>

#include "setup/setup_variant.h"

namespace qv {

// The record methods of the setup application.
enum class TSetupMethod {
  kGeneralSetup,
  kVUZUvororSetup,
  kDecoderSetup,
  kMuxSetup,  // by name
  kDataServerSetup,
  kRuraDodudGroupSetup,  // by storage option name
  kZLinkSetup,
};

// How a call to the setup application ended.
enum class TCallStatus {
  kOk,          // the application answered
  kNotRunning,  // no setup application runs; nothing was asked
  kFailed,      // the call failed (error result, time-out, broken connection)
};

// One reference to the setup application. Implementations say whether they
// may be used from any thread.
class ISetupApplication {
 public:
  virtual ~ISetupApplication() = default;

  // Asks for one record; `name` is passed only for the methods that take one.
  // On kOk, `answer` is the record's array or std::nullopt for a null answer.
  // On kFailed, `error` says why.
  virtual TCallStatus GetRecord(TSetupMethod method, std::string_view name,
                                TSetupRecordAnswer& answer, std::string& error) = 0;

  // Asks for one single value; on kOk `answer` is the application's text,
  // "ERROR" when the value does not exist.
  virtual TCallStatus GetValue(std::string_view key, std::string& answer, std::string& error) = 0;
};

}  // namespace qv

#endif  // QV_SETUP_SETUP_APPLICATION_H_
