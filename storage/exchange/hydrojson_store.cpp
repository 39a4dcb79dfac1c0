/*
 * Supplies the HydroJSON format's record text and its file set, and registers the store.
 * RecordText writes one entry of a values array as if it were the first, without a leading comma.
 */
#include "storage/exchange/hydrojson_store.h"

#include "storage/exchange/exchange_series_of.h"
#include "storage/exchange/hydrojson_file_set.h"
#include "storage/exchange/hydrojson_writer.h"
#include "storage/store_types.h"

namespace qv {

bool THydroJsonFormat::RecordText(const TExchangeRecord& record, std::string& text, std::string&) {
  text.clear();
  AppendHydroJsonPoint(text, PointOf(record), true);
  return true;
}

std::unique_ptr<TExchangeFiles> THydroJsonFormat::MakeFiles(size_t max_open) const {
  return std::make_unique<THydroJsonFileSet>(max_open);
}

void RegisterHydroJsonStore() { RegisterStoreClassOf<THydroJsonStore>(kStoreHydroJson); }

}  // namespace qv
