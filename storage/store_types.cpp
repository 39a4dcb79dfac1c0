#include "storage/store_types.h"

#include <array>
#include <mutex>

#include "storage/files/log_server.h"

namespace qv {

namespace {

struct StoreClassTable {
  std::mutex mutex;  // guards factories
  std::array<TStoreFactory, 256> factories;

  StoreClassTable() {
    factories[kStoreLogger] = [](const TRuraDodudGroupSetup& setup,
                                 const TStorageContextPtr& context) {
      return std::make_unique<TLOGServer>(setup, context);
    };
  }
};

StoreClassTable& Table() {
  static StoreClassTable table;
  return table;
}

}  // namespace

void RegisterStoreClass(uint8_t store_type, TStoreFactory factory) {
  StoreClassTable& table = Table();
  std::lock_guard<std::mutex> guard(table.mutex);
  table.factories[store_type] = std::move(factory);
}

bool HasStoreClass(uint8_t store_type) {
  StoreClassTable& table = Table();
  std::lock_guard<std::mutex> guard(table.mutex);
  return static_cast<bool>(table.factories[store_type]);
}

std::unique_ptr<TGenServer> CreateStore(const TRuraDodudGroupSetup& setup,
                                        const TStorageContextPtr& context) {
  TStoreFactory factory;
  {
    StoreClassTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    factory = table.factories[setup.StoreType];
  }
  if (factory) return factory(setup, context);
  return std::make_unique<TGenServer>(setup, context);
}

std::string StoreTypeLabel(const TRuraDodudGroupSetup& setup) {
  switch (setup.StoreType) {
    case kStoreVardex:
      return "VARDEX2 - " + setup.FileStoreName;
    case kStoreOracle:
    case kStoreAccess:
    case kStoreSqlServer:
    case kStoreHdb:
    case kStoreInSql:
      return "ODBC - " + setup.DatabaseName;
    case kStoreLogger:
      return "LOGGER - " + setup.LogFolder;
    case kStoreExcel:
      return "EXCEL - " + setup.LogFolder;
    case kStoreXml:
      return "XML - " + setup.LogFolder;
    default:
      return "";
  }
}

}  // namespace qv
