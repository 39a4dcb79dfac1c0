// What the realtime cache needs of the DDE service: its service name, the
// registration of its topics and formats, and a way to push a changed item
// to advise links from the main thread.
#ifndef QV_SERVING_DDE_COMPONENT_H_
#define QV_SERVING_DDE_COMPONENT_H_

#include <string>

namespace qv {

class IDdeComponent {
 public:
  virtual ~IDdeComponent() = default;
  // Name of the component's first service ("QVRuraDodud").
  virtual std::string FirstServiceName() const = 0;
  // Name of entry `index` of the service list; empty past its end.
  virtual std::string GetServiceName(int index) const = 0;
  // Appends `topic` to the "Topics" item of the service's system topic.
  virtual void AddTopic(const std::string& service, const std::string& topic) = 0;
  // Appends the name of clipboard format `format` ("Text" for 1) to the
  // "Formats" item of the service's system topic.
  virtual void AddFormat(const std::string& service, const std::string& topic, int format) = 0;
  // True on the thread that owns the DDE service (the main thread).
  virtual bool OnMainThread() const = 0;
  // Pushes a new value to the item's advise links; main thread only.
  virtual void UpdateItem(const std::string& service, const std::string& topic,
                          const std::string& item, const std::string& value) = 0;
  // Asks the main thread to take the queued pending updates (any thread).
  virtual void PostPendingUpdates() = 0;
};

}  // namespace qv

#endif  // QV_SERVING_DDE_COMPONENT_H_
