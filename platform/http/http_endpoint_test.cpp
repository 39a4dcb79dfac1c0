/*
 * Tests THttpEndpoint over loopback: each test starts an endpoint on a free port with a handler
 * that echoes the method and target, then drives it with blocking client sockets from the test
 * thread while the endpoint serves on its own thread. Helpers connect, send, and read either one
 * answer or everything until the server closes, each with a time limit so a hanging server fails a
 * test instead of stalling it. The tests cover served answers, malformed and oversized requests,
 * the connection limit, idle and stalled clients, and listen address parsing.
 */
#include "platform/http/http_endpoint.h"

#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace qv {
namespace {

using namespace std::chrono_literals;

// One QCoreApplication for the whole process, made on first use; argc and argv are static because
// QCoreApplication requires them to stay valid for its lifetime.
QCoreApplication& Application() {
  static int argc = 1;
  static char name[] = "platform_http_tests";
  static char* argv[] = {name};
  static QCoreApplication application(argc, argv);
  return application;
}

// The endpoint's thread does the serving; the test's clients block.
class HttpEndpointTest : public ::testing::Test {
 protected:
  // Qt's socket classes need the application object, so every test makes sure it exists before
  // anything else.
  void SetUp() override { Application(); }

  void StartEndpoint(THttpLimits limits = {}) {
    endpoint_ = std::make_unique<THttpEndpoint>(
        [this](std::string_view method, std::string_view target) {
          ++requests_;
          std::string body = std::string(method) + " " + std::string(target);
          if (target == "/big") body.assign(1 << 20, 'x');
          return THttpAnswer{target == "/missing" ? 404 : 200, "text/plain", body};
        },
        limits);
    std::string error;
    // Port 0 lets the system pick a free port, which Port() then reports as nonzero.
    ASSERT_TRUE(endpoint_->Start("127.0.0.1", 0, error)) << error;
    ASSERT_NE(endpoint_->Port(), 0);
  }

  std::unique_ptr<QTcpSocket> Connect() {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost("127.0.0.1", endpoint_->Port());
    EXPECT_TRUE(socket->waitForConnected(3000));
    return socket;
  }

  static void Send(QTcpSocket& socket, const QByteArray& bytes) {
    socket.write(bytes);
    socket.waitForBytesWritten(3000);
  }

  // Everything the server sends until it closes or `timeout` passes; `ms`
  // is how long that took.
  static std::string ReadUntilClosed(QTcpSocket& socket, int timeout_ms, qint64* ms = nullptr) {
    QElapsedTimer timer;
    timer.start();
    std::string got;
    // Stops once the server closes or the time is up; the final readAll picks up bytes that
    // arrived together with the close.
    while (timer.elapsed() < timeout_ms && socket.state() == QAbstractSocket::ConnectedState) {
      if (socket.waitForReadyRead(50)) got += socket.readAll().toStdString();
    }
    got += socket.readAll().toStdString();
    if (ms) *ms = timer.elapsed();
    return got;
  }

  // One answer's head and body, read until `body_bytes` of body came or
  // the server closed.
  static std::string ReadAnswer(QTcpSocket& socket, size_t body_bytes) {
    std::string got;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000 && socket.state() == QAbstractSocket::ConnectedState) {
      const size_t head_end = got.find("\r\n\r\n");
      // Done once the head is complete and `body_bytes` of body follow the blank line; a HEAD
      // answer is read with 0.
      if (head_end != std::string::npos && got.size() >= head_end + 4 + body_bytes) break;
      if (socket.waitForReadyRead(50)) got += socket.readAll().toStdString();
    }
    return got + socket.readAll().toStdString();
  }

  // Asks for "/" on a new connection every 100 ms until one is served or
  // `timeout_ms` passes; the last answer.
  std::string FirstServedAnswer(int timeout_ms) {
    // Retries because a freed slot is only seen once the endpoint's thread notices the close; each
    // refused attempt is followed by a 100 ms pause.
    QElapsedTimer timer;
    timer.start();
    std::string answer;
    do {
      auto socket = Connect();
      Send(*socket, "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
      answer = ReadAnswer(*socket, 5);
      if (answer.rfind("HTTP/1.1 200", 0) == 0) break;
      QThread::msleep(100);
    } while (timer.elapsed() < timeout_ms);
    return answer;
  }

  std::atomic<int> requests_{0};
  std::unique_ptr<THttpEndpoint> endpoint_;
};

TEST_F(HttpEndpointTest, AnswersWhatTheHandlerSaysOnOneConnection) {
  StartEndpoint();
  auto socket = Connect();
  Send(*socket, "GET /metrics?x=1 HTTP/1.1\r\nHost: localhost\r\n\r\n");
  // 16 is the size of the echoed body "GET /metrics?x=1": 4 bytes of "GET " plus 12 of target.
  std::string answer = ReadAnswer(*socket, 16);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  EXPECT_NE(answer.find("Content-Type: text/plain"), std::string::npos) << answer;
  EXPECT_NE(answer.find("Content-Length: 16"), std::string::npos) << answer;
  EXPECT_NE(answer.find("\r\n\r\nGET /metrics?x=1"), std::string::npos) << answer;
  // The same connection serves the next request.
  Send(*socket, "GET /missing HTTP/1.1\r\nHost: localhost\r\n\r\n");
  // The echoed body "GET /missing" is 12 bytes.
  answer = ReadAnswer(*socket, 12);
  EXPECT_EQ(answer.rfind("HTTP/1.1 404", 0), 0u) << answer;
  Send(*socket, "HEAD / HTTP/1.1\r\nHost: localhost\r\n\r\n");
  answer = ReadAnswer(*socket, 0);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  // HEAD gets a 200 head but nothing after the blank line.
  EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), "") << answer;
}

struct TBadRequest {
  const char* name;
  QByteArray bytes;
  const char* status;  // the answer's status line starts so; empty: closed
};

// Requests that must not hold the endpoint: each gets an answer or is
// closed well within a second past the request limit.
TEST_F(HttpEndpointTest, BadRequestsGetBoundedAnswers) {
  THttpLimits limits;
  // A short RequestTimeout keeps the two 408 cases well under the 2500 ms bound checked below.
  limits.RequestTimeout = 500ms;
  StartEndpoint(limits);
  // The long URL and the long header pass MaxRequestBytes (8192 by default) and get 431; the last
  // two never finish their head, so they wait out RequestTimeout and get 408.
  const TBadRequest cases[] = {
      {"a long URL", "GET /" + QByteArray(100000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n",
       "HTTP/1.1 431"},
      {"a long header", "GET / HTTP/1.1\r\nX: " + QByteArray(20000, 'b') + "\r\n\r\n",
       "HTTP/1.1 431"},
      {"an unfinished head", "GET / HTTP/1.1\r\nHost: x\r\n", "HTTP/1.1 408"},
      {"a request line only", "GET /", "HTTP/1.1 408"},
  };
  for (const TBadRequest& c : cases) {
    auto socket = Connect();
    Send(*socket, c.bytes);
    qint64 ms = 0;
    const std::string answer = ReadUntilClosed(*socket, 5000, &ms);
    EXPECT_EQ(answer.rfind(c.status, 0), 0u) << c.name << ": " << answer.substr(0, 200);
    EXPECT_LT(ms, 2500) << c.name;
  }
  // Garbage is no request: answered with an error or closed, never served.
  auto socket = Connect();
  const int before = requests_.load();
  // The explicit length of 22 keeps every byte: two control bytes, " not http at all" and a blank
  // line.
  Send(*socket, QByteArray("\x01\x02 not http at all\r\n\r\n", 22));
  const std::string answer = ReadUntilClosed(*socket, 3000);
  EXPECT_EQ(answer.find("HTTP/1.1 200"), std::string::npos) << answer;
  // An unchanged count shows the handler never ran for the garbage.
  EXPECT_EQ(requests_.load(), before);
}

TEST_F(HttpEndpointTest, ConnectionsPastTheLimitAreRefused) {
  THttpLimits limits;
  limits.MaxConnections = 4;
  StartEndpoint(limits);
  std::vector<std::unique_ptr<QTcpSocket>> held;
  for (int i = 0; i < 4; ++i) held.push_back(Connect());
  // The pause lets the endpoint's thread accept the four held connections before the fifth
  // arrives, so the fifth is the one past the limit.
  QThread::msleep(200);
  auto extra = Connect();
  const std::string refused = ReadUntilClosed(*extra, 3000);
  EXPECT_EQ(refused.rfind("HTTP/1.1 503", 0), 0u) << refused;
  // Once one closes, a new connection is served again.
  held.front()->disconnectFromHost();
  held.erase(held.begin());
  const std::string served = FirstServedAnswer(5000);
  EXPECT_EQ(served.rfind("HTTP/1.1 200", 0), 0u) << served;
}

TEST_F(HttpEndpointTest, IdleAndStalledConnectionsAreClosed) {
  THttpLimits limits;
  limits.IdleTimeout = 500ms;
  limits.WriteTimeout = 500ms;
  StartEndpoint(limits);
  auto idle = Connect();
  qint64 ms = 0;
  // The idle client sends nothing, so only IdleTimeout (500 ms here) can close it; the close must
  // come within 2500 ms.
  ReadUntilClosed(*idle, 5000, &ms);
  EXPECT_EQ(idle->state(), QAbstractSocket::UnconnectedState);
  EXPECT_LT(ms, 2500);

  // A client that asks for 16 answers of 1 MB and reads none of them for a
  // while is cut off: what it can read afterwards ends well short of them.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  // A small receive buffer keeps the client's kernel from absorbing much of the 16 MiB of answers,
  // so most of them stay unsent at the server.
  const int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  // A server that never closes fails the test instead of holding it.
  const timeval wait_at_most{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait_at_most, sizeof wait_at_most);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(endpoint_->Port());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  std::string requests;
  for (int i = 0; i < 16; ++i) requests += "GET /big HTTP/1.1\r\nHost: x\r\n\r\n";
  // Sixteen pipelined requests for "/big" ask for 16 MiB of answers at once.
  ASSERT_EQ(::send(fd, requests.data(), requests.size(), 0), static_cast<ssize_t>(requests.size()));
  // Two seconds without reading is four times the 500 ms WriteTimeout set above.
  QThread::msleep(2000);
  size_t received = 0;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    // With SO_RCVTIMEO set, a recv that finds no data for 10 s returns EAGAIN or EWOULDBLOCK,
    // meaning the server kept the connection open.
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      ADD_FAILURE() << "the stalled connection was not closed";
      break;
    }
    if (got <= 0) break;  // closed (0) or reset
    received += static_cast<size_t>(got);
  }
  ::close(fd);
  // A cut connection delivers less than 8 MiB, half of the 16 MiB asked for.
  EXPECT_LT(received, size_t{8} << 20);
}

TEST_F(HttpEndpointTest, ListenAddressesReadAsWritten) {
  struct Case {
    const char* text;
    bool ok;
    const char* address;
    uint16_t port;
  };
  const Case cases[] = {
      {"9477", true, "127.0.0.1", 9477},
      {"127.0.0.2:80", true, "127.0.0.2", 80},
      {"0.0.0.0:9477", true, "0.0.0.0", 9477},
      {"[::1]:9477", true, "::1", 9477},
      {"::1:9477", false, "", 0},
      {"localhost:9477", false, "", 0},
      {"9477x", false, "", 0},
      {"0", false, "", 0},
      {"65536", false, "", 0},
      {"1.2.3.4:", false, "", 0},
      {"", false, "", 0},
  };
  for (const Case& c : cases) {
    std::string address;
    uint16_t port = 0;
    EXPECT_EQ(ParseHttpListenAddress(c.text, address, port), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(address, c.address) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
  }
  THttpEndpoint endpoint([](std::string_view, std::string_view) { return THttpAnswer{}; });
  std::string error;
  // Start refuses an address that is not an IP literal and fills `error`.
  EXPECT_FALSE(endpoint.Start("no address", 0, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace qv
