// TCacheObject: the realtime cache for bridges on the bus,
// net.quvanet.QVRuraDodud.Cache at /net/quvanet/QVRuraDodud/Cache (contract
// app/net.quvanet.QVRuraDodud.Cache.xml). It answers the whole cache in one
// call, writes through the cache's ordinary change path, and sends the
// signalled changes in numbered batches from one feed: every 100 ms while
// changes wait, at once when a batch is full. Main thread.
#ifndef QV_APP_CACHE_OBJECT_H_
#define QV_APP_CACHE_OBJECT_H_

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

#include "app/cache_bus_types.h"
#include "app/primary_history.h"
#include "serving/cache_change_feed.h"
#include "serving/ruradodud_database.h"

namespace qv {

inline constexpr const char kCacheObjectPath[] = "/net/quvanet/QVRuraDodud/Cache";
inline constexpr const char kCacheInterface[] = "net.quvanet.QVRuraDodud.Cache";
// Longest gap between a change and the signal that carries it.
inline constexpr int kCacheFlushMs = 100;
// Most history rows one call returns.
inline constexpr uint32_t kMaxHistoryRows = 10000;

// Where history comes from: the next page of a query, or why none.
using THistorySource =
    std::function<THistoryFailure(const THistoryQuery&, THistoryPage&, std::string& error)>;

class TCacheObject : public QObject, protected QDBusContext {
  Q_OBJECT

 public:
  // Listens to `cache` (may be null) from now on.
  explicit TCacheObject(TQVRuraDodudDatabase* cache, QObject* parent = nullptr);
  ~TCacheObject() override;

  // Registers the object on `connection` and starts sending changes. False
  // when the path is taken.
  bool Publish(QDBusConnection connection);
  // Stops listening to the cache (null: none, at shutdown) or listens to
  // another one.
  void SetCache(TQVRuraDodudDatabase* cache);
  // Answers History from `source` (empty: no history).
  void SetHistorySource(THistorySource source) { history_ = std::move(source); }
  // Sends every waiting change now, in batches.
  void Flush();
  TCacheChangeFeed& Feed() { return feed_; }

 public slots:
  // The members of net.quvanet.QVRuraDodud.Cache (called by the adaptor).
  QStringList Caches();
  // Returns the sequence; the items go to `items`.
  qulonglong Items(const QString& cache, TBusItemList& items);
  // Returns the item as it became.
  TBusItem Write(const QString& cache, const QString& item, const QString& value);
  // Returns the rows; whether more follow goes to `more`.
  TBusHistoryRows History(const QString& item, qlonglong start, qlonglong end, qlonglong after_time,
                          const QString& after_source, uint max_rows, bool& more);

 signals:
  void ItemsChanged(const QString& cache, qulonglong first, const qv::TBusItemList& items);

 private:
  // Answers the current bus call with the error `reason`; returns an
  // empty item.
  TBusItem Refuse(const char* reason, const QString& text);

  TQVRuraDodudDatabase* cache_ = nullptr;
  QString cache_name_;
  TCacheChangeFeed feed_;
  THistorySource history_;
  QTimer flush_timer_;
  QDBusConnection connection_{QString()};
  bool published_ = false;
};

}  // namespace qv

#endif  // QV_APP_CACHE_OBJECT_H_
