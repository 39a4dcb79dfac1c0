// TDdeLinkTable: the advise links of the DDE service. A link belongs to one
// client connection and names a topic, an item and a format; topic and item
// match ignoring ASCII case, so one client holds at most one link per topic,
// item and format, however it spells them. Not thread-safe: the service
// uses it on the main thread only.
#ifndef QV_SERVING_DDE_LINK_TABLE_H_
#define QV_SERVING_DDE_LINK_TABLE_H_

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qv {

struct TDdeLink {
  std::string Client;  // the client's unique bus name
  std::string Topic;   // as the client spelled it when it advised
  std::string Item;
  int Format = 0;
  bool Hot = false;  // hot: the data travels with the notice; warm: only the notice
};

// What advising did.
enum class TAdviseResult { kAdded, kUpdated, kRefused };

class TDdeLinkTable {
 public:
  // Adds the link; when the client holds one on the same topic, item and
  // format, only its hot flag (and spelling) changes. Refused when the
  // client holds `max_per_client` links already.
  TAdviseResult Advise(const TDdeLink& link, size_t max_per_client);
  // Removes the client's link; false when it holds none on these.
  bool Unadvise(const std::string& client, const std::string& topic, const std::string& item,
                int format);
  // Removes every link of the client and returns them.
  std::vector<TDdeLink> RemoveClient(const std::string& client);

  // The links on the topic's item, in the order they were made.
  const std::vector<TDdeLink>& LinksOn(const std::string& topic, const std::string& item) const;
  // The number of links the client holds.
  size_t CountOf(const std::string& client) const;
  // The number of links of all clients.
  size_t Size() const { return size_; }

 private:
  static std::string KeyOf(const std::string& topic, const std::string& item);

  // The links of one topic's item, by KeyOf.
  std::map<std::string, std::vector<TDdeLink>> by_item_;
  // The keys under which each client holds links.
  std::map<std::string, std::set<std::string>> keys_of_client_;
  std::map<std::string, size_t> count_of_client_;
  size_t size_ = 0;
};

}  // namespace qv

#endif  // QV_SERVING_DDE_LINK_TABLE_H_
