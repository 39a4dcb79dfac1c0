/*
 * Serves the health snapshot over D-Bus: the adaptor forwards each Snapshot call here, which runs
 * the stored callback and converts its items and tick to bus types. The destructor unregisters the
 * path only when Publish succeeded.
 */
#include "app/health_object.h"

#include <QDBusMetaType>

#include "health_adaptor.h"
#include "platform/bus/bus_values.h"

namespace qv {

void RegisterBusTextMap() { qDBusRegisterMetaType<TBusTextMap>(); }

THealthObject::THealthObject(std::function<THealthSnapshot()> snapshot, QObject* parent)
    : QObject(parent), snapshot_(std::move(snapshot)) {
  RegisterBusTextMap();
  // The adaptor is made a child of this object, so Qt deletes it together with the object.
  new THealthAdaptor(this);
}

THealthObject::~THealthObject() {
  if (published_) connection_.unregisterObject(kHealthObjectPath);
}

bool THealthObject::Publish(QDBusConnection connection) {
  if (!connection.registerObject(kHealthObjectPath, this)) return false;
  connection_ = connection;
  published_ = true;
  return true;
}

TBusTextMap THealthObject::Snapshot(qlonglong& tick) {
  const THealthSnapshot snapshot = snapshot_();
  tick = snapshot.Tick;
  TBusTextMap items;
  for (const auto& [name, text] : snapshot.Items) items.insert(ToBusText(name), ToBusText(text));
  return items;
}

}  // namespace qv
