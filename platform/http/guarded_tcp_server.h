// TGuardedTcpServer: the listening socket of THttpEndpoint. It takes
// connections up to THttpLimits::MaxConnections, refuses those past it
// with 503, and puts a guard on each that holds the connection to the
// other limits (see THttpEndpoint).
#ifndef QV_PLATFORM_HTTP_GUARDED_TCP_SERVER_H_
#define QV_PLATFORM_HTTP_GUARDED_TCP_SERVER_H_

#include <QTcpServer>

#include "platform/http/http_endpoint.h"

namespace qv {

class TGuardedTcpServer : public QTcpServer {
 public:
  // `limits` must outlive the server.
  TGuardedTcpServer(const THttpLimits& limits, QObject* parent)
      : QTcpServer(parent), limits_(limits) {}

 protected:
  // Takes the accepted `descriptor`: it ends up in a pending connection,
  // or is closed.
  void incomingConnection(qintptr descriptor) override;

 private:
  const THttpLimits& limits_;
  int open_ = 0;
};

}  // namespace qv

#endif  // QV_PLATFORM_HTTP_GUARDED_TCP_SERVER_H_
