#include "platform/http/guarded_tcp_server.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QTcpSocket>
#include <QTimer>
#include <chrono>
#include <optional>

namespace qv {
namespace {

using TSteady = std::chrono::steady_clock;

// How often a connection's limits are looked at.
constexpr std::chrono::milliseconds kCheckEvery{250};
// How long a refused connection may take to read its answer.
constexpr std::chrono::milliseconds kRefusalLinger{1000};

const char* ReasonOf(int status) {
  switch (status) {
    case 408:
      return "Request Timeout";
    case 431:
      return "Request Header Fields Too Large";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

// Answers `status` on a connection the server will not serve any more and
// closes it; a client that does not take the answer is cut off.
void Refuse(QTcpSocket* socket, int status) {
  const QByteArray body = QByteArray(ReasonOf(status)) + "\n";
  socket->readAll();  // what it sent is not served
  socket->write("HTTP/1.1 " + QByteArray::number(status) + " " + ReasonOf(status) +
                "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  socket->disconnectFromHost();
  QTimer::singleShot(kRefusalLinger, socket, [socket] {
    socket->abort();
    socket->deleteLater();
  });
}

// Watches one connection's limits (see THttpEndpoint). A child of its
// socket. Its timer goes on even when the HTTP server cuts the socket's
// signals, so every connection ends within the limits.
class TConnectionGuard : public QObject {
 public:
  TConnectionGuard(QTcpSocket* socket, const THttpLimits& limits)
      : QObject(socket), socket_(socket), limits_(limits), last_activity_(TSteady::now()) {
    // Connected before the HTTP server connects its own: the guard sees
    // the bytes first.
    connect(socket, &QTcpSocket::readyRead, this, [this] { OnReadyRead(); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this] { OnBytesWritten(); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    timer_.setInterval(kCheckEvery);
    connect(&timer_, &QTimer::timeout, this, [this] { Check(); });
    timer_.start();
  }

 private:
  void OnReadyRead() {
    const TSteady::time_point now = TSteady::now();
    last_activity_ = now;
    if (!request_since_) request_since_ = now;
    request_bytes_ += static_cast<size_t>(socket_->bytesAvailable());
    if (request_bytes_ > limits_.MaxRequestBytes) End(431);
  }

  // An answer goes out: the request it answers is complete.
  void OnBytesWritten() {
    last_activity_ = TSteady::now();
    request_since_.reset();
    request_bytes_ = 0;
    stalled_since_.reset();
  }

  void Check() {
    if (ended_) return;
    const TSteady::time_point now = TSteady::now();
    const qint64 unsent = socket_->bytesToWrite();
    if (unsent > 0 && !stalled_since_) stalled_since_ = now;
    if (static_cast<size_t>(unsent) > limits_.MaxUnsentBytes ||
        (stalled_since_ && now - *stalled_since_ > limits_.WriteTimeout)) {
      Cut();
    } else if (request_since_ && now - *request_since_ > limits_.RequestTimeout) {
      End(408);
    } else if (!request_since_ && unsent == 0 && now - last_activity_ > limits_.IdleTimeout) {
      Cut();
    }
  }

  void End(int status) {
    ended_ = true;
    Refuse(socket_, status);
  }

  void Cut() {
    ended_ = true;
    socket_->abort();
    socket_->deleteLater();
  }

  QTcpSocket* socket_;
  const THttpLimits& limits_;
  QTimer timer_{this};
  TSteady::time_point last_activity_;
  std::optional<TSteady::time_point> request_since_;
  std::optional<TSteady::time_point> stalled_since_;
  size_t request_bytes_ = 0;
  bool ended_ = false;
};

// Closes `descriptor` if it still is the file `before` described. A socket
// that refuses a descriptor has closed it itself on some paths (and the
// number may since have been given to another thread's file), not on others.
void CloseIfUnchanged(int descriptor, const struct stat& before) {
  struct stat now {};
  if (::fstat(descriptor, &now) == 0 && now.st_dev == before.st_dev &&
      now.st_ino == before.st_ino) {
    ::close(descriptor);
  }
}

}  // namespace

void TGuardedTcpServer::incomingConnection(qintptr descriptor) {
  const int fd = static_cast<int>(descriptor);
  struct stat before {};
  const bool known = ::fstat(fd, &before) == 0;
  auto* socket = new QTcpSocket(this);
  if (!socket->setSocketDescriptor(descriptor)) {
    delete socket;
    if (known) CloseIfUnchanged(fd, before);
    return;
  }
  if (open_ >= limits_.MaxConnections) {
    Refuse(socket, 503);
    return;
  }
  ++open_;
  connect(socket, &QObject::destroyed, this, [this] { --open_; });
  new TConnectionGuard(socket, limits_);
  addPendingConnection(socket);
}

}  // namespace qv
