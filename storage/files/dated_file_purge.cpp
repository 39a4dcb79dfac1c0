/*
 * Runs a store's purge from its setup: today's day comes from the env's clock, and
 * ExpiredDatedFiles lists the files older than KeepDays. Each file is removed through the store,
 * and every outcome adds one line to the info or error text.
 */
#include "storage/files/dated_file_purge.h"

#include <vector>

#include "storage/files/dated_file_names.h"
#include "storage/message_text.h"
#include "text/formatter.h"
#include "text/time_value.h"

namespace qv {

bool PurgeDatedFiles(TGenServer& store, TEnv& env, std::string_view extension,
                     TStationNameStyle style, const TPurgeTexts& texts, std::string& InfoText,
                     std::string& ErrorText) {
  const TRuraDodudGroupSetup& setup = store.GetSetup();
  InfoText.clear();
  ErrorText.clear();
  if (setup.KeepDays < 1) return true;
  try {
    // Whole days since the clock's epoch; the remainder of the day is dropped.
    const DayNumber today = static_cast<DayNumber>(env.Now() / kSecondsPerDay);
    const std::vector<TDatedFile> expired =
        ExpiredDatedFiles(env, setup.FileNamePicture, setup.LogFolder, extension,
                          setup.FileNameMode, style, setup.KeepDays, today);
    for (const TDatedFile& file : expired) {
      if (store.RemoveFile(file.Name, true)) {
        AddLine(InfoText, FormatText(texts.Deleted, file.Name));
      } else {
        AddLine(ErrorText, FormatText(texts.NotDeleted, file.Name));
      }
    }
    return true;
  } catch (...) {
    AddLine(ErrorText, texts.BrokeOff);
    return false;
  }
}

}  // namespace qv
