#include "storage/builtin_stores.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "storage/files/log_server.h"
#include "storage/store_types.h"

namespace qv {
namespace {

// No store class is wired into the table by hand: each store type gets its
// class from the one registration call.
TEST(BuiltinStores, EveryStoreTypeRegistersInOneCall) {
  const uint8_t types[] = {kStoreVardex, kStoreOracle,    kStoreLogger, kStoreAccess, kStoreExcel,
                           kStoreXml,    kStoreSqlServer, kStoreHdb,    kStoreInSql};
  for (const uint8_t type : types) EXPECT_FALSE(HasStoreClass(type)) << int{type};
  RegisterBuiltinStores();
  for (const uint8_t type : types) EXPECT_TRUE(HasStoreClass(type)) << int{type};
  TRuraDodudGroupSetup setup;
  setup.StoreType = kStoreLogger;
  EXPECT_NE(dynamic_cast<TLOGServer*>(CreateStore(setup, nullptr).get()), nullptr);
}

}  // namespace
}  // namespace qv
