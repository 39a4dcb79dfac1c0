/*
 * Runs the HTTP endpoint: Start makes a thread, moves a TEndpointHost onto it and, blocking until
 * it answers, has it open a TGuardedTcpServer and bind a TQtHttpServer to it. Each parsed request
 * then reaches TQtHttpServer::handleRequest on that thread, which turns it into a method name and
 * target for the handler and writes the handler's answer with a fixed set of headers. Stop ends
 * the thread, and the host and its servers go with it. ParseHttpListenAddress reads a textual
 * listen address apart from all this.
 */
#include "platform/http/http_endpoint.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaObject>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <exception>

#include "platform/http/guarded_tcp_server.h"

namespace qv {
namespace {

// Only GET and HEAD keep their names; every other method reaches the handler as "OTHER", so the
// handler sees a single name for all methods it does not serve.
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
    // The target is rebuilt from the path and the query, both fully percent-encoded, so
    // "/metrics?x=1" reaches the handler as written; without a query no "?" is added.
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (url.hasQuery()) target += "?" + url.query(QUrl::FullyEncoded).toUtf8();
    THttpAnswer answer;
    // A handler that throws a std::exception still gets the client an answer: status 500 with the
    // exception's message and a line feed as the body.
    try {
      answer = handler_(method.toStdString(), target.toStdString());
    } catch (const std::exception& e) {
      answer = {500, "text/plain; charset=utf-8", std::string(e.what()) + "\n"};
    }
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(answer.Status));
    responder.writeHeader("Content-Type", QByteArray::fromStdString(answer.ContentType));
    // Content-Length is the full body's size even for HEAD, whose body is left out below, so a
    // HEAD answer reports the length a GET would get.
    responder.writeHeader("Content-Length", QByteArray::number(qsizetype(answer.Body.size())));
    responder.writeHeader("Cache-Control", "no-store");
    responder.writeHeader("X-Content-Type-Options", "nosniff");
    responder.writeHeader("Content-Security-Policy",
                          "default-src 'none'; style-src 'unsafe-inline'");
    // Any 405 from the handler is sent with Allow listing the two methods that keep their names in
    // MethodName.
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

  // Runs on the endpoint's thread. The TCP server is made first so its listen error can be
  // reported; the HTTP server is bound only once listening worked, and `bound` gets the real port,
  // which differs from `port` when that is 0.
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
  // A second Start tears down the running thread before making a new one.
  Stop();
  QHostAddress host;
  if (!host.setAddress(QString::fromStdString(address))) {
    error = "not an IP address: " + address;
    return false;
  }
  thread_ = std::make_unique<QThread>();
  thread_->setObjectName("http endpoint");
  // The host is created on the calling thread and then moved; the finished connection has it
  // deleted as the thread ends, taking its child servers with it.
  host_ = new TEndpointHost(handler_, limits_);
  host_->moveToThread(thread_.get());
  QObject::connect(thread_.get(), &QThread::finished, host_, &QObject::deleteLater);
  thread_->start();
  bool listening = false;
  uint16_t bound = 0;
  // BlockingQueuedConnection runs Listen on the endpoint's thread and holds this thread until it
  // returns, which is what lets the lambda write `listening`, `error` and `bound` by reference.
  QMetaObject::invokeMethod(
      host_, [&] { listening = host_->Listen(host, port, error, bound); },
      Qt::BlockingQueuedConnection);
  if (!listening) {
    // Ends the thread and host started for the failed listen, and resets the port to 0.
    Stop();
    return false;
  }
  port_ = bound;
  return true;
}

void THttpEndpoint::Stop() {
  if (!thread_) return;
  // quit ends the thread's event loop and wait blocks until the thread has finished, so nothing
  // runs on it when the QThread is destroyed.
  thread_->quit();
  thread_->wait();
  thread_.reset();
  host_ = nullptr;
  port_ = 0;
}

bool ParseHttpListenAddress(const std::string& text, std::string& address, uint16_t& port) {
  std::string host = "127.0.0.1";
  std::string digits = text;
  // The last colon separates the port, so "[::1]:9477" splits into "[::1]" and "9477"; text
  // without a colon is all port, with the default host.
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
  // At most five digits keeps stoi far from overflow; "65536" passes this check and is refused by
  // the range check below.
  if (digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const int number = std::stoi(digits);
  if (number < 1 || number > 65535) return false;
  QHostAddress parsed;
  // Only a literal IPv4 or IPv6 address is taken; a name such as "localhost" fails here.
  if (!parsed.setAddress(QString::fromStdString(host))) return false;
  address = host;
  port = static_cast<uint16_t>(number);
  return true;
}

}  // namespace qv
