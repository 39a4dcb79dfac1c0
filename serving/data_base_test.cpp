/*
 * Tests the realtime cache through its public calls and, under its lock, through the store. It
 * covers case-insensitive names, creation on lookup, the Changed and time stamp rules, and DDE
 * pushes on and off the main thread. It also covers subscriber broadcasts, purging with its
 * 128-item margin, the once-only full report and concurrent use. RecordingDde stands in for the
 * DDE component and records each push.
 */
#include "serving/data_base.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "env/testing/faulty_env.h"
#include "platform/env/posix_env.h"
#include "serving/pending_dde_updates.h"
#include "serving/ruradodud_database.h"
#include "text/time_value.h"

namespace qv {
namespace {

// A DDE component that records what the cache pushes to it.
class RecordingDde : public IDdeComponent {
 public:
  std::string FirstServiceName() const override { return "QVRuraDodud"; }
  std::string GetServiceName(int index) const override { return index == 0 ? "QVRuraDodud" : ""; }
  void AddTopic(const std::string&, const std::string&) override {}
  void AddFormat(const std::string&, const std::string&, int) override {}
  // The main thread is the one that constructed the recorder, here the test's own thread.
  bool OnMainThread() const override { return std::this_thread::get_id() == main_thread; }
  void UpdateItem(const std::string& service, const std::string& topic, const std::string& item,
                  const std::string& value) override {
    // Each push is kept as service, topic, item and value joined by "|", for comparison with a
    // single string.
    updates.push_back(service + "|" + topic + "|" + item + "|" + value);
  }
  void PostPendingUpdates() override { ++posts; }

  std::thread::id main_thread = std::this_thread::get_id();
  std::vector<std::string> updates;
  int posts = 0;
};

TEST(RealtimeCache, SystemCacheStartsWithThreeItems) {
  auto cache = CreateSystemCache(nullptr, *PosixEnv());
  EXPECT_EQ(cache->GetCacheName(), "DATA");
  // The system cache's names come back sorted ignoring case.
  EXPECT_EQ(cache->ItemNames(), (std::vector<std::string>{"$DBSTATUS", "$ERROR", "$STATUS"}));
}

TEST(RealtimeCache, NamesIgnoreAsciiCase) {
  auto cache = CreateSystemCache(nullptr, *PosixEnv());
  ASSERT_TRUE(cache->SetItemValue("$STATUS", "running"));
  std::string value;
  EXPECT_TRUE(cache->GetItemValue("$status", value));
  EXPECT_EQ(value, "running");
  // A differently cased existing name counts as added but adds no item.
  EXPECT_TRUE(cache->AddItem("$Status"));
  EXPECT_EQ(cache->ItemNames().size(), 3u);
}

TEST(RealtimeCache, AutoCreationOnLookup) {
  auto cache = CreateSystemCache(nullptr, *PosixEnv());
  std::string value = "x";
  // The system cache creates unknown items on lookup, with an empty default value.
  EXPECT_TRUE(cache->GetItemValue("NEW.ITEM", value));
  EXPECT_EQ(value, "");
  EXPECT_TRUE(cache->ItemExists("new.item"));

  TQVDataBase plain(16, nullptr, 16, *PosixEnv());
  EXPECT_FALSE(plain.GetItemValue("X", value));
  EXPECT_FALSE(plain.SetItemValue("X", "1"));
  EXPECT_FALSE(plain.ItemExists("X"));
  plain.SetAutoCreate(true, "dflt");
  // Once AutoCreate is on, the read creates X with the given default.
  EXPECT_TRUE(plain.GetItemValue("X", value));
  EXPECT_EQ(value, "dflt");
}

TEST(RealtimeCache, ChangedAndTimeStampRules) {
  TFaultyEnv clock(PosixEnv());
  clock.Clock = EncodeTimeValue(2003, 1, 2, 3, 4, 5);
  TQVDataBase cache(16, nullptr, 16, clock);
  cache.AddItem("A");
  TQVDataBaseImpl& store = cache.Store();
  TDataItem* item = store.Lookup("A");
  ASSERT_NE(item, nullptr);
  EXPECT_FALSE(item->Changed());
  cache.SetItemValue("A", "");  // the same (empty) value
  EXPECT_FALSE(item->Changed());
  const double first = item->TimeStamp();
  clock.Clock += 60;
  cache.SetItemValue("A", "");
  EXPECT_FALSE(item->Changed());
  // The stamp moves on with the clock even when the value stays the same.
  EXPECT_GT(item->TimeStamp(), first);
  cache.SetItemValue("A", "v");
  EXPECT_TRUE(item->Changed());
  cache.SetItemValue("A", "");
  EXPECT_TRUE(item->Changed());  // never returns to false
  std::string value;
  double stamp = 0;
  EXPECT_TRUE(cache.GetItemValueAndTime("a", value, stamp));
  // NowDateTime works to the second, so the stamp converts back exactly to the clock's value.
  EXPECT_EQ(DateTimeToTimeValue(stamp), clock.Clock);
}

TEST(RealtimeCache, ItemChangedPushesToDdeOnlyWithLinks) {
  RecordingDde dde;
  auto cache = CreateSystemCache(&dde, *PosixEnv());
  cache->SetItemValue("$STATUS", "one");
  EXPECT_TRUE(cache->ItemChanged("$STATUS"));
  EXPECT_TRUE(dde.updates.empty());
  EXPECT_FALSE(cache->ItemChanged("NOSUCH"));

  {
    std::lock_guard<std::recursive_mutex> lock(cache->Lock());
    // LinkCount is store state, so it is set under the cache's lock; with one link, ItemChanged
    // pushes directly because this is the recorder's main thread.
    cache->Store().Lookup("$STATUS")->LinkCount = 1;
  }
  EXPECT_TRUE(cache->ItemChanged("$STATUS"));
  EXPECT_EQ(dde.updates, (std::vector<std::string>{"QVRuraDodud|DATA|$STATUS|one"}));

  // Off the main thread the change is queued for the main thread instead.
  PendingDDEUpdates().TakeAll();
  std::thread worker([&] {
    cache->SetItemValue("$STATUS", "two");
    cache->ItemChanged("$STATUS");
  });
  worker.join();
  EXPECT_EQ(dde.updates.size(), 1u);
  // The worker made no direct push: the update went to the queue and one post was made.
  EXPECT_EQ(dde.posts, 1);
  const std::vector<TDDEItem> pending = PendingDDEUpdates().TakeAll();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].Item, "$STATUS");
  EXPECT_EQ(pending[0].Value, "two");
  EXPECT_EQ(pending[0].Topic, "DATA");
}

TEST(RealtimeCache, BroadcastOnlyForSubscribedItems) {
  auto cache = CreateSystemCache(nullptr, *PosixEnv());
  std::vector<std::string> calls;
  cache->SetItemValue("$ERROR", "Error 624: x");
  EXPECT_TRUE(cache->ItemChanged("$ERROR"));  // no subscribers: nothing to send

  {
    std::lock_guard<std::recursive_mutex> lock(cache->Lock());
    cache->Store().Lookup("$ERROR")->Subscribers.push_back("client");
  }
  // With a subscriber but no broadcast function set, ItemChanged reports false.
  EXPECT_FALSE(cache->ItemChanged("$ERROR"));  // subscribers but no automation object
  cache->SetBroadcast([&](const std::string& app, const std::string& item, const std::string& d) {
    calls.push_back(app + "|" + item + "|" + d);
    return true;
  });
  EXPECT_TRUE(cache->ItemChanged("$ERROR"));
  // The broadcast receives an application identifier, the item name and its value.
  EXPECT_EQ(
      calls,
      (std::vector<std::string>{"{661CE1D3-AE03-4908-953E-882972DADD6D}|$ERROR|Error 624: x"}));
}

TEST(RealtimeCache, PurgeRemovesUnchangedItemsToMakeRoom) {
  TQVDataBase cache(16, nullptr, 16, *PosixEnv());
  cache.SetAutoCreate(true, "");
  TQVDataBaseImpl& store = cache.Store();
  for (int i = 0; i < 200; ++i) cache.AddItem("I" + std::to_string(i));
  cache.SetItemValue("I7", "kept");  // changed items are never purged
  store.MaxCount = 200;
  std::string value;
  EXPECT_TRUE(cache.GetItemValue("NEW", value));
  // 200 items reach MaxCount 200, so looking up NEW purges until count + 128 < 200, leaving 71 (I7
  // among them); NEW then makes 72.
  EXPECT_EQ(store.Count(), 200 - 128 - 1 + 1);  // purged below the margin, then NEW
  EXPECT_TRUE(cache.ItemExists("I7"));
  EXPECT_TRUE(cache.ItemExists("NEW"));
}

TEST(RealtimeCache, FullOfChangedItemsAsksAndIgnoreLetsItGrow) {
  TQVDataBase cache(16, nullptr, 16, *PosixEnv());
  cache.SetAutoCreate(true, "");
  TQVDataBaseImpl& store = cache.Store();
  for (int i = 0; i < 10; ++i) cache.SetItemValue("C" + std::to_string(i), "v");
  store.MaxCount = 10;
  int asked = 0, closes = 0;
  store.AskFull = [&] { return ++asked == 1 ? TPurgeChoice::kAbort : TPurgeChoice::kIgnore; };
  store.RequestClose = [&] { ++closes; };
  // All ten items are changed, so each round fails. The first answer, Abort, requests a close and
  // a second round; the second answer, Ignore, lets ONE.MORE be added as item eleven.
  EXPECT_TRUE(cache.SetItemValue("ONE.MORE", "x"));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(store.Count(), 11);
}

// A full store is reported as an error line once, not ignored without a word
// and not repeated at every further lookup.
TEST(RealtimeCache, FullStoreIsReportedOnce) {
  TQVDataBase cache(16, nullptr, 16, *PosixEnv());
  cache.SetAutoCreate(true, "");
  TQVDataBaseImpl& store = cache.Store();
  for (int i = 0; i < 10; ++i) cache.SetItemValue("C" + std::to_string(i), "v");
  store.MaxCount = 10;
  std::vector<std::string> reports;
  store.ReportFull = [&](const std::string& text) { reports.push_back(text); };
  std::string value;
  // MORE0 fails to purge and is reported. Each later newcomer's purge removes the previous,
  // unchanged newcomer, while the still-set flag suppresses a second report.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(cache.GetItemValue("MORE" + std::to_string(i), value));
  EXPECT_EQ(reports, std::vector<std::string>{"Application running out of database memory."});
  EXPECT_EQ(store.Count(), 11);  // the unchanged newcomers make room for each other
}

// The purge draws over the whole store: past 65,536 items the unchanged
// ones at the end are found too.
TEST(RealtimeCache, PurgeReachesItemsPastTheFirst65536) {
  TQVDataBase cache(70000, nullptr, 256, *PosixEnv());
  cache.SetAutoCreate(true, "");
  TQVDataBaseImpl& store = cache.Store();
  char name[16];
  for (int i = 0; i < 70000; ++i) {
    // Zero-padding keeps the sorted order equal to i, so the unchanged items sit at indices 65536
    // and above.
    std::snprintf(name, sizeof name, "I%06d", i);
    if (i < 65536) {
      cache.SetItemValue(name, "v");  // changed: never purged
    } else {
      cache.AddItem(name);
    }
  }
  store.MaxCount = 70000;
  int reports = 0;
  store.ReportFull = [&](const std::string&) { ++reports; };
  std::string value;
  EXPECT_TRUE(cache.GetItemValue("NEW", value));
  EXPECT_EQ(reports, 0);
  // The purge removes 129 of the 4,464 unchanged items at the end to get under 70000 - 128;
  // I065535 is changed and stays.
  EXPECT_EQ(store.Count(), 70000 - 128 - 1 + 1);
  EXPECT_TRUE(cache.ItemExists("I065535"));
}

TEST(RealtimeCache, ConcurrentWritersAndReaders) {
  auto cache = CreateSystemCache(nullptr, *PosixEnv());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        // Each thread writes its own 50 names, ten values each, so the last write to T3.49 is i =
        // 499.
        const std::string name = "T" + std::to_string(t) + "." + std::to_string(i % 50);
        cache->SetItemValue(name, std::to_string(i));
        std::string v;
        cache->GetItemValue(name, v);
        cache->ItemChanged(name);
      }
    });
  }
  for (auto& th : threads) th.join();
  // The three system items plus the 200 created by the threads.
  EXPECT_EQ(cache->ItemNames().size(), 3u + 4 * 50);
  std::string v;
  cache->GetItemValue("t3.49", v);
  EXPECT_EQ(v, "499");
}

}  // namespace
}  // namespace qv
