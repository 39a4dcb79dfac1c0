// Receives the cache interface's ItemsChanged signals on a client
// connection and keeps them, in arrival order.
#ifndef QV_TESTS_CACHE_SIGNAL_RECORDER_H_
#define QV_TESTS_CACHE_SIGNAL_RECORDER_H_

#include <QDBusArgument>
#include <QDBusMessage>
#include <QObject>
#include <QVariant>
#include <vector>

#include "app/cache_bus_types.h"

namespace qv {

// The items of an "a(ssxq)" argument as it arrives in a message.
inline TBusItemList DemarshalItems(const QVariant& argument) {
  TBusItemList items;
  argument.value<QDBusArgument>() >> items;
  return items;
}

class TCacheSignalRecorder : public QObject {
  Q_OBJECT

 public:
  struct TBatch {
    QString Cache;
    uint64_t First = 0;
    TBusItemList Items;
  };

  int ItemCount() const {
    int count = 0;
    for (const TBatch& batch : Batches) count += static_cast<int>(batch.Items.size());
    return count;
  }

  std::vector<TBatch> Batches;

 public slots:
  void OnItemsChanged(const QString& cache, qulonglong first, const QDBusMessage& message) {
    Batches.push_back(TBatch{cache, first, DemarshalItems(message.arguments().at(2))});
  }
};

}  // namespace qv

#endif  // QV_TESTS_CACHE_SIGNAL_RECORDER_H_
