// What the window-less main control shows through the main window (or a
// headless runner): caption, labels and the queue gauge. Its status lines go
// to the status log (TMainControlHost::Status).
#ifndef QV_CONTROL_MAIN_VIEW_H_
#define QV_CONTROL_MAIN_VIEW_H_

#include <string_view>

namespace qv {

// All calls come on the main thread.
class IMainView {
 public:
  virtual ~IMainView() = default;
  // The window caption.
  virtual void SetCaption(std::string_view caption) = 0;
  // The storage selection: `selected` hides the "NO DATA STORAGE SELECTED"
  // label; `primary_text` is the text of the primary-storage label.
  virtual void ShowStorageSelection(bool selected, std::string_view primary_text) = 0;
  // The queue gauge ("records/places").
  virtual void SetQueueGauge(std::string_view text) = 0;
  // The storage pause state (check mark and "DATA STORE PAUSED" label).
  virtual void ShowStoragePaused(bool paused) = 0;
  // Closes the main window without asking: the setup application ordered
  // the shutdown.
  virtual void CloseMainWindow() = 0;
};

}  // namespace qv

#endif  // QV_CONTROL_MAIN_VIEW_H_
