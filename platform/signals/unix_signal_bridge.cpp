#include "platform/signals/unix_signal_bridge.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace qv {
namespace {

// [0] is read on the bridge's thread, [1] written by the handler.
int wake_sockets[2] = {-1, -1};

// Runs inside whatever the signal interrupted: a failed send (a full socket)
// must not change the errno that code is about to read.
extern "C" void OnUnixSignal(int signal_number) {
  const int saved_errno = errno;
  const unsigned char number = static_cast<unsigned char>(signal_number);
  [[maybe_unused]] ssize_t sent = ::send(wake_sockets[1], &number, 1, MSG_DONTWAIT);
  errno = saved_errno;
}

void SetHandler(const std::vector<int>& signal_numbers, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal_number : signal_numbers) sigaction(signal_number, &action, nullptr);
}

}  // namespace

TUnixSignalBridge::TUnixSignalBridge(std::initializer_list<int> signal_numbers, QObject* parent)
    : QObject(parent), signal_numbers_(signal_numbers) {
  if (wake_sockets[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, wake_sockets) != 0) {
    return;
  }
  notifier_ = new QSocketNotifier(wake_sockets[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TUnixSignalBridge::ReadSignals);
  SetHandler(signal_numbers_, OnUnixSignal);
}

TUnixSignalBridge::~TUnixSignalBridge() {
  if (notifier_ == nullptr) return;
  SetHandler(signal_numbers_, SIG_DFL);
  ::close(wake_sockets[0]);
  ::close(wake_sockets[1]);
  wake_sockets[0] = wake_sockets[1] = -1;
}

void TUnixSignalBridge::ReadSignals() {
  unsigned char number = 0;
  while (::recv(wake_sockets[0], &number, 1, MSG_DONTWAIT) == 1) emit Arrived(number);
}

}  // namespace qv
