#include "app/headless_runner.h"

#include <QCoreApplication>

namespace qv {

THeadlessRunner::THeadlessRunner(IFamilyBus& bus, TShellOptions options, std::FILE* out,
                                 QObject* parent)
    : QObject(parent), out_(out) {
  shell_ = std::make_unique<TAppShell>(*this, bus, std::move(options));
}

THeadlessRunner::~THeadlessRunner() { shell_.reset(); }

void THeadlessRunner::AddNewest(const std::string& line) {
  std::fputs(line.c_str(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

bool THeadlessRunner::ShowsLevel(TMessageLevel level) const {
  // The shell reports lines while it is being made, before shell_ is set.
  return level != mlReadingInfo || print_readings_ ||
         (shell_ && shell_->DetailLevel() >= kDetailHigh);
}

void THeadlessRunner::Stop() {
  if (shell_->IsShutDown()) return;
  shell_->Shutdown();
  emit Stopped();
  QCoreApplication::quit();
}

void THeadlessRunner::CloseMainWindow() {
  // Queued: the setup application's event is still being handled.
  QMetaObject::invokeMethod(this, &THeadlessRunner::Stop, Qt::QueuedConnection);
}

}  // namespace qv
