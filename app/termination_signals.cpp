/*
 * Turns SIGTERM and SIGINT into the Terminate signal through a socket pair. The handler writes the
 * signal number as one byte into one end, and a QSocketNotifier on the other end calls ReadSignals
 * in the event loop, which emits Terminate for each byte waiting.
 */
#include "app/termination_signals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

namespace qv {
namespace {

// [0] is read on the main thread, [1] written by the handler.
int wake_sockets[2] = {-1, -1};

extern "C" void OnTerminationSignal(int signal_number) {
  const int saved_errno = errno;
  const unsigned char number = static_cast<unsigned char>(signal_number);
  // Only send, which is async-signal-safe, runs in the handler; MSG_DONTWAIT drops the byte when
  // the socket buffer is full rather than blocking, and errno is restored around it.
  [[maybe_unused]] ssize_t sent = ::send(wake_sockets[1], &number, 1, MSG_DONTWAIT);
  errno = saved_errno;
}

void SetHandler(void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace

TTerminationSignals::TTerminationSignals(QObject* parent) : QObject(parent) {
  if (wake_sockets[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, wake_sockets) != 0) {
    return;
  }
  notifier_ = new QSocketNotifier(wake_sockets[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TTerminationSignals::ReadSignals);
  SetHandler(OnTerminationSignal);
}

TTerminationSignals::~TTerminationSignals() {
  if (notifier_ == nullptr) return;
  SetHandler(SIG_DFL);
  ::close(wake_sockets[0]);
  ::close(wake_sockets[1]);
  wake_sockets[0] = wake_sockets[1] = -1;
}

void TTerminationSignals::ReadSignals() {
  unsigned char number = 0;
  while (::recv(wake_sockets[0], &number, 1, MSG_DONTWAIT) == 1) emit Terminate(number);
}

}  // namespace qv
