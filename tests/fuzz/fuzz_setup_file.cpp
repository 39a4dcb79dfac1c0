// Fuzzes the setup file: any text may not crash or hang the reader of the
// qvsetup stand-in nor qvdb's reader of its stations and sensors. A text
// that is refused leaves the setup as it was and names its line; a text
// that is read answers every record and gives back the values it sets.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/text_helpers.h"
#include "tools/setup_file.h"
#include "tools/setup_sites.h"

namespace {

constexpr std::string_view kOrigin = "fuzz.ini";

bool StartsWith(const std::string& text, std::string_view head) {
  return text.compare(0, head.size(), head) == 0;
}

void CheckSetupFile(std::string_view text) {
  qv::TSetupFile setup;
  setup.SetValue("Fuzz:Marker,Kept", "yes");
  std::string error;
  if (!setup.Parse(text, kOrigin, error)) {
    if (!StartsWith(error, kOrigin)) __builtin_trap();
    if (setup.Value("FUZZ:MARKER,KEPT") != "yes") __builtin_trap();
    return;
  }
  for (int m = 0; m <= static_cast<int>(qv::TSetupMethod::kZLinkSetup); ++m) {
    (void)setup.Record(static_cast<qv::TSetupMethod>(m), "SQL1");
  }
  setup.SetValue("Fuzz:Key,Name", "value");
  if (setup.Value("fuzz:key,name") != "value") __builtin_trap();
}

void CheckSetupSites(std::string_view text) {
  qv::TSetupSites sites;
  std::string error;
  if (!qv::ReadSetupSites(text, kOrigin, sites, error)) {
    if (!StartsWith(error, kOrigin)) __builtin_trap();
    return;
  }
  // Every sensor's station is listed, and names are upper case.
  for (const qv::TSetupSensor& sensor : sites.Sensors) {
    if (sensor.Station != qv::UpperCase(sensor.Station)) __builtin_trap();
    if (sensor.Sensor != qv::UpperCase(sensor.Sensor)) __builtin_trap();
    bool listed = false;
    for (const qv::TSetupSite& site : sites.Stations) listed |= site.Station == sensor.Station;
    if (!listed) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckSetupFile(text);
  CheckSetupSites(text);
  return 0;
}
