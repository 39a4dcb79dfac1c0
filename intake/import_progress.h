// The progress of an import of a log file: what it has read, queued and
// skipped so far, and the observer that sees it while it runs and may
// cancel it.
#ifndef QV_INTAKE_IMPORT_PROGRESS_H_
#define QV_INTAKE_IMPORT_PROGRESS_H_

#include <cstdint>
#include <string>

namespace qv {

struct TImportProgress {
  std::string FileName;
  uint64_t TotalBytes = 0;  // the file's size when the import began
  uint64_t BytesRead = 0;
  uint64_t LinesRead = 0;
  uint64_t RecordsQueued = 0;
  // Skipped lines, by reason.
  uint64_t SkippedHeader = 0;      // the first line, as asked
  uint64_t SkippedNoDateTime = 0;  // no leading date and time that scans
  uint64_t SkippedErrors = 0;      // an error while queueing its records
  bool Cancelled = false;
  bool Finished = false;

  // Whole percent of the file read (100 for an empty file).
  int Percent() const;
  uint64_t LinesSkipped() const { return SkippedHeader + SkippedNoDateTime + SkippedErrors; }
  // "Import of NAME: 40 % (LINES lines read)".
  std::string ProgressText() const;
  // "Import of NAME finished: L lines read, R records queued, S lines
  // skipped (H header, D without a date and time, E with errors)."; with
  // "cancelled" in place of "finished" when it was.
  std::string SummaryText() const;
};

// Sees an import while it runs (main thread).
class IImportObserver {
 public:
  virtual ~IImportObserver() = default;
  // Called after every line that takes the import past kImportReportLines
  // lines or kImportReportBytes bytes since the last call, and once at the
  // end (Finished set). False cancels the import after the current line.
  virtual bool ImportProgress(const TImportProgress& progress) = 0;
};

inline constexpr uint64_t kImportReportLines = 4096;

}  // namespace qv

#endif  // QV_INTAKE_IMPORT_PROGRESS_H_
