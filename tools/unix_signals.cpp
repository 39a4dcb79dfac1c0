/*
 * Uses a self-pipe: the signal handler only writes the signal number as one byte into a
 * non-blocking pipe. A QSocketNotifier on the read end then drains the pipe on the event-loop
 * thread and calls the handler for each byte.
 */
#include "tools/unix_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>

namespace qv {
namespace {

int signal_pipe[2] = {-1, -1};

// Only async-signal-safe work here: the signal number goes through the pipe.
void OnSignal(int signal_number) {
  unsigned char byte = static_cast<unsigned char>(signal_number);
  [[maybe_unused]] ssize_t written = write(signal_pipe[1], &byte, 1);
}

}  // namespace

void HandleUnixSignals(std::function<void(int)> handler) {
  // If the pipe fails, the function returns without a word, and no signals are handled.
  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier =
      new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [handler] {
    unsigned char byte = 0;
    while (read(signal_pipe[0], &byte, 1) == 1) handler(byte);
  });
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART lets system calls interrupted by these signals resume.
  action.sa_flags = SA_RESTART;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

}  // namespace qv
