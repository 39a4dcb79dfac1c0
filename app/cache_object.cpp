/*
 * Puts one realtime cache on the bus as an object whose slots the adaptor calls, and sends the
 * cache's changes as numbered ItemsChanged batches. The cache's change listener adds each state to
 * feed_. The callback given to the feed queues Flush, and a 100 ms timer started by Publish also
 * calls Flush, which drains the feed batch by batch. Items reads the states and the feed's last
 * sequence under the cache's lock, so a bridge can line up the snapshot with later batches. Write
 * and History check their arguments and answer a refusal as a D-Bus error through Refuse.
 */
#include "app/cache_object.h"

#include <QMetaObject>
#include <algorithm>
#include <mutex>

#include "cache_adaptor.h"
#include "platform/bus/bus_values.h"
#include "serving/dde_service.h"
#include "text/text_helpers.h"

namespace qv {
namespace {

// The only cache that takes writes, as for OPC DA clients.
constexpr char kWritableCache[] = "DATA";

bool FitsLatin1(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

}  // namespace

TCacheObject::TCacheObject(TQVRuraDodudDatabase* cache, QObject* parent)
    : QObject(parent), feed_([this] {
        // Queued rather than direct: Flush runs later on this object's thread, not inside the call
        // that filled the feed.
        QMetaObject::invokeMethod(this, &TCacheObject::Flush, Qt::QueuedConnection);
      }) {
  RegisterCacheBusTypes();
  new TCacheAdaptor(this);
  flush_timer_.setInterval(kCacheFlushMs);
  connect(&flush_timer_, &QTimer::timeout, this, &TCacheObject::Flush);
  SetCache(cache);
}

TCacheObject::~TCacheObject() {
  // Detaches the listener so the cache stops calling into feed_ once this object is gone.
  SetCache(nullptr);
  if (published_) connection_.unregisterObject(kCacheObjectPath);
}

bool TCacheObject::Publish(QDBusConnection connection) {
  if (!connection.registerObject(kCacheObjectPath, this)) return false;
  connection_ = connection;
  published_ = true;
  flush_timer_.start();
  return true;
}

void TCacheObject::SetCache(TQVRuraDodudDatabase* cache) {
  // Clears the old cache's listener before switching, so only the current cache adds to feed_.
  if (cache_ != nullptr) cache_->SetChangeListener({});
  cache_ = cache;
  if (cache_ == nullptr) return;
  cache_name_ = ToBusText(cache_->GetCacheName());
  cache_->SetChangeListener([this](const TItemState& state) { feed_.Add(state); });
}

void TCacheObject::Flush() {
  uint64_t first = 0;
  // Take sets `first` to the sequence number of the batch's first state. The loop ends only on an
  // empty batch, so every waiting change goes out even when it spans several batches.
  for (auto batch = feed_.Take(first); !batch.empty(); batch = feed_.Take(first)) {
    TBusItemList items;
    items.reserve(static_cast<qsizetype>(batch.size()));
    for (const TItemState& state : batch) items.append(ToBusItem(state));
    // Before Publish, batches are still taken but not sent, so the feed does not keep growing
    // while unpublished.
    if (published_) emit ItemsChanged(cache_name_, first, items);
  }
}

QStringList TCacheObject::Caches() {
  QStringList names;
  if (cache_ != nullptr) names.append(cache_name_);
  return names;
}

qulonglong TCacheObject::Items(const QString& cache, TBusItemList& items) {
  items.clear();
  qulonglong sequence = 0;
  // Cache names compare ignoring case: "data" matches a cache named DATA.
  if (cache_ == nullptr || cache.compare(cache_name_, Qt::CaseInsensitive) != 0) {
    Refuse("UnknownCache", "no cache named " + cache);
    return sequence;
  }
  std::vector<TItemState> states;
  {
    // The feed is added to under the cache's lock: the states and the
    // number belong to the same moment.
    std::lock_guard<std::recursive_mutex> lock(cache_->Lock());
    states = cache_->ItemStates();
    sequence = feed_.LastSequence();
  }
  items.reserve(static_cast<qsizetype>(states.size()));
  for (const TItemState& state : states) items.append(ToBusItem(state));
  return sequence;
}

TBusItem TCacheObject::Write(const QString& cache, const QString& item, const QString& value) {
  if (cache_ == nullptr || cache.compare(cache_name_, Qt::CaseInsensitive) != 0) {
    return Refuse("UnknownCache", "no cache named " + cache);
  }
  if (!SameText(cache_->GetCacheName(), kWritableCache)) {
    return Refuse("NotWritable", "the items of " + cache + " take no writes");
  }
  // A character of the text beyond Latin-1 is stored as "?", as the
  // automation interface does; one in the name would name another item.
  if (!FitsLatin1(item) || static_cast<size_t>(value.size()) > TDdeService::kMaxTextBytes) {
    return Refuse("TooLong", "the name or text does not fit an item");
  }
  const std::string name = FromBusText(item);
  if (!cache_->ItemExists(name)) return Refuse("UnknownItem", "no item named " + item);
  TItemState state;
  {
    // The state the write made, read before a later change can come.
    std::lock_guard<std::recursive_mutex> lock(cache_->Lock());
    // If either the set or the read-back fails, the write is refused; the lock is released on
    // return.
    if (!cache_->SetItemValue(name, FromBusText(value)) || !cache_->GetItemState(name, state)) {
      return Refuse("Failed", "the item could not be set");
    }
  }
  cache_->ItemChanged(name);
  return ToBusItem(state);
}

TBusHistoryRows TCacheObject::History(const QString& item, qlonglong start, qlonglong end,
                                      qlonglong after_time, const QString& after_source,
                                      uint max_rows, bool& more) {
  TBusHistoryRows rows;
  // more starts false, so every refusal path leaves it false.
  more = false;
  const std::string name = FromBusText(item);
  const size_t dot = name.find('.');
  // An item needs a dot with text on both sides and must not start with "$". "Area.Tank" splits
  // into "Area" and "Tank", while ".x", "x." and "$Sys.x" are refused.
  if (!history_ || dot == std::string::npos || dot == 0 || dot + 1 == name.size() ||
      name[0] == '$') {
    Refuse("NoHistory", "no history for " + item);
    return rows;
  }
  THistoryQuery query{name.substr(0, dot),
                      name.substr(dot + 1),
                      UnixMsToLocalDateTime(start),
                      UnixMsToLocalDateTime(end),
                      UnixMsToLocalDateTime(after_time),
                      FromBusText(after_source),
                      std::clamp<size_t>(max_rows, 1, kMaxHistoryRows)};
  THistoryPage page;
  std::string error;
  switch (history_(query, page, error)) {
    case THistoryFailure::kNone:
      break;
    case THistoryFailure::kNoSqlPrimary:
      Refuse("NoHistory", ToBusText(error));
      return rows;
    case THistoryFailure::kFailed:
      Refuse("HistoryFailed", ToBusText(error));
      return rows;
  }
  rows.reserve(static_cast<qsizetype>(page.Rows.size()));
  for (const THistoryRow& row : page.Rows) {
    rows.append(TBusHistoryRow{LocalDateTimeToUnixMs(row.Time), ToBusText(row.Value),
                               ToBusText(row.Source)});
  }
  more = page.More;
  return rows;
}

TBusItem TCacheObject::Refuse(const char* reason, const QString& text) {
  // When called directly rather than from the bus, no error reply is sent and only the empty item
  // comes back.
  if (calledFromDBus()) sendErrorReply(QString(kCacheInterface) + ".Error." + reason, text);
  return TBusItem();
}

}  // namespace qv
