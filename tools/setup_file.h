// The setup file of the qvsetup stand-in: the records and single values it
// serves, in a human-readable INI-like form (see docs/setup-file.md).
#ifndef QV_TOOLS_SETUP_FILE_H_
#define QV_TOOLS_SETUP_FILE_H_

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "setup/setup_application.h"
#include "setup/setup_variant.h"
#include "text/time_value.h"

namespace qv {

class TSetupFileSection;

class TSetupFile {
 public:
  // A setup with every record at its defaults, made at the local time now,
  // no storage option, no multiplexer and "SetupLoad" answering "OK".
  TSetupFile();

  // Replaces the setup by the file's; on failure the setup is unchanged and
  // `error` reads "path:line: what".
  bool Load(const std::string& path, std::string& error);
  // As Load, from a text; `origin` names it in messages.
  bool Parse(std::string_view text, std::string_view origin, std::string& error);

  // The answer to a record method (`name` for multiplexers and storage
  // options): the record's array, or std::nullopt (null) for an unknown
  // storage option or multiplexer, or a record the file declares null.
  TSetupRecordAnswer Record(TSetupMethod method, std::string_view name) const;
  // The single value of `key` (ignoring ASCII case), "ERROR" when absent.
  std::string Value(std::string_view key) const;
  // Sets one single value.
  void SetValue(std::string_view key, std::string_view value);

 private:
  // The reader of a section "[kind name]"; nullptr for an unknown kind.
  std::unique_ptr<TSetupFileSection> OpenSection(std::string_view kind, const std::string& name);

  std::map<TSetupMethod, TSetupRecordAnswer> records_;  // the records without names
  std::map<std::string, TSetupRecordAnswer> muxes_;     // by upper-cased name; "" any name
  std::map<std::string, TSetupRecordAnswer> options_;   // by upper-cased name
  std::map<std::string, std::string> values_;           // by upper-cased key
  TimeValue made_ = 0;  // the time stamp of the records at their defaults
};

}  // namespace qv

#endif  // QV_TOOLS_SETUP_FILE_H_
