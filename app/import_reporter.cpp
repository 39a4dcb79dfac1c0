/*
 * Turns import progress callbacks into at most one status line per new tenth, a summary at the
 * end, event pumping at most every interval, and the view's cancel answer.
 */
#include "app/import_reporter.h"

namespace qv {

TImportReporter::TImportReporter(std::function<void(std::string_view, TMessageLevel)> status,
                                 std::function<void()> pump, TImportView view)
    : status_(std::move(status)),
      pump_(std::move(pump)),
      view_(std::move(view)),
      last_pump_(std::chrono::steady_clock::now()) {}

bool TImportReporter::ImportProgress(const TImportProgress& progress) {
  if (progress.Finished) {
    status_(progress.SummaryText(), mlHeadline);
    if (view_) view_(progress);
    return true;
  }
  // Example: 37 percent gives tenth 3, which is reported once. 100 percent gives tenth 10, which
  // is left to the finished summary.
  const int tenth = progress.Percent() / 10;
  if (tenth > reported_tenth_ && tenth < 10) {
    reported_tenth_ = tenth;
    status_(progress.ProgressText(), mlInformation);
  }
  const auto now = std::chrono::steady_clock::now();
  if (pump_ && now - last_pump_ >= kPumpInterval) {
    last_pump_ = now;
    pump_();
  }
  // Without a view the import always continues.
  return view_ ? view_(progress) : true;
}

}  // namespace qv
