// TImportReporter: what the operator sees of an import while it runs: a
// status line at every tenth of the file and the summary at its end, the
// program's events handled at least every 100 ms (the window stays alive,
// bus calls are answered), and a view that may show the progress and cancel
// it (the window's progress dialog).
#ifndef QV_APP_IMPORT_REPORTER_H_
#define QV_APP_IMPORT_REPORTER_H_

#include <chrono>
#include <functional>
#include <string_view>

#include "intake/import_progress.h"
#include "text/status_sink.h"

namespace qv {

// Shows the progress; false cancels. Called with Finished set at the end.
using TImportView = std::function<bool(const TImportProgress&)>;

class TImportReporter : public IImportObserver {
 public:
  static constexpr std::chrono::milliseconds kPumpInterval{100};

  // `status` gets the lines; `pump` handles pending events; `view` may be
  // empty (no window).
  TImportReporter(std::function<void(std::string_view, TMessageLevel)> status,
                  std::function<void()> pump, TImportView view);

  bool ImportProgress(const TImportProgress& progress) override;

 private:
  std::function<void(std::string_view, TMessageLevel)> status_;
  std::function<void()> pump_;
  TImportView view_;
  int reported_tenth_ = 0;
  std::chrono::steady_clock::time_point last_pump_;
};

}  // namespace qv

#endif  // QV_APP_IMPORT_REPORTER_H_
