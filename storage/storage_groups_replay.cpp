// TRuraDodudGroups: the replay of the options' backup logs.
#include "storage/message_text.h"
#include "storage/storage_groups.h"

namespace qv {

bool TRuraDodudGroups::ReplayBackupLogs(size_t Budget, std::string& InfoText,
                                        std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  bool result = true;
  for (const auto& item : Items) {
    if (!item->Setup.Enabled) continue;
    std::string info;
    std::string error;
    try {
      if (!item->Store->IsConnected()) continue;
      if (!item->Store->ReplayBackupLog(Budget, info, error)) result = false;
    } catch (...) {
      result = false;
      AddMessage(error, CurrentExceptionMessage());
    }
    if (!info.empty()) AddMessage(InfoText, info);
    if (!error.empty()) AddMessage(ErrorText, error);
  }
  return result;
}

}  // namespace qv
