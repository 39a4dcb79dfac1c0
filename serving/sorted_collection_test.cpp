/*
 * Tests TSortedCollection through Strings, whose string keys compare bytewise and whose starting
 * capacity and growth are both 2. The tests cover ordered insertion, refused and placed
 * duplicates, positional error codes and capacity clamping.
 */
#include "serving/sorted_collection.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

struct Entry {
  std::string key;
};

class Strings : public TSortedCollection<Entry> {
 public:
  Strings() : TSortedCollection<Entry>(2, 2) {}
  int Compare(std::string_view a, std::string_view b) override { return a.compare(b); }
  std::string_view KeyOf(const Entry& e) override { return e.key; }
  std::string Keys() {
    std::string all;
    for (int32_t i = 0; i < Count(); ++i) all += At(i)->key + " ";
    return all;
  }
};

TEST(SortedCollection, InsertKeepsOrderAndRefusesDuplicates) {
  Strings s;
  for (const char* k : {"m", "c", "x", "a", "m"}) s.Insert(std::make_unique<Entry>(Entry{k}));
  EXPECT_EQ(s.Keys(), "a c m x ");
  // Inserting "x" finds Count 2 equal to the limit 2 and grows it to 4. "a" then fits, and the
  // second "m" is freed without growth.
  EXPECT_EQ(s.Limit(), 4);  // grown by the delta of 2 from 2
  int32_t index = -1;
  EXPECT_FALSE(s.Search("b", index));
  // "b" falls between "a" and "c", so the insert place is 1.
  EXPECT_EQ(index, 1);
  EXPECT_TRUE(s.Search("x", index));
  EXPECT_EQ(index, 3);
}

TEST(SortedCollection, DuplicatesAllowedGoBeforeEqualKeys) {
  Strings s;
  s.Duplicates = true;
  for (const char* k : {"b", "a", "b"}) s.Insert(std::make_unique<Entry>(Entry{k}));
  // With Duplicates on, a match keeps the search narrowing left, so the second "b" lands at index
  // 1, ahead of the first.
  EXPECT_EQ(s.Keys(), "a b b ");
}

TEST(SortedCollection, PositionalErrorsRaiseCodes) {
  Strings s;
  s.Insert(std::make_unique<Entry>(Entry{"a"}));
  try {
    s.At(1);
    FAIL() << "no error raised";
  } catch (const TCollectionError& e) {
    EXPECT_EQ(e.code(), -1);
    // info carries the rejected index.
    EXPECT_EQ(e.info(), 1);
  }
  EXPECT_THROW(s.AtDelete(-1), TCollectionError);
  EXPECT_EQ(s.AtDelete(0)->key, "a");
  EXPECT_EQ(s.Count(), 0);
}

TEST(SortedCollection, SetLimitClamps) {
  Strings s;
  for (const char* k : {"a", "b", "c"}) s.Insert(std::make_unique<Entry>(Entry{k}));
  s.SetLimit(1);
  // Three entries hold the limit at the count, 3, although 1 was asked for.
  EXPECT_EQ(s.Limit(), 3);
  s.SetLimit(0x7FFFFFFF);
  EXPECT_EQ(s.Limit(), Strings::kMaxCapacity);
}

}  // namespace
}  // namespace qv
