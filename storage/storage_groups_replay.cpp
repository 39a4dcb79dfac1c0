// TRuraDodudGroups: the replay of the options' backup logs.
#include "storage/message_text.h"
#include "storage/storage_groups.h"

namespace qv {

// Each option's texts gather in its own strings and join the list's texts after it, so a raising
// option's message still reaches ErrorText.
size_t TRuraDodudGroups::ReplayBackupLogs(size_t Budget, std::string& InfoText,
                                          std::string& ErrorText,
                                          const std::function<bool()>& StopAsked) {
  InfoText.clear();
  ErrorText.clear();
  size_t tried = 0;
  for (const auto& item : Items) {
    // Checked before every option as well, so a stop skips the options not yet reached.
    if (StopAsked && StopAsked()) break;
    if (!item->Setup.Enabled || !item->Claim.Refusal.empty()) continue;
    std::string info;
    std::string error;
    try {
      // Inside the try, so a raising IsConnected also counts as that option's error.
      if (!item->Store->IsConnected()) continue;
      tried += item->Store->ReplayBackupLog(Budget, info, error, StopAsked);
    } catch (...) {
      AddMessage(error, CurrentExceptionMessage());
    }
    if (!info.empty()) AddMessage(InfoText, info);
    if (!error.empty()) AddMessage(ErrorText, error);
  }
  return tried;
}

}  // namespace qv
