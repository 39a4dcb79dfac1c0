// The D-Bus forms of the cache interface for bridges: an item as
// (name, value, time, quality), "(ssxq)", and lists of them.
#ifndef QV_APP_CACHE_BUS_TYPES_H_
#define QV_APP_CACHE_BUS_TYPES_H_

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <cstdint>

#include "serving/data_item.h"

namespace qv {

struct TBusItem {
  QString Name;
  QString Value;
  qint64 TimeMs = 0;  // milliseconds since 1970-01-01 00:00:00 UTC
  quint16 Quality = 0;
};
using TBusItemList = QList<TBusItem>;

// A history row: "(xss)", time stamp, value text, source letter.
struct TBusHistoryRow {
  qint64 TimeMs = 0;
  QString Value;
  QString Source;
};
using TBusHistoryRows = QList<TBusHistoryRow>;

// The bus form of a cache item's state (its local time stamp made UTC).
TBusItem ToBusItem(const TItemState& state);
// A local date-time (days since 1899-12-30) as milliseconds since 1970 UTC.
int64_t LocalDateTimeToUnixMs(double local_date_time);
// Milliseconds since 1970 UTC as a local date-time (the local time zone
// with its daylight saving rule deciding the offset).
double UnixMsToLocalDateTime(int64_t unix_ms);
// Registers the types with QtDBus; call before the first use (repeats are
// harmless).
void RegisterCacheBusTypes();

}  // namespace qv

Q_DECLARE_METATYPE(qv::TBusItem)
Q_DECLARE_METATYPE(qv::TBusItemList)
Q_DECLARE_METATYPE(qv::TBusHistoryRow)
Q_DECLARE_METATYPE(qv::TBusHistoryRows)

QDBusArgument& operator<<(QDBusArgument& argument, const qv::TBusItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, qv::TBusItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const qv::TBusHistoryRow& row);
const QDBusArgument& operator>>(const QDBusArgument& argument, qv::TBusHistoryRow& row);

#endif  // QV_APP_CACHE_BUS_TYPES_H_
