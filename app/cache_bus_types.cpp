/*
 * Converts cache item states and history rows to the D-Bus structures declared in the header, and
 * converts time stamps between local date-time values and milliseconds since 1970 UTC. Outgoing
 * times go through a FILETIME tick count, and incoming ones go through localtime_r and
 * EncodeDateTime. The streaming operators write each structure's fields in the order of its
 * signature, so the read side must keep the same order. RegisterCacheBusTypes must run before
 * QtDBus marshals any of these types.
 */
#include "app/cache_bus_types.h"

#include <QDBusMetaType>
#include <ctime>

#include "platform/bus/bus_values.h"
#include "serving/com/file_time.h"
#include "storage/db/db_date_time.h"

namespace qv {
namespace {

// FILETIME ticks (100 ns since 1601) of 1970-01-01 00:00:00 UTC.
constexpr uint64_t kUnixEpochTicks = 116444736000000000ull;

}  // namespace

int64_t LocalDateTimeToUnixMs(double local_date_time) {
  const uint64_t ticks = com::FileTimeTicks(com::DateTimeToUtcFileTime(local_date_time));
  // FILETIME ticks are 100 ns, so subtracting the 1970 epoch and dividing by 10000 gives
  // milliseconds. Integer division truncates toward zero, so a time before 1970 rounds toward it:
  // -15000 ticks gives -1 ms.
  return (static_cast<int64_t>(ticks) - static_cast<int64_t>(kUnixEpochTicks)) / 10000;
}

double UnixMsToLocalDateTime(int64_t unix_ms) {
  int64_t seconds = unix_ms / 1000;
  int64_t ms = unix_ms % 1000;
  // The C++ remainder keeps the dividend's sign, so a negative time borrows from the previous
  // second: -1500 ms gives seconds -1 and ms -500, which become seconds -2 and ms 500.
  if (ms < 0) {
    ms += 1000;
    --seconds;
  }
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  // tm counts years from 1900 and months from 0, hence the added 1900 and 1.
  TDateTimeParts parts{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,       local.tm_hour,
                       local.tm_min,         local.tm_sec,     static_cast<int>(ms)};
  double date_time = 0;
  EncodeDateTime(parts, date_time);
  return date_time;
}

TBusItem ToBusItem(const TItemState& state) {
  return TBusItem{ToBusText(state.Name), ToBusText(state.Value),
                  LocalDateTimeToUnixMs(state.TimeStamp), static_cast<quint16>(state.Quality)};
}

void RegisterCacheBusTypes() {
  qDBusRegisterMetaType<TBusItem>();
  qDBusRegisterMetaType<TBusItemList>();
  qDBusRegisterMetaType<TBusHistoryRow>();
  qDBusRegisterMetaType<TBusHistoryRows>();
}

}  // namespace qv

QDBusArgument& operator<<(QDBusArgument& argument, const qv::TBusItem& item) {
  argument.beginStructure();
  // The field order must match the (ssxq) signature and the order operator>> reads back.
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

QDBusArgument& operator<<(QDBusArgument& argument, const qv::TBusHistoryRow& row) {
  argument.beginStructure();
  // The (xss) order is time, value, source, the same as the read below.
  argument << row.TimeMs << row.Value << row.Source;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, qv::TBusHistoryRow& row) {
  argument.beginStructure();
  argument >> row.TimeMs >> row.Value >> row.Source;
  argument.endStructure();
  return argument;
}
