/*
 * Maps command-line format names to store types and to factories for their format objects. A
 * lookup walks the fixed table in order and compares names without regard to ASCII case.
 */
#include "storage/exchange/exchange_format_table.h"

#include <cctype>

#include "storage/exchange/csv_store.h"
#include "storage/exchange/hydrojson_store.h"
#include "storage/exchange/shef_store.h"
#include "storage/exchange/waterml2_store.h"
#include "storage/exchange/zrxp_store.h"
#include "storage/rura_dodud_group_setup.h"

namespace qv {

namespace {

template <typename Format>
std::unique_ptr<TExchangeFormat> MakeFormat() {
  return std::make_unique<Format>();
}

constexpr TExchangeFormatRow kFormats[] = {
    {"csv", kStoreCsv, &MakeFormat<TCsvFormat>},
    {"zrxp", kStoreZrxp, &MakeFormat<TZrxpFormat>},
    {"shef", kStoreShef, &MakeFormat<TShefFormat>},
    {"waterml2", kStoreWaterMl2, &MakeFormat<TWaterMl2Format>},
    {"hydrojson", kStoreHydroJson, &MakeFormat<THydroJsonFormat>},
};

// The cast to unsigned char keeps std::tolower defined for bytes above 127. "CSV" matches "csv",
// but "csv " does not, because the sizes differ.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::span<const TExchangeFormatRow> ExchangeFormatRows() { return kFormats; }

const TExchangeFormatRow* FindExchangeFormat(std::string_view name) {
  for (const TExchangeFormatRow& row : kFormats) {
    if (SameName(row.Name, name)) return &row;
  }
  return nullptr;
}

}  // namespace qv
