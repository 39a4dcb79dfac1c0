// The names a file store gives its dated data files, read back: which files
// on disk are the store's own, and the day each one holds. A day is read
// only from the places where the picture puts "yyyy", "mm" and "dd", never
// from other digits of the name (a station "PUMP7", a folder "LOG2").
#ifndef QV_STORAGE_FILES_DATED_FILE_NAMES_H_
#define QV_STORAGE_FILES_DATED_FILE_NAMES_H_

#include <string>
#include <string_view>
#include <vector>

#include "env/env.h"
#include "storage/files/station_file_name.h"
#include "text/time_value.h"

namespace qv {

// One file found on disk: its name (setup-style, as the store writes it)
// and the day its name holds (0: no full date in the picture).
struct TDatedFile {
  std::string Name;
  DayNumber Day = 0;
};

// Every name that `TDayFile (picture, folder, default_extension)` gives,
// with a station placed by `mode` and `style` (any station; mode 0 or an
// unknown mode: the plain names). The name of `example_time` gives the
// date digits of examples (TToken::Sample); 0 leaves them unset.
class TDatedNamePattern {
 public:
  TDatedNamePattern(std::string_view picture, std::string_view folder,
                    std::string_view default_extension, int mode, TStationNameStyle style,
                    TimeValue example_time = 0);

  // The day `name` holds where the picture puts it; 0 when `name` is not one
  // of these names, or the picture has no "yyyy", "mm" and "dd" (a two-digit
  // year gives 0 as well), or its digits are no calendar date.
  // Letters compare ignoring ASCII case; "\" and "/" both separate folders.
  DayNumber DayOf(std::string_view name) const;

  // Every existing file whose name is one of these names, with its day, in
  // name order. Folders that cannot be listed are passed over.
  std::vector<TDatedFile> FindFiles(TEnv& env) const;

  // One element of a name: a literal character, a digit of a date part, or
  // the station (one or more characters, no separator).
  struct TToken {
    enum class TKind { kLiteral, kDigit, kStation } Kind;
    char Char;        // the literal, or the date part's code for a digit
    char Sample = 0;  // a digit's value in the example time's name
  };
  // The tokens of one folder or file name, and the separator after it.
  struct TComponent {
    std::vector<TToken> Tokens;
    char Separator = 0;  // 0 for the last one
  };
  // What a name matched so far (its date digits and its station).
  struct TMatched;

  // The folders and the file name, in order; the first `FixedCount()` hold
  // literals only and are `FixedPath()` (setup-style, "" for none).
  const std::vector<TComponent>& Components() const { return Components_; }
  size_t FixedCount() const { return FixedCount_; }
  const std::string& FixedPath() const { return FixedPath_; }

 private:
  // Lists `folder` for names matching component `index`; `above` holds
  // what the folders above matched.
  void Walk(TEnv& env, size_t index, const std::string& folder, const TMatched& above,
            std::vector<TDatedFile>& found) const;

  std::vector<TComponent> Components_;
  size_t FixedCount_ = 0;  // leading components without digits or station
  std::string FixedPath_;  // those components joined (setup-style)
};

// The files of a store's data files (its dated names with the station
// where `mode` puts one: the names the store writes, no others) whose day
// lies more than `keep_days` days before `today`, in name order; none when
// `keep_days` is below 1. Files without a day are never among them.
std::vector<TDatedFile> ExpiredDatedFiles(TEnv& env, std::string_view picture,
                                          std::string_view folder,
                                          std::string_view default_extension, int mode,
                                          TStationNameStyle style, int keep_days, DayNumber today);

}  // namespace qv

#endif  // QV_STORAGE_FILES_DATED_FILE_NAMES_H_
