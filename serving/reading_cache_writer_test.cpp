/*
 * Tests ReadingQuality against a case table and checks that TReadingCacheWriter sets an item's
 * value, time tag and quality and signals each reading. Also checks that a null cache writes
 * nothing, that lookups don't create items, and that concurrent writers' listener order ends on
 * the stored value. Each test builds its own system cache with a POSIX environment.
 */
#include "serving/reading_cache_writer.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/env/posix_env.h"
#include "serving/ruradodud_database.h"
#include "text/time_value.h"

namespace qv {
namespace {

// Every reading is the item STN1.WL with the same time tag; only the value, the text flag and the
// outcome vary.
THandledReading Reading(std::string value, bool is_text, TStoreOutcome outcome) {
  return THandledReading{"STN1",  "WL",   std::move(value), EncodeTimeValue(2003, 1, 2, 4, 5, 6),
                         is_text, outcome};
}

TEST(ReadingCacheWriter, QualityFollowsTheOutcomeAndTheText) {
  struct Case {
    const char* value;
    bool is_text;
    TStoreOutcome outcome;
    TItemQuality quality;
  };
  // Bad applies only to non-text values that don't parse to a finite number. So "open" marked
  // non-text is bad, while the same "open" marked text follows its outcome.
  const Case cases[] = {
      {"12.5", false, TStoreOutcome::kStored, TItemQuality::kGood},
      {"-3e2", false, TStoreOutcome::kStored, TItemQuality::kGood},
      {"open", true, TStoreOutcome::kStored, TItemQuality::kGood},
      {"12.5", false, TStoreOutcome::kFailed, TItemQuality::kUncertain},
      {"12.5", false, TStoreOutcome::kDeclined, TItemQuality::kUncertain},
      {"open", true, TStoreOutcome::kDeclined, TItemQuality::kUncertain},
      {"open", false, TStoreOutcome::kFailed, TItemQuality::kBad},
      {"", false, TStoreOutcome::kFailed, TItemQuality::kBad},
      {"inf", false, TStoreOutcome::kFailed, TItemQuality::kBad},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadingQuality(Reading(c.value, c.is_text, c.outcome)), c.quality) << c.value;
  }
}

TEST(ReadingCacheWriter, ItemTakesValueTimeTagAndQualityAndIsSignalled) {
  auto cache = CreateSystemCache(nullptr, *PosixEnv());
  std::vector<TItemState> signalled;
  cache->SetChangeListener([&signalled](const TItemState& state) { signalled.push_back(state); });
  TReadingCacheWriter writer(cache.get());
  // Both readings hit one item: the second overwrites the first, so the state shows "x" and kBad
  // while the listener saw both.
  writer.ReadingsHandled({Reading("12.5", false, TStoreOutcome::kStored),
                          Reading("x", false, TStoreOutcome::kFailed)});
  TItemState state;
  // The lowercase lookup succeeds while Name keeps "STN1.WL", so lookup ignores case and names
  // keep the case received.
  ASSERT_TRUE(cache->GetItemState("stn1.wl", state));
  EXPECT_EQ(state.Name, "STN1.WL");
  EXPECT_EQ(state.Value, "x");
  EXPECT_EQ(state.Quality, TItemQuality::kBad);
  EXPECT_EQ(DateTimeToTimeValue(state.TimeStamp), EncodeTimeValue(2003, 1, 2, 4, 5, 6));
  ASSERT_EQ(signalled.size(), 2u);
  EXPECT_EQ(signalled[0].Value, "12.5");
  EXPECT_EQ(signalled[0].Quality, TItemQuality::kGood);
  EXPECT_EQ(signalled[1].Value, "x");
  // A writer's assignment makes the item good again, stamped now.
  ASSERT_TRUE(cache->SetItemValue("STN1.WL", "7"));
  ASSERT_TRUE(cache->GetItemState("STN1.WL", state));
  EXPECT_EQ(state.Quality, TItemQuality::kGood);
  // A stamp later than 2003-01-03 shows the assignment used the current time, not the reading's
  // 2003-01-02 tag.
  EXPECT_GT(state.TimeStamp, TimeValueToDateTime(EncodeTimeValue(2003, 1, 3, 0, 0, 0)));
  // With no cache, ReadingsHandled returns at once, so the item keeps "7".
  writer.SetCache(nullptr);
  writer.ReadingsHandled({Reading("1", false, TStoreOutcome::kStored)});
  ASSERT_TRUE(cache->GetItemState("STN1.WL", state));
  EXPECT_EQ(state.Value, "7");
}

TEST(ReadingCacheWriter, ItemStatesReadTheWholeCacheWithoutCreating) {
  auto cache = CreateSystemCache(nullptr, *PosixEnv());
  TItemState state;
  // An unknown name returns false from both lookups and leaves no item behind.
  EXPECT_FALSE(cache->GetItemState("NEW", state));
  EXPECT_FALSE(cache->ItemExists("NEW"));
  ASSERT_TRUE(cache->SetItemValue("$STATUS", "up"));
  const auto states = cache->ItemStates();
  // Setting only $STATUS yields three states: two items are already in the system cache, and
  // $STATUS is listed third.
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[2].Name, "$STATUS");
  EXPECT_EQ(states[2].Value, "up");
  EXPECT_EQ(states[0].Quality, TItemQuality::kGood);
}

// The listener runs under the cache's lock: the last change it sees of an
// item is the item's value, whichever thread wrote last.
TEST(ReadingCacheWriter, ListenerSeesEachItemsLastValueLast) {
  auto cache = CreateSystemCache(nullptr, *PosixEnv());
  std::vector<TItemState> seen;
  cache->SetChangeListener([&seen](const TItemState& state) { seen.push_back(state); });
  auto writer = [&cache](const char* prefix) {
    for (int i = 0; i < 2000; ++i) {
      const std::string value = prefix + std::to_string(i);
      // ItemChanged is signalled only after a successful set.
      if (cache->SetItemValue("SHARED", value)) cache->ItemChanged("SHARED");
    }
  };
  std::thread a(writer, "a");
  std::thread b(writer, "b");
  a.join();
  b.join();
  std::string value;
  ASSERT_TRUE(cache->GetItemValue("SHARED", value));
  // Two threads × 2000 signalled sets gives 4000 listener calls, none lost while appending to
  // `seen`.
  ASSERT_EQ(seen.size(), 4000u);
  EXPECT_EQ(seen.back().Value, value);
}

}  // namespace
}  // namespace qv
