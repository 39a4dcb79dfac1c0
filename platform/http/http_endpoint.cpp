#include "platform/http/http_endpoint.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <exception>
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

// Takes connections up to the limit and puts a guard on each.
class TGuardedTcpServer : public QTcpServer {
 public:
  TGuardedTcpServer(const THttpLimits& limits, QObject* parent)
      : QTcpServer(parent), limits_(limits) {}

 protected:
  void incomingConnection(qintptr descriptor) override {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
      delete socket;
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

 private:
  const THttpLimits& limits_;
  int open_ = 0;
};

QByteArray MethodName(QHttpServerRequest::Method method) {
  switch (method) {
    case QHttpServerRequest::Method::Get:
      return "GET";
    case QHttpServerRequest::Method::Head:
      return "HEAD";
    default:
      return "OTHER";
  }
}

// Hands every request to the handler and writes its answer.
class TQtHttpServer : public QAbstractHttpServer {
 public:
  TQtHttpServer(const THttpHandler& handler, QObject* parent)
      : QAbstractHttpServer(parent), handler_(handler) {}

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
    const QByteArray method = MethodName(request.method());
    const QUrl url = request.url();
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (url.hasQuery()) target += "?" + url.query(QUrl::FullyEncoded).toUtf8();
    THttpAnswer answer;
    try {
      answer = handler_(method.toStdString(), target.toStdString());
    } catch (const std::exception& e) {
      answer = {500, "text/plain; charset=utf-8", std::string(e.what()) + "\n"};
    }
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(answer.Status));
    responder.writeHeader("Content-Type", QByteArray::fromStdString(answer.ContentType));
    responder.writeHeader("Content-Length", QByteArray::number(qsizetype(answer.Body.size())));
    responder.writeHeader("Cache-Control", "no-store");
    responder.writeHeader("X-Content-Type-Options", "nosniff");
    responder.writeHeader("Content-Security-Policy",
                          "default-src 'none'; style-src 'unsafe-inline'");
    if (answer.Status == 405) responder.writeHeader("Allow", "GET, HEAD");
    responder.writeBody(method == "HEAD" ? QByteArray() : QByteArray::fromStdString(answer.Body));
    return true;
  }

  void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

 private:
  const THttpHandler& handler_;
};

}  // namespace

// The endpoint's objects on its thread.
class TEndpointHost : public QObject {
 public:
  TEndpointHost(const THttpHandler& handler, const THttpLimits& limits)
      : handler_(handler), limits_(limits) {}

  bool Listen(const QHostAddress& address, uint16_t port, std::string& error, uint16_t& bound) {
    tcp_ = new TGuardedTcpServer(limits_, this);
    if (!tcp_->listen(address, port)) {
      error = tcp_->errorString().toStdString();
      return false;
    }
    http_ = new TQtHttpServer(handler_, this);
    http_->bind(tcp_);
    bound = tcp_->serverPort();
    return true;
  }

 private:
  const THttpHandler& handler_;
  const THttpLimits& limits_;
  TGuardedTcpServer* tcp_ = nullptr;
  TQtHttpServer* http_ = nullptr;
};

THttpEndpoint::THttpEndpoint(THttpHandler handler, THttpLimits limits)
    : handler_(std::move(handler)), limits_(limits) {}

THttpEndpoint::~THttpEndpoint() { Stop(); }

bool THttpEndpoint::Start(const std::string& address, uint16_t port, std::string& error) {
  Stop();
  QHostAddress host;
  if (!host.setAddress(QString::fromStdString(address))) {
    error = "not an IP address: " + address;
    return false;
  }
  thread_ = std::make_unique<QThread>();
  thread_->setObjectName("http endpoint");
  host_ = new TEndpointHost(handler_, limits_);
  host_->moveToThread(thread_.get());
  QObject::connect(thread_.get(), &QThread::finished, host_, &QObject::deleteLater);
  thread_->start();
  bool listening = false;
  uint16_t bound = 0;
  QMetaObject::invokeMethod(
      host_, [&] { listening = host_->Listen(host, port, error, bound); },
      Qt::BlockingQueuedConnection);
  if (!listening) {
    Stop();
    return false;
  }
  port_ = bound;
  return true;
}

void THttpEndpoint::Stop() {
  if (!thread_) return;
  thread_->quit();
  thread_->wait();
  thread_.reset();
  host_ = nullptr;
  port_ = 0;
}

bool ParseHttpListenAddress(const std::string& text, std::string& address, uint16_t& port) {
  std::string host = "127.0.0.1";
  std::string digits = text;
  const size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    host = text.substr(0, colon);
    digits = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
      host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
      return false;  // an IPv6 address needs its brackets
    }
  }
  if (digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const int number = std::stoi(digits);
  if (number < 1 || number > 65535) return false;
  QHostAddress parsed;
  if (!parsed.setAddress(QString::fromStdString(host))) return false;
  address = host;
  port = static_cast<uint16_t>(number);
  return true;
}

}  // namespace qv
