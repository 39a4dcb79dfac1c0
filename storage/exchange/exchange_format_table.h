// The exchange formats by name: the table the export command and the docs
// go by. One row per format: its name on the command line ("csv"), its
// store type, and how to make its format object.
#ifndef QV_STORAGE_EXCHANGE_EXCHANGE_FORMAT_TABLE_H_
#define QV_STORAGE_EXCHANGE_EXCHANGE_FORMAT_TABLE_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "storage/exchange/exchange_format.h"

namespace qv {

struct TExchangeFormatRow {
  const char* Name;  // "csv", "zrxp", "shef", ...
  uint8_t StoreType;
  std::unique_ptr<TExchangeFormat> (*Make)();
};

// Every exchange format, in store type order.
std::span<const TExchangeFormatRow> ExchangeFormatRows();

// The row named `name` (ASCII case ignored); null when there is none.
const TExchangeFormatRow* FindExchangeFormat(std::string_view name);

}  // namespace qv

#endif  // QV_STORAGE_EXCHANGE_EXCHANGE_FORMAT_TABLE_H_
