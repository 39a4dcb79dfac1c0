/*
 * Implements the DDE service over a transport and the realtime cache: topic and format
 * registration, request, poke and advise handling, and pushing changed items to advise links.
 * Request, poke and advise calls are checked for topic, format and name limits before the cache's
 * recursive lock is taken, and the cache items they name are reached or created only through
 * ItemForClient, which enforces the item limit. A change made off the main thread goes into the
 * shared pending queue, and one coalesced call posted to the main thread drains it; a change made
 * on the main thread drains that queue first. Send failures and exceptions become status lines.
 */
#include "serving/dde_service.h"

#include <algorithm>
#include <exception>
#include <mutex>

#include "serving/pending_dde_updates.h"
#include "text/text_helpers.h"

namespace qv {
namespace {

// The system topic's list of its own items.
constexpr char kSysItems[] = "SysItems\tTopics\tFormats";

// Only format 1 has a name here; any other shows its number, for example 13 gives "Format 13".
std::string FormatName(int format) {
  return format == kDdeFormatText ? "Text" : "Format " + std::to_string(format);
}

// Fields are tab-separated with no leading or trailing tab, so an empty list stays empty.
void AppendField(std::string& list, const std::string& field) {
  if (!list.empty()) list += '\t';
  list += field;
}

std::string Joined(const std::vector<std::string>& fields) {
  std::string list;
  for (const std::string& field : fields) AppendField(list, field);
  return list;
}

}  // namespace

TDdeService::TDdeService(IDdeTransport& transport, std::string service_name)
    : transport_(transport), services_{std::move(service_name)} {}

// A negative or past-the-end index gives an empty name; the service list holds only the
// constructor's one name.
std::string TDdeService::GetServiceName(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= services_.size()) return std::string();
  return services_[static_cast<size_t>(index)];
}

void TDdeService::AddTopic(const std::string& service, const std::string& topic) {
  // Registration applies only to the first service; a topic already held under any ASCII case is
  // ignored, so adding "data" after "DATA" changes nothing.
  if (!SameText(service, GetServiceName(0)) || ServesTopic(topic)) return;
  topics_.push_back(topic);
}

// The topic argument is not used: formats are kept once for the whole service.
void TDdeService::AddFormat(const std::string& service, const std::string&, int format) {
  if (!SameText(service, GetServiceName(0)) || OffersFormat(format)) return;
  formats_.push_back(format);
}

bool TDdeService::ServesTopic(const std::string& topic) const {
  return std::any_of(topics_.begin(), topics_.end(),
                     [&](const std::string& held) { return SameText(held, topic); });
}

bool TDdeService::IsDataTopic(const std::string& topic) const {
  // A null cache makes every topic other than SYSTEM unservable as data, which is the shutdown
  // state SetCache allows.
  return cache_ != nullptr && !SameText(topic, kDdeSystemTopic) && ServesTopic(topic) &&
         SameText(topic, cache_->GetCacheName());
}

bool TDdeService::OffersFormat(int format) const {
  return std::find(formats_.begin(), formats_.end(), format) != formats_.end();
}

bool TDdeService::ValidName(const std::string& name) {
  // Bytes of 0x80 and above pass, so a UTF-8 name is accepted as long as it fits in 255 bytes and
  // holds no control byte.
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

std::string TDdeService::SystemItem(const std::string& item) const {
  // Each list answers in registration order, for example "SYSTEM\tDATA".
  if (SameText(item, "Topics")) return Joined(topics_);
  if (SameText(item, "SysItems")) return kSysItems;
  if (SameText(item, "Formats")) {
    std::string list;
    for (int format : formats_) AppendField(list, FormatName(format));
    return list;
  }
  return std::string();
}

TDataItem* TDdeService::ItemForClient(const std::string& name) {
  // An existing item answers even when the cache is full; only a name the store does not hold
  // counts against kMaxItems, so at 10,000 items a new name is refused while known names still
  // resolve.
  TQVDataBaseImpl& store = cache_->Store();
  if (TDataItem* item = store.Lookup(name)) return item;
  if (store.Count() >= kMaxItems) return nullptr;
  return store.FindItem(name, true);
}

TDdeAnswer TDdeService::Request(const std::string& topic, const std::string& item, int format) {
  // An unserved topic is refused before the format check; an unoffered format on a served topic is
  // acknowledged with no data before any item is looked up, so such a request never creates an
  // item.
  if (!ServesTopic(topic)) return {};
  if (!OffersFormat(format)) return {true, std::string()};
  if (SameText(topic, kDdeSystemTopic)) {
    const std::string text = SystemItem(item);
    // An unknown system item gives empty text and so a refusal.
    return {!text.empty(), text};
  }
  if (!IsDataTopic(topic) || !ValidName(item)) return {};
  std::lock_guard<std::recursive_mutex> lock(cache_->Lock());
  TDataItem* data = ItemForClient(item);
  if (data == nullptr) return {};
  return {true, data->Value()};
}

bool TDdeService::Poke(const std::string& topic, const std::string& item, int format,
                       const std::string& text) {
  if (!IsDataTopic(topic) || !OffersFormat(format) || !ValidName(item)) return false;
  // An empty text is refused along with one over 4096 bytes.
  if (text.empty() || text.size() > kMaxTextBytes) return false;
  {
    std::lock_guard<std::recursive_mutex> lock(cache_->Lock());
    // ItemForClient runs first so that the item limit applies before the value is set.
    if (ItemForClient(item) == nullptr || !cache_->SetItemValue(item, text)) return false;
  }
  // Outside the lock: the change broadcast of the system's cache runs unlocked.
  cache_->ItemChanged(item);
  return true;
}

bool TDdeService::Execute(const std::string&, const std::string&) { return false; }

bool TDdeService::Advise(const std::string& client, const std::string& topic,
                         const std::string& item, int format, bool hot) {
  // The cache lock is held across the link-table change and the LinkCount update, so the count and
  // the table change together.
  if (client.empty() || !IsDataTopic(topic) || !OffersFormat(format) || !ValidName(item)) {
    return false;
  }
  std::lock_guard<std::recursive_mutex> lock(cache_->Lock());
  TDataItem* data = ItemForClient(item);
  if (data == nullptr) return false;
  switch (links_.Advise({client, topic, item, format, hot}, kMaxLinksPerClient)) {
    case TAdviseResult::kAdded:
      // Only a new link counts; re-advising (kUpdated) leaves LinkCount as it was.
      ++data->LinkCount;
      return true;
    case TAdviseResult::kUpdated:
      return true;
    case TAdviseResult::kRefused:
      break;
  }
  return false;
}

bool TDdeService::Unadvise(const std::string& client, const std::string& topic,
                           const std::string& item, int format) {
  // The link leaves the table even when no cache is set; then no LinkCount is left to adjust.
  if (!links_.Unadvise(client, topic, item, format)) return false;
  if (cache_ == nullptr) return true;
  std::lock_guard<std::recursive_mutex> lock(cache_->Lock());
  TDataItem* data = cache_->Store().Lookup(item);
  // The guard keeps LinkCount from going below zero if the item's count and the table ever differ.
  if (data != nullptr && data->LinkCount > 0) --data->LinkCount;
  return true;
}

size_t TDdeService::ClientLeft(const std::string& client) {
  const std::vector<TDdeLink> removed = links_.RemoveClient(client);
  // A client with no links returns before the lock and before any status line.
  if (removed.empty()) return 0;
  if (cache_ != nullptr) {
    std::lock_guard<std::recursive_mutex> lock(cache_->Lock());
    for (const TDdeLink& link : removed) {
      TDataItem* data = cache_->Store().Lookup(link.Item);
      if (data != nullptr && data->LinkCount > 0) --data->LinkCount;
    }
  }
  Report("DDE client " + client + " left the bus: " + std::to_string(removed.size()) +
         " advise links removed");
  return removed.size();
}

void TDdeService::UpdateItem(const std::string& service, const std::string& topic,
                             const std::string& item, const std::string& value) {
  // Updates for any other service name are dropped, both here and when the queue is taken.
  if (!SameText(service, GetServiceName(0))) return;
  // Off the main thread the transport may not be used, so the update is queued and a take is
  // posted.
  if (!OnMainThread()) {
    PendingDDEUpdates().Add({service, topic, item, value});
    PostPendingUpdates();
    return;
  }
  // Changes queued earlier from other threads go out first.
  TakePendingUpdates();
  Push(topic, item, value);
}

void TDdeService::PostPendingUpdates() {
  // exchange lets only the first caller since the last take post a call; later callers rely on
  // that call.
  if (take_posted_.exchange(true)) return;
  transport_.PostToMain([this] {
    // The flag is cleared before the queue is taken, so an update queued while the take runs posts
    // a new call instead of waiting for the next change.
    take_posted_.store(false);
    TakePendingUpdates();
  });
}

void TDdeService::TakePendingUpdates() {
  for (const TDDEItem& update : PendingDDEUpdates().TakeAll()) {
    // Updates are pushed in the order the queue returns them.
    if (SameText(update.Service, GetServiceName(0))) Push(update.Topic, update.Item, update.Value);
  }
}

void TDdeService::Push(const std::string& topic, const std::string& item,
                       const std::string& value) {
  // A copy: a send never changes the links, but a report might reach code
  // that does.
  const std::vector<TDdeLink> links = links_.LinksOn(topic, item);
  for (const TDdeLink& link : links) {
    std::string failure;
    try {
      if (!transport_.SendAdviseData(link.Client, link.Topic, link.Item, link.Format,
                                     link.Hot ? value : std::string())) {
        failure = "not sent";
      }
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "unknown failure";
    }
    if (!failure.empty()) {
      Report("DDE update of " + topic + "." + item + " for " + link.Client + " failed: " + failure);
    }
  }
}

void TDdeService::Report(const std::string& text) {
  if (sink_ == nullptr) return;
  try {
    // Lines are shown only when the sink's detail level reaches High; a sink that throws loses the
    // line.
    if (ShowsDetail(sink_->DetailLevel(), kDetailMarkHigh))
      sink_->AddStatusLine(text, mlInformation);
  } catch (const std::exception&) {
    // A status line that cannot be shown is not the client's concern.
  }
}

}  // namespace qv
