/*
 * Keeps the advise links indexed three ways: by a case-folded topic and item key for pushing, by
 * client for the set of keys it holds links under, and by client for its link count, with size_ as
 * the total. Advise, Unadvise and RemoveClient keep all of them in step, so a key is present only
 * while it holds links, and a client has entries only while it holds at least one link. LinksOn
 * returns a reference into the map, which any later change to the table may invalidate.
 */
#include "serving/dde_link_table.h"

#include <algorithm>

#include "text/text_helpers.h"

namespace qv {

std::string TDdeLinkTable::KeyOf(const std::string& topic, const std::string& item) {
  // A topic name holds no control characters, so "\n" cannot be part of one.
  return UpperCase(topic) + '\n' + UpperCase(item);
}

TAdviseResult TDdeLinkTable::Advise(const TDdeLink& link, size_t max_per_client) {
  const std::string key = KeyOf(link.Topic, link.Item);
  // operator[] creates an empty vector for a new key; the refusal path below erases it again so no
  // empty entry stays behind.
  std::vector<TDdeLink>& links = by_item_[key];
  // A match on client and format, with topic and item already equal ignoring case, replaces the
  // held link whole, so its hot flag and spelling change while the counts stay as they are.
  for (TDdeLink& held : links) {
    if (held.Client == link.Client && held.Format == link.Format) {
      held = link;
      return TAdviseResult::kUpdated;
    }
  }
  // Also inserts a zero count for a new client; erased on refusal, so a refused first advise
  // (max_per_client of 0) leaves no trace.
  size_t& count = count_of_client_[link.Client];
  if (count >= max_per_client) {
    if (count == 0) count_of_client_.erase(link.Client);
    if (links.empty()) by_item_.erase(key);
    return TAdviseResult::kRefused;
  }
  links.push_back(link);
  // The key set lets RemoveClient visit only this client's items instead of every key.
  keys_of_client_[link.Client].insert(key);
  ++count;
  ++size_;
  return TAdviseResult::kAdded;
}

bool TDdeLinkTable::Unadvise(const std::string& client, const std::string& topic,
                             const std::string& item, int format) {
  const std::string key = KeyOf(topic, item);
  auto at = by_item_.find(key);
  if (at == by_item_.end()) return false;
  std::vector<TDdeLink>& links = at->second;
  auto link = std::find_if(links.begin(), links.end(), [&](const TDdeLink& held) {
    return held.Client == client && held.Format == format;
  });
  if (link == links.end()) return false;
  links.erase(link);
  // The key stays in the client's set while the client still holds another format on the same
  // item; for example, with formats 1 and 13 held, removing 1 keeps the key.
  const bool other_format_left = std::any_of(
      links.begin(), links.end(), [&](const TDdeLink& held) { return held.Client == client; });
  if (links.empty()) by_item_.erase(at);
  if (!other_format_left) keys_of_client_[client].erase(key);
  // The count entry was made by Advise, so it is at least 1 here; at zero, both of the client's
  // entries go.
  if (--count_of_client_[client] == 0) {
    count_of_client_.erase(client);
    keys_of_client_.erase(client);
  }
  --size_;
  return true;
}

std::vector<TDdeLink> TDdeLinkTable::RemoveClient(const std::string& client) {
  std::vector<TDdeLink> removed;
  auto keys = keys_of_client_.find(client);
  if (keys == keys_of_client_.end()) return removed;
  // One key can hold several links of this client (one per format), and all of them are moved out
  // in a single pass.
  for (const std::string& key : keys->second) {
    auto at = by_item_.find(key);
    if (at == by_item_.end()) continue;
    std::vector<TDdeLink>& links = at->second;
    for (auto link = links.begin(); link != links.end();) {
      if (link->Client == client) {
        removed.push_back(std::move(*link));
        link = links.erase(link);
      } else {
        ++link;
      }
    }
    if (links.empty()) by_item_.erase(at);
  }
  keys_of_client_.erase(keys);
  count_of_client_.erase(client);
  size_ -= removed.size();
  return removed;
}

const std::vector<TDdeLink>& TDdeLinkTable::LinksOn(const std::string& topic,
                                                    const std::string& item) const {
  // A static empty vector lets an unknown key be answered by reference without adding an entry to
  // by_item_.
  static const std::vector<TDdeLink> kNone;
  auto at = by_item_.find(KeyOf(topic, item));
  return at == by_item_.end() ? kNone : at->second;
}

size_t TDdeLinkTable::CountOf(const std::string& client) const {
  auto at = count_of_client_.find(client);
  return at == count_of_client_.end() ? 0 : at->second;
}

}  // namespace qv
