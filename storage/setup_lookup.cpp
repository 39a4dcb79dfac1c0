/*
 * Joins the non-empty parts of a setup key; for example "Sensor", "", "WL", "IsText" gives
 * "Sensor:WL,IsText".
 */
#include "storage/setup_lookup.h"

namespace qv {

std::string SetupKey(std::string_view section, std::string_view station, std::string_view sensor,
                     std::string_view name) {
  std::string key(section);
  if (!station.empty()) key.append(":").append(station);
  if (!sensor.empty()) key.append(":").append(sensor);
  if (!name.empty()) {
    if (!key.empty()) key += ',';
    key.append(name);
  }
  return key;
}

}  // namespace qv
