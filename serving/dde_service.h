// TDdeService: the DDE service "QVRuraDodud" with its system topic "SYSTEM"
// and the realtime cache's topic "DATA". It answers requests, pokes, execute
// requests and advise links, and pushes changed cache items to the clients
// linked to them. Clients are named by their unique bus name; the bus edge
// (IDdeTransport) carries what the service sends.
//
// All members run on the main thread except FirstServiceName, GetServiceName,
// OnMainThread and PostPendingUpdates, which any thread may call. The cache's
// lock is always taken before anything of the service's own.
#ifndef QV_SERVING_DDE_SERVICE_H_
#define QV_SERVING_DDE_SERVICE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "serving/data_base.h"
#include "serving/dde_component.h"
#include "serving/dde_link_table.h"
#include "serving/dde_transport.h"
#include "text/status_sink.h"

namespace qv {

// The service name, the system topic and the one data format.
inline constexpr const char kDdeServiceName[] = "QVRuraDodud";
inline constexpr const char kDdeSystemTopic[] = "SYSTEM";
inline constexpr int kDdeFormatText = 1;  // clipboard format 1, "Text"

// An answer to a request: the acknowledgement and the data.
struct TDdeAnswer {
  bool Ack = false;
  std::string Text;
};

class TDdeService : public IDdeComponent {
 public:
  // Limits on what clients may make the cache hold. Item names (topic DATA)
  // are 1 to 255 bytes without control characters; a poked text is at most
  // 4096 bytes; a request, poke or advise that would create an item is
  // refused once the cache holds 10,000 items; one client holds at most
  // 4096 advise links.
  static constexpr size_t kMaxNameBytes = 255;
  static constexpr size_t kMaxTextBytes = 4096;
  static constexpr int32_t kMaxItems = 10000;
  static constexpr size_t kMaxLinksPerClient = 4096;

  // A service with no topics and no formats yet. `transport` must outlive it.
  explicit TDdeService(IDdeTransport& transport, std::string service_name = kDdeServiceName);

  // The cache whose name is the data topic (null: none, at shutdown).
  void SetCache(TQVDataBase* cache) { cache_ = cache; }
  // Where lines for the High detail level go (null: nowhere).
  void SetStatusSink(IStatusSink* sink) { sink_ = sink; }

  // IDdeComponent.
  std::string FirstServiceName() const override { return GetServiceName(0); }
  std::string GetServiceName(int index) const override;
  void AddTopic(const std::string& service, const std::string& topic) override;
  void AddFormat(const std::string& service, const std::string& topic, int format) override;
  bool OnMainThread() const override { return transport_.OnMainThread(); }
  // Sends the item's data to every client linked to it (the data for a hot
  // link, an empty text for a warm one), after any older queued changes.
  // Never throws: a failed send is a line at High detail.
  void UpdateItem(const std::string& service, const std::string& topic, const std::string& item,
                  const std::string& value) override;
  // Posts one call that takes the pending updates; further calls before it
  // ran post nothing more.
  void PostPendingUpdates() override;

  // SYSTEM answers "Topics", "Formats" and "SysItems"; the data topic
  // answers the cache item's value, creating the item. A request in a format
  // the service does not offer gets an empty response (acknowledged, no
  // data). Unknown topics and items, and names out of limits, are refused.
  TDdeAnswer Request(const std::string& topic, const std::string& item, int format);
  // Sets a cache item and signals its change. Refused on SYSTEM, unknown
  // topics, other formats, an empty text and anything out of limits.
  bool Poke(const std::string& topic, const std::string& item, int format, const std::string& text);
  // The service defines no commands: always refused.
  bool Execute(const std::string& topic, const std::string& command);
  // Links `client` to a cache item (creating it); advising again only sets
  // the hot flag. The item's LinkCount counts its links.
  bool Advise(const std::string& client, const std::string& topic, const std::string& item,
              int format, bool hot);
  // Removes the client's link; false when it held none on these.
  bool Unadvise(const std::string& client, const std::string& topic, const std::string& item,
                int format);
  // The client left the bus: its links go. Returns how many.
  size_t ClientLeft(const std::string& client);
  // Takes the changes queued off the main thread and pushes each, in order.
  void TakePendingUpdates();

  // The text of a system topic item; empty for others.
  std::string SystemItem(const std::string& item) const;
  // The advise links held now.
  const TDdeLinkTable& Links() const { return links_; }

 private:
  bool ServesTopic(const std::string& topic) const;
  bool IsDataTopic(const std::string& topic) const;
  bool OffersFormat(int format) const;
  static bool ValidName(const std::string& name);
  // The cache item a client names, created when the limits allow; null when
  // refused. Hold the cache's lock.
  TDataItem* ItemForClient(const std::string& name);
  void Push(const std::string& topic, const std::string& item, const std::string& value);
  void Report(const std::string& text);

  IDdeTransport& transport_;
  std::vector<std::string> services_;
  std::vector<std::string> topics_;
  std::vector<int> formats_;
  TQVDataBase* cache_ = nullptr;
  IStatusSink* sink_ = nullptr;
  TDdeLinkTable links_;
  std::atomic<bool> take_posted_{false};
};

}  // namespace qv

#endif  // QV_SERVING_DDE_SERVICE_H_
