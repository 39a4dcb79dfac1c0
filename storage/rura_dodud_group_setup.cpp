#include "storage/rura_dodud_group_setup.h"

#include <charconv>

namespace qv {

namespace {

uint16_t OptionNumberOf(std::string_view key) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), value);
  // Example: "12" gives 12, while "12a", "" and "70000" all give 0.
  if (error != std::errc() || end != key.data() + key.size() || value > UINT16_MAX) return 0;
  return static_cast<uint16_t>(value);
}

}  // namespace

TRuraDodudGroupSetup DefaultRuraDodudGroupSetup(std::string_view key, TimeValue now) {
  TRuraDodudGroupSetup setup;
  setup.OptionNumber = OptionNumberOf(key);
  setup.OptionKey = std::string(key);
  setup.AuxTime = now;
  return setup;
}

}  // namespace qv
