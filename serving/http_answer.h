// THttpAnswer and THttpHandler: what the HTTP endpoint of the platform
// asks the core for. The core answers requests; the platform owns the
// sockets, the protocol and the limits.
#ifndef QV_SERVING_HTTP_ANSWER_H_
#define QV_SERVING_HTTP_ANSWER_H_

#include <functional>
#include <string>
#include <string_view>

namespace qv {

struct THttpAnswer {
  int Status = 200;         // 200, 404, 405, 503, ...
  std::string ContentType;  // the Content-Type header's value
  std::string Body;
};

// Answers one request: its method ("GET", ...) and its target (path and
// query, as sent). Called on the endpoint's own thread.
using THttpHandler = std::function<THttpAnswer(std::string_view method, std::string_view target)>;

}  // namespace qv

#endif  // QV_SERVING_HTTP_ANSWER_H_
