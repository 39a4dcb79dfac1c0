// The daily purge of the stores that write dated files into their
// `LogFolder` (the log, XML and workbook stores): their own expired files
// are deleted one by one, each reported in a line of the store's words.
#ifndef QV_STORAGE_FILES_DATED_FILE_PURGE_H_
#define QV_STORAGE_FILES_DATED_FILE_PURGE_H_

#include <string>
#include <string_view>

#include "env/env.h"
#include "storage/files/station_file_name.h"
#include "storage/gen_server.h"

namespace qv {

// A store's words for its purge; "%p" stands for the file's name.
struct TPurgeTexts {
  const char* Deleted;     // an information line per file deleted
  const char* NotDeleted;  // an error line per file `remove` refused
  const char* BrokeOff;    // the error line when the purge itself failed
};

// The words of the log and XML stores.
inline constexpr TPurgeTexts kLogFilePurgeTexts{"Deleted Log file - \"%p\"",
                                                "Error 623: Unable to delete Log file - \"%p\"",
                                                "Unable to delete Log files"};

// Deletes through `store`'s RemoveFile the files ExpiredDatedFiles finds
// for its setup (FileNamePicture, LogFolder, FileNameMode, KeepDays; names
// in `style`, `extension` for a picture without one) as of today by `env`'s
// clock, listing folders through `env`. Empties
// both texts first; nothing when KeepDays is below 1. True unless the purge
// broke off (a file that is not deleted only adds its line).
bool PurgeDatedFiles(TGenServer& store, TEnv& env, std::string_view extension,
                     TStationNameStyle style, const TPurgeTexts& texts, std::string& InfoText,
                     std::string& ErrorText);

}  // namespace qv

#endif  // QV_STORAGE_FILES_DATED_FILE_PURGE_H_
