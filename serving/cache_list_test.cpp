#include "serving/cache_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "platform/env/posix_env.h"
#include "serving/ruradodud_database.h"

namespace qv {
namespace {

// The handle registry lives for the whole process, so this suite runs its
// checks in one test in a fixed order.
TEST(CacheList, OpcOperations) {
  auto cache = CreateSystemCache(nullptr, *PosixEnv());

  // Handles: stable, case-insensitive, never for missing items.
  EXPECT_EQ(OpcItemHandle("DATA.$STATUS"), 1u);
  EXPECT_EQ(OpcItemHandle("data.$status"), 1u);
  EXPECT_EQ(OpcItemHandle("DATA.NOPE"), 0u);
  EXPECT_FALSE(cache->ItemExists("NOPE"));
  EXPECT_EQ(OpcItemHandle("OTHER.$STATUS"), 0u);
  EXPECT_EQ(OpcItemHandle("DATA.$ERROR"), 2u);
  EXPECT_EQ(OpcItemIDOfHandle(1), "DATA.$STATUS");
  EXPECT_EQ(OpcItemIDOfHandle(0), "");
  EXPECT_EQ(OpcItemIDOfHandle(3), "");

  // An item name may itself hold dots: the split is at the first one.
  cache->AddItem("A.B");
  const uint32_t ab = OpcItemHandle("DATA.A.B");
  EXPECT_EQ(ab, 3u);
  EXPECT_EQ(OpcWriteItem(ab, "42"), 1);
  std::string value;
  EXPECT_TRUE(cache->GetItemValue("A.B", value));
  EXPECT_EQ(value, "42");
  double stamp = 0;
  EXPECT_EQ(OpcReadItem(ab, value, stamp), 1);
  EXPECT_EQ(value, "42");
  EXPECT_GT(stamp, 0.0);
  EXPECT_EQ(OpcReadItem(99, value, stamp), 0);
  EXPECT_EQ(value, "");

  // The entry a read remembered is dropped when the store removes an item
  // (as a purge does): the next read finds the item made anew, not the one
  // removed (kept alive here, so that a stale entry would read "42").
  std::unique_ptr<TDataItem> removed;
  {
    std::lock_guard<std::recursive_mutex> lock(cache->Lock());
    TDataItem* item = cache->Store().Lookup("A.B");
    ASSERT_NE(item, nullptr);
    removed = cache->Store().AtDelete(cache->Store().IndexOf(*item));
  }
  EXPECT_FALSE(cache->ItemExists("A.B"));
  cache->SetItemValue("A.B", "43");
  EXPECT_EQ(OpcReadItem(ab, value, stamp), 1);
  EXPECT_EQ(value, "43");

  // Browsing: every full ID, sorted; a read of a new name appears there.
  cache->GetItemValue("zeta", value);
  std::vector<std::string> ids = {"stale"};
  OpcBrowseItemIDs(ids);
  EXPECT_EQ(ids, (std::vector<std::string>{"DATA.$DBSTATUS", "DATA.$ERROR", "DATA.$STATUS",
                                           "DATA.A.B", "DATA.zeta"}));

  std::vector<std::string> names;
  EXPECT_EQ(OpcCacheNames(names), 1);
  EXPECT_EQ(names, std::vector<std::string>{"DATA"});
  EXPECT_EQ(OpcCacheExists("data"), 1);
  EXPECT_EQ(OpcCacheExists("x"), 0);
  EXPECT_EQ(OpcItemNames(names, "Data"), 1);
  EXPECT_EQ(names.size(), 5u);
  EXPECT_EQ(OpcItemNames(names, "none"), 0);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(OpcCanonicalType(), 12);

  // A destroyed cache leaves the list; its handles name the same IDs still.
  cache.reset();
  EXPECT_EQ(OpcCacheExists("DATA"), 0);
  EXPECT_EQ(OpcItemIDOfHandle(1), "DATA.$STATUS");
  EXPECT_EQ(OpcReadItem(1, value, stamp), 0);

  // A new cache of the same name: a handle reads its items, never an entry
  // of the cache that went.
  auto again = CreateSystemCache(nullptr, *PosixEnv());
  again->SetItemValue("A.B", "7");
  EXPECT_EQ(OpcReadItem(ab, value, stamp), 1);
  EXPECT_EQ(value, "7");
}

}  // namespace
}  // namespace qv
