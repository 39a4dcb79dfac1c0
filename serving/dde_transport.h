// What the DDE service needs of the bus it is served on: the main thread,
// and advise data sent to one client alone.
#ifndef QV_SERVING_DDE_TRANSPORT_H_
#define QV_SERVING_DDE_TRANSPORT_H_

#include <functional>
#include <string>

namespace qv {

class IDdeTransport {
 public:
  virtual ~IDdeTransport() = default;
  // True on the thread that serves the clients (the main thread).
  virtual bool OnMainThread() const = 0;
  // Runs `call` on the main thread later, in the order of posting. Any thread.
  virtual void PostToMain(std::function<void()> call) = 0;
  // Sends AdviseData(topic, item, format, text) to the client `client` only
  // (its unique bus name). False when it could not be sent. Main thread.
  virtual bool SendAdviseData(const std::string& client, const std::string& topic,
                              const std::string& item, int format, const std::string& text) = 0;
};

}  // namespace qv

#endif  // QV_SERVING_DDE_TRANSPORT_H_
