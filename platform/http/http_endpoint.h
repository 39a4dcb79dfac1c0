// THttpEndpoint: an HTTP/1.1 server on Qt's HTTP server module, on a thread
// of its own, that hands every request to a THttpHandler. The main thread
// never touches a socket: a client that stops reading, sends slowly or
// opens many connections costs the endpoint's thread, never the storing.
//
// Every client gets a bounded answer: past MaxConnections open connections
// a new one gets 503 and is closed; a request whose head grows past
// MaxRequestBytes gets 431; one not complete within RequestTimeout gets
// 408; a connection idle for IdleTimeout, or whose client has not taken
// any of its answer for WriteTimeout, or that holds more than
// MaxUnsentBytes of answers not taken, is closed.
#ifndef QV_PLATFORM_HTTP_HTTP_ENDPOINT_H_
#define QV_PLATFORM_HTTP_HTTP_ENDPOINT_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "serving/http_answer.h"

class QThread;

namespace qv {

struct THttpLimits {
  int MaxConnections = 32;
  size_t MaxRequestBytes = 8192;
  std::chrono::milliseconds RequestTimeout{5000};
  std::chrono::milliseconds IdleTimeout{30000};
  std::chrono::milliseconds WriteTimeout{10000};
  size_t MaxUnsentBytes = 8u << 20;
};

class TEndpointHost;

class THttpEndpoint {
 public:
  // `handler` is called on the endpoint's thread; it must be thread-safe
  // with whatever the caller's threads do.
  explicit THttpEndpoint(THttpHandler handler, THttpLimits limits = {});
  // Stops.
  ~THttpEndpoint();
  THttpEndpoint(const THttpEndpoint&) = delete;
  THttpEndpoint& operator=(const THttpEndpoint&) = delete;

  // Listens on `address` (an IPv4 or IPv6 address) and `port` (0: any free
  // one). False and `error` when the address is no address or the port
  // cannot be had.
  bool Start(const std::string& address, uint16_t port, std::string& error);
  // The port listened on; 0 when not started.
  uint16_t Port() const { return port_; }
  // Closes every connection and ends the thread; harmless when not started.
  void Stop();

 private:
  THttpHandler handler_;
  THttpLimits limits_;
  std::unique_ptr<QThread> thread_;
  TEndpointHost* host_ = nullptr;  // lives on thread_
  uint16_t port_ = 0;
};

// Splits "ADDRESS:PORT", "[IPV6]:PORT" or "PORT" (address 127.0.0.1) into
// its parts. False for anything else, a port of 0 or above 65535, or an
// address that is no IPv4 or IPv6 address.
bool ParseHttpListenAddress(const std::string& text, std::string& address, uint16_t& port);

}  // namespace qv

#endif  // QV_PLATFORM_HTTP_HTTP_ENDPOINT_H_
