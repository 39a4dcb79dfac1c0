#include "app/cache_bus_types.h"

#include <QDBusMetaType>

#include "platform/bus/bus_values.h"
#include "serving/com/file_time.h"

namespace qv {
namespace {

// FILETIME ticks (100 ns since 1601) of 1970-01-01 00:00:00 UTC.
constexpr uint64_t kUnixEpochTicks = 116444736000000000ull;

}  // namespace

int64_t LocalDateTimeToUnixMs(double local_date_time) {
  const uint64_t ticks = com::FileTimeTicks(com::DateTimeToUtcFileTime(local_date_time));
  return (static_cast<int64_t>(ticks) - static_cast<int64_t>(kUnixEpochTicks)) / 10000;
}

TBusItem ToBusItem(const TItemState& state) {
  return TBusItem{ToBusText(state.Name), ToBusText(state.Value),
                  LocalDateTimeToUnixMs(state.TimeStamp), static_cast<quint16>(state.Quality)};
}

void RegisterCacheBusTypes() {
  qDBusRegisterMetaType<TBusItem>();
  qDBusRegisterMetaType<TBusItemList>();
}

}  // namespace qv

QDBusArgument& operator<<(QDBusArgument& argument, const qv::TBusItem& item) {
  argument.beginStructure();
  argument << item.Name << item.Value << item.TimeMs << item.Quality;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, qv::TBusItem& item) {
  argument.beginStructure();
  argument >> item.Name >> item.Value >> item.TimeMs >> item.Quality;
  argument.endStructure();
  return argument;
}
