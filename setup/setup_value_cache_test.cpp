/*
 * Tests TSetupValueCache against a hand-driven clock. The fixture's now_ is advanced by the tests,
 * and the cache reads it through a lambda, with a maximum age of 60 s. The tests cover expiry,
 * FindLast beyond the age, renewal by storing again, Clear, and the zero age that turns caching
 * off.
 */
#include "setup/setup_value_cache.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::chrono_literals;

class SetupValueCacheTest : public ::testing::Test {
 protected:
  TSetupValueCache::Clock::time_point now_{};
  // now_ is declared first, so it is initialised before the cache can call the lambda that reads
  // it.
  TSetupValueCache cache_{60s, [this] { return now_; }};
};

TEST_F(SetupValueCacheTest, GivesStoredAnswerUntilItsAgeIsReached) {
  std::string answer;
  EXPECT_FALSE(cache_.Find("Sensor:S:W,Enable", answer));
  cache_.Store("Sensor:S:W,Enable", "TRUE");
  now_ += 59s;
  ASSERT_TRUE(cache_.Find("Sensor:S:W,Enable", answer));
  EXPECT_EQ(answer, "TRUE");
  // Together the two steps reach exactly 60 s, and an age equal to the maximum already counts as
  // expired.
  now_ += 1s;
  EXPECT_FALSE(cache_.Find("Sensor:S:W,Enable", answer));
}

TEST_F(SetupValueCacheTest, LastAnswerIsKeptBeyondItsAge) {
  std::string answer;
  EXPECT_FALSE(cache_.FindLast("k", answer));
  cache_.Store("k", "TRUE");
  now_ += 3600s;
  EXPECT_FALSE(cache_.Find("k", answer));
  ASSERT_TRUE(cache_.FindLast("k", answer));
  EXPECT_EQ(answer, "TRUE");
  cache_.Clear();
  EXPECT_FALSE(cache_.FindLast("k", answer));
}

// The second Store at 50 s re-stamps the entry, so at 100 s the answer "2" is only 50 s old and
// still found.
TEST_F(SetupValueCacheTest, StoringAgainRenewsTheAnswerAndItsAge) {
  cache_.Store("k", "1");
  now_ += 50s;
  cache_.Store("k", "2");
  now_ += 50s;
  std::string answer;
  ASSERT_TRUE(cache_.Find("k", answer));
  EXPECT_EQ(answer, "2");
}

TEST_F(SetupValueCacheTest, ClearForgetsEverything) {
  cache_.Store("a", "1");
  cache_.Store("b", "ERROR");
  EXPECT_EQ(cache_.Size(), 2u);
  cache_.Clear();
  std::string answer;
  EXPECT_FALSE(cache_.Find("a", answer));
  EXPECT_EQ(cache_.Size(), 0u);
}

TEST_F(SetupValueCacheTest, ZeroAgeTurnsCachingOff) {
  cache_.Store("a", "1");
  // SetMaxAge(0ms) empties the map at once, and the later Store is ignored, so Size stays 0.
  cache_.SetMaxAge(0ms);
  std::string answer;
  EXPECT_FALSE(cache_.Find("a", answer));
  cache_.Store("a", "1");
  EXPECT_EQ(cache_.Size(), 0u);
}

}  // namespace
}  // namespace qv
