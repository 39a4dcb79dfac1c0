#include "storage/builtin_stores.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "storage/files/log_server.h"
#include "storage/store_types.h"

namespace qv {
namespace {

// No store class is wired into the table by hand: every type of the
// family's table gets its class from the one registration call.
TEST(BuiltinStores, EveryStoreTypeRegistersInOneCall) {
  ASSERT_EQ(StoreTypeRows().size(), 9u + 5u);  // the family's and the exchange formats
  for (const TStoreTypeRow& row : StoreTypeRows())
    EXPECT_FALSE(HasStoreClass(row.Type)) << row.Name;
  RegisterBuiltinStores();
  for (const TStoreTypeRow& row : StoreTypeRows()) EXPECT_TRUE(HasStoreClass(row.Type)) << row.Name;
  TRuraDodudGroupSetup setup;
  setup.StoreType = kStoreLogger;
  EXPECT_NE(dynamic_cast<TLOGServer*>(CreateStore(setup, nullptr).get()), nullptr);
}

}  // namespace
}  // namespace qv
