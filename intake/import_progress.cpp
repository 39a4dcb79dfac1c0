/*
 * Derives the percent read and the two status texts from an import's counters.
 */
#include "intake/import_progress.h"

namespace qv {

int TImportProgress::Percent() const {
  if (TotalBytes == 0) return 100;
  // BytesRead is clamped to TotalBytes so a file grown since its size was taken cannot pass 100;
  // 399 of 1000 bytes gives 39, the division truncating.
  const uint64_t read = BytesRead < TotalBytes ? BytesRead : TotalBytes;
  return static_cast<int>(read * 100 / TotalBytes);
}

std::string TImportProgress::ProgressText() const {
  return "Import of " + FileName + ": " + std::to_string(Percent()) + " % (" +
         std::to_string(LinesRead) + " lines read)";
}

std::string TImportProgress::SummaryText() const {
  std::string text = "Import of " + FileName + (Cancelled ? " cancelled: " : " finished: ");
  text += std::to_string(LinesRead) + " lines read, ";
  text += std::to_string(RecordsQueued) + " records queued, ";
  text += std::to_string(LinesSkipped()) + " lines skipped (";
  text += std::to_string(SkippedHeader) + " header, ";
  text += std::to_string(SkippedNoDateTime) + " without a date and time, ";
  text += std::to_string(SkippedErrors) + " with errors).";
  return text;
}

}  // namespace qv
