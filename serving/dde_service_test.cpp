/*
 * Tests the DDE service wired to a real system cache: the transport records each send and holds
 * posted calls until RunPosted plays the main loop's turn, and the sink records status lines.
 * Tests drive the service directly or change cache items so that the cache pushes them through the
 * service. They cover registration, topics and items matched ignoring case, format and name
 * limits, link bookkeeping and LinkCount, failed sends, and the order of changes made from another
 * thread.
 */
#include "serving/dde_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

#include "platform/env/posix_env.h"
#include "serving/pending_dde_updates.h"
#include "serving/ruradodud_database.h"

namespace qv {
namespace {

// The bus edge as the service sees it: sends are written down, calls posted
// to the main thread wait until the test runs them.
class RecordingTransport : public IDdeTransport {
 public:
  // main_thread is captured when the fixture is built, so the test's own thread counts as main and
  // any spawned thread does not.
  bool OnMainThread() const override { return std::this_thread::get_id() == main_thread; }
  // Posted calls are only stored; the mutex is needed because a worker thread posts while the test
  // thread swaps the list.
  void PostToMain(std::function<void()> call) override {
    std::lock_guard<std::mutex> lock(mutex);
    posted.push_back(std::move(call));
  }
  bool SendAdviseData(const std::string& client, const std::string& topic, const std::string& item,
                      int format, const std::string& text) override {
    // Both special clients fail before anything is recorded, so they never appear in sent.
    if (client == throwing_client) throw std::runtime_error("connection reset");
    if (client == refusing_client) return false;
    // Each send is recorded as client|topic|item|format|text; a warm link's entry ends in "|", for
    // example ":1.2|DATA|$STATUS|1|".
    sent.push_back(client + "|" + topic + "|" + item + "|" + std::to_string(format) + "|" + text);
    return true;
  }
  // The main loop's turn: runs what was posted, oldest first.
  int RunPosted() {
    // The list is swapped out under the lock and run outside it, so a call that posts again cannot
    // deadlock on the non-recursive mutex; such a call waits for the next RunPosted.
    std::vector<std::function<void()>> calls;
    {
      std::lock_guard<std::mutex> lock(mutex);
      calls.swap(posted);
    }
    for (auto& call : calls) call();
    // The count returned lets a caller repeat the turn until nothing more was posted.
    return static_cast<int>(calls.size());
  }

  std::thread::id main_thread = std::this_thread::get_id();
  std::mutex mutex;
  std::vector<std::function<void()>> posted;  // protected by mutex
  std::vector<std::string> sent;
  std::string throwing_client;
  std::string refusing_client;
};

class RecordingSink : public IStatusSink {
 public:
  void AddStatusLine(std::string_view text, TMessageLevel) override { lines.emplace_back(text); }
  int DetailLevel() const override { return detail; }
  // Detail starts at High so failure lines are recorded; a test lowers it to check that they are
  // hidden.
  int detail = kDetailHigh;
  std::vector<std::string> lines;
};

class DdeServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Draining the pending queue before and after each test keeps updates queued by one test from
    // reaching another.
    PendingDDEUpdates().TakeAll();
    service_.SetCache(cache_.get());
    service_.SetStatusSink(&sink_);
  }
  void TearDown() override { PendingDDEUpdates().TakeAll(); }

  // An absent item gives -1, so a missing item is told apart from one with no links.
  int32_t LinkCount(const std::string& item) {
    std::lock_guard<std::recursive_mutex> lock(cache_->Lock());
    TDataItem* data = cache_->Store().Lookup(item);
    return data != nullptr ? data->LinkCount : -1;
  }
  // What the drain of the output buffer does with a status message.
  void SetStatus(const std::string& text) {
    // The status item is set and its change announced, which pushes the value to linked clients on
    // this thread.
    ASSERT_TRUE(cache_->SetItemValue("$STATUS", text));
    ASSERT_TRUE(cache_->ItemChanged("$STATUS"));
  }

  // Declaration order matters: the service needs the transport, and the cache is built with the
  // service, so they are constructed in this order and the cache is destroyed before the service.
  RecordingTransport transport_;
  TDdeService service_{transport_};
  std::unique_ptr<TQVRuraDodudDatabase> cache_ = CreateSystemCache(&service_, *PosixEnv());
  RecordingSink sink_;
};

TEST_F(DdeServiceTest, RegisteredAtStartUp) {
  EXPECT_EQ(service_.FirstServiceName(), "QVRuraDodud");
  EXPECT_EQ(service_.GetServiceName(1), "");
  EXPECT_EQ(cache_->Store().ServiceName, "QVRuraDodud");
  // Creating the system cache registered both topics and the text format.
  EXPECT_EQ(service_.SystemItem("Topics"), "SYSTEM\tDATA");
  EXPECT_EQ(service_.SystemItem("Formats"), "Text");
  // Registering again adds nothing.
  service_.AddTopic("QVRuraDodud", "data");
  service_.AddFormat("QVRuraDodud", "SYSTEM", 1);
  EXPECT_EQ(service_.SystemItem("Topics"), "SYSTEM\tDATA");
  EXPECT_EQ(service_.SystemItem("Formats"), "Text");
}

TEST_F(DdeServiceTest, RequestsPokesAndExecutes) {
  ASSERT_TRUE(cache_->SetItemValue("LEVEL", "12.5"));
  struct Case {
    const char* topic;
    const char* item;
    int format;
    bool ack;
    const char* text;
  };
  // Format 0, -1 and 13 are acknowledged with empty text because the format check precedes the
  // item; "$STATUS" on SYSTEM is no system item; an empty topic is not served and an empty item
  // fails the name check.
  const Case requests[] = {
      {"SYSTEM", "Topics", 1, true, "SYSTEM\tDATA"},
      {"system", "TOPICS", 1, true, "SYSTEM\tDATA"},
      {"SYSTEM", "Formats", 1, true, "Text"},
      {"SYSTEM", "SysItems", 1, true, "SysItems\tTopics\tFormats"},
      {"SYSTEM", "$STATUS", 1, false, ""},
      {"DATA", "LEVEL", 1, true, "12.5"},
      {"data", "level", 1, true, "12.5"},
      {"DATA", "LEVEL", 13, true, ""},  // another format: an empty response
      {"DATA", "LEVEL", 0, true, ""},
      {"DATA", "LEVEL", -1, true, ""},
      {"SYSTEM", "Topics", 2, true, ""},
      {"OTHER", "LEVEL", 1, false, ""},
      {"", "LEVEL", 1, false, ""},
      {"DATA", "", 1, false, ""},
  };
  for (const Case& c : requests) {
    const TDdeAnswer answer = service_.Request(c.topic, c.item, c.format);
    EXPECT_EQ(answer.Ack, c.ack) << c.topic << "/" << c.item << "/" << c.format;
    EXPECT_EQ(answer.Text, c.text) << c.topic << "/" << c.item << "/" << c.format;
  }
  // A request creates the item, as every read of the cache does; a request
  // in another format does not.
  EXPECT_TRUE(service_.Request("DATA", "NEW1", 1).Ack);
  EXPECT_TRUE(cache_->ItemExists("NEW1"));
  // A request in format 13 returns before the item lookup, so NEW2 is not created.
  service_.Request("DATA", "NEW2", 13);
  EXPECT_FALSE(cache_->ItemExists("NEW2"));

  // "Data" matches the data topic ignoring case, and its poke creates NEWPOKE; an empty text is
  // refused even on a valid item, and SYSTEM refuses every poke.
  const Case pokes[] = {
      {"DATA", "LEVEL", 1, true, "13.0"}, {"Data", "NEWPOKE", 1, true, "x"},
      {"DATA", "LEVEL", 1, false, ""},    {"SYSTEM", "Topics", 1, false, "A"},
      {"SYSTEM", "LEVEL", 1, false, "A"}, {"DATA", "LEVEL", 13, false, "A"},
      {"OTHER", "LEVEL", 1, false, "A"},  {"DATA", "", 1, false, "A"},
  };
  for (const Case& c : pokes) {
    EXPECT_EQ(service_.Poke(c.topic, c.item, c.format, c.text), c.ack)
        << c.topic << "/" << c.item << "/" << c.format << "/" << c.text;
  }
  std::string value;
  cache_->GetItemValue("LEVEL", value);
  EXPECT_EQ(value, "13.0");
  cache_->GetItemValue("NEWPOKE", value);
  EXPECT_EQ(value, "x");
  // Pokes create items only, never topics.
  EXPECT_EQ(service_.SystemItem("Topics"), "SYSTEM\tDATA");

  for (const char* command : {"", "[Open(\"x\")]", "[Close]", "anything", "[]"}) {
    for (const char* topic : {"SYSTEM", "DATA", "OTHER"}) {
      EXPECT_FALSE(service_.Execute(topic, command)) << topic << " " << command;
    }
  }
}

TEST_F(DdeServiceTest, LinkCases) {
  // Advising twice is one link; the second advise sets the hot flag.
  EXPECT_TRUE(service_.Advise(":1.1", "DATA", "$STATUS", 1, false));
  // The second advise keeps one link but replaces its spelling and hot flag, so the recorded send
  // shows "data|$status" with the value.
  EXPECT_TRUE(service_.Advise(":1.1", "data", "$status", 1, true));
  EXPECT_EQ(LinkCount("$STATUS"), 1);
  SetStatus("one");
  EXPECT_EQ(transport_.sent, (std::vector<std::string>{":1.1|data|$status|1|one"}));

  // Two clients on one item, one warm: each gets its own notice.
  transport_.sent.clear();
  // A warm link on the same item gets the notice with empty text, after the earlier client's
  // notice.
  EXPECT_TRUE(service_.Advise(":1.2", "DATA", "$STATUS", 1, false));
  EXPECT_EQ(LinkCount("$STATUS"), 2);
  SetStatus("two");
  EXPECT_EQ(transport_.sent,
            (std::vector<std::string>{":1.1|data|$status|1|two", ":1.2|DATA|$STATUS|1|"}));

  // Unadvise removes one link; a second unadvise finds none.
  transport_.sent.clear();
  // "$Status" matches the link ignoring case, so the link goes and LinkCount drops to 1.
  EXPECT_TRUE(service_.Unadvise(":1.1", "DATA", "$Status", 1));
  EXPECT_FALSE(service_.Unadvise(":1.1", "DATA", "$STATUS", 1));
  EXPECT_FALSE(service_.Unadvise(":1.3", "DATA", "$STATUS", 1));
  EXPECT_EQ(LinkCount("$STATUS"), 1);
  SetStatus("three");
  EXPECT_EQ(transport_.sent, (std::vector<std::string>{":1.2|DATA|$STATUS|1|"}));

  // A client leaving the bus loses all its links.
  transport_.sent.clear();
  // Client :1.2 now holds three links: $STATUS, $ERROR and the newly created NEWITEM.
  EXPECT_TRUE(service_.Advise(":1.2", "DATA", "$ERROR", 1, true));
  EXPECT_TRUE(service_.Advise(":1.2", "DATA", "NEWITEM", 1, true));
  EXPECT_TRUE(cache_->ItemExists("NEWITEM"));
  EXPECT_EQ(service_.ClientLeft(":1.2"), 3u);
  // A second departure finds no links, returns 0 and adds no status line, so exactly one line is
  // recorded.
  EXPECT_EQ(service_.ClientLeft(":1.2"), 0u);
  EXPECT_EQ(LinkCount("$STATUS"), 0);
  EXPECT_EQ(LinkCount("$ERROR"), 0);
  EXPECT_EQ(LinkCount("NEWITEM"), 0);
  EXPECT_EQ(service_.Links().Size(), 0u);
  EXPECT_EQ(sink_.lines,
            (std::vector<std::string>{"DDE client :1.2 left the bus: 3 advise links removed"}));

  // Without links nothing is pushed.
  SetStatus("four");
  EXPECT_TRUE(transport_.sent.empty());

  // Links only on the data topic, in the offered format, from a named client.
  EXPECT_FALSE(service_.Advise(":1.4", "SYSTEM", "Topics", 1, true));
  EXPECT_FALSE(service_.Advise(":1.4", "DATA", "$STATUS", 13, true));
  EXPECT_FALSE(service_.Advise(":1.4", "OTHER", "$STATUS", 1, true));
  // An empty client name is refused before any other check.
  EXPECT_FALSE(service_.Advise("", "DATA", "$STATUS", 1, true));
  EXPECT_EQ(LinkCount("$STATUS"), 0);
}

TEST_F(DdeServiceTest, PokeReachesLinkedClients) {
  EXPECT_TRUE(service_.Advise(":1.5", "DATA", "SETPOINT", 1, true));
  EXPECT_TRUE(service_.Poke("DATA", "setpoint", 1, "7"));
  EXPECT_EQ(transport_.sent, (std::vector<std::string>{":1.5|DATA|SETPOINT|1|7"}));
}

TEST_F(DdeServiceTest, ClientsCannotGrowTheCacheWithoutBound) {
  // 255 bytes is the longest accepted name; one more byte, 256, is refused.
  const std::string longest(TDdeService::kMaxNameBytes, 'N');
  const std::string too_long = longest + "N";
  const std::string huge_name(64 * 1024, 'N');
  const std::string text_max(TDdeService::kMaxTextBytes, 't');
  const std::string text_over = text_max + "t";
  const std::string megabyte(1024 * 1024, 'm');
  EXPECT_TRUE(service_.Request("DATA", longest, 1).Ack);
  // Tab, newline and DEL are control bytes, so each name is refused by every path and never
  // created.
  for (const std::string& name : {too_long, huge_name, std::string("TAB\tNAME"),
                                  std::string("NL\nNAME"), std::string("DEL\x7FNAME")}) {
    EXPECT_FALSE(service_.Request("DATA", name, 1).Ack) << name.size();
    EXPECT_FALSE(service_.Poke("DATA", name, 1, "v")) << name.size();
    EXPECT_FALSE(service_.Advise(":1.1", "DATA", name, 1, true)) << name.size();
    EXPECT_FALSE(cache_->ItemExists(name)) << name.size();
  }
  // 4096 bytes are accepted; 4097 and a megabyte are refused and leave the stored value as it was.
  EXPECT_TRUE(service_.Poke("DATA", "BIG", 1, text_max));
  EXPECT_FALSE(service_.Poke("DATA", "BIG", 1, text_over));
  EXPECT_FALSE(service_.Poke("DATA", "BIG", 1, megabyte));
  std::string value;
  cache_->GetItemValue("BIG", value);
  EXPECT_EQ(value, text_max);

  // Past the item limit known items still answer; new ones are refused.
  for (int32_t i = static_cast<int32_t>(cache_->ItemNames().size()); i < TDdeService::kMaxItems;
       ++i) {
    ASSERT_TRUE(service_.Request("DATA", "I" + std::to_string(i), 1).Ack);
  }
  EXPECT_EQ(static_cast<int32_t>(cache_->ItemNames().size()), TDdeService::kMaxItems);
  EXPECT_FALSE(service_.Request("DATA", "ONE.MORE", 1).Ack);
  EXPECT_FALSE(service_.Poke("DATA", "ONE.MORE", 1, "v"));
  EXPECT_FALSE(service_.Advise(":1.1", "DATA", "ONE.MORE", 1, true));
  EXPECT_FALSE(cache_->ItemExists("ONE.MORE"));
  // At the limit an existing item still accepts pokes and answers requests.
  EXPECT_TRUE(service_.Poke("DATA", "BIG", 1, "small"));
  EXPECT_TRUE(service_.Request("DATA", "$STATUS", 1).Ack);

  // One client holds a bounded number of links; others are not affected.
  for (size_t i = 0; i < TDdeService::kMaxLinksPerClient; ++i) {
    // Names I100 to I4195 all exist after the fill, so these advises add links without creating
    // items; the next new link, on $STATUS, is the 4097th and is refused.
    ASSERT_TRUE(service_.Advise(":1.1", "DATA", "I" + std::to_string(100 + i), 1, true)) << i;
  }
  EXPECT_FALSE(service_.Advise(":1.1", "DATA", "$STATUS", 1, true));
  // Re-advising a held link updates it and does not count against the limit.
  EXPECT_TRUE(service_.Advise(":1.1", "DATA", "I100", 1, false));  // an existing link
  // The limit is per client: another client can still advise.
  EXPECT_TRUE(service_.Advise(":1.2", "DATA", "$STATUS", 1, true));
  EXPECT_EQ(service_.Links().CountOf(":1.1"), TDdeService::kMaxLinksPerClient);
}

TEST_F(DdeServiceTest, FailedSendsNeverBreakTheCacheOperation) {
  transport_.throwing_client = ":1.7";
  transport_.refusing_client = ":1.8";
  // The three links are pushed in this order, so :1.7 throws, :1.8 refuses and :1.9 still receives
  // the value.
  ASSERT_TRUE(service_.Advise(":1.7", "DATA", "$STATUS", 1, true));
  ASSERT_TRUE(service_.Advise(":1.8", "DATA", "$STATUS", 1, true));
  ASSERT_TRUE(service_.Advise(":1.9", "DATA", "$STATUS", 1, true));
  ASSERT_TRUE(cache_->SetItemValue("$STATUS", "after"));
  bool changed = false;
  EXPECT_NO_THROW(changed = cache_->ItemChanged("$STATUS"));
  EXPECT_TRUE(changed);
  EXPECT_EQ(transport_.sent, (std::vector<std::string>{":1.9|DATA|$STATUS|1|after"}));
  EXPECT_EQ(sink_.lines, (std::vector<std::string>{
                             "DDE update of DATA.$STATUS for :1.7 failed: connection reset",
                             "DDE update of DATA.$STATUS for :1.8 failed: not sent"}));
  // Below High detail the failures are not shown.
  sink_.detail = kDetailMed;
  sink_.lines.clear();
  EXPECT_NO_THROW(cache_->ItemChanged("$STATUS"));
  EXPECT_TRUE(sink_.lines.empty());
}

TEST_F(DdeServiceTest, ChangesFromAnotherThreadArriveInOrder) {
  ASSERT_TRUE(service_.Advise(":1.1", "DATA", "$STATUS", 1, true));
  // Each change takes a number under the cache's lock, so the numbers give
  // the order of the changes.
  int sequence = 0;
  auto change = [&] {
    std::lock_guard<std::recursive_mutex> lock(cache_->Lock());
    cache_->SetItemValue("$STATUS", std::to_string(sequence++));
    cache_->ItemChanged("$STATUS");
  };
  // A change queued by another thread goes out before a later change made
  // on the main thread.
  std::thread([&] { change(); }).join();
  // On the main thread UpdateItem takes the queued "0" before pushing "1"; the posted call run
  // next finds the queue empty.
  change();
  transport_.RunPosted();
  EXPECT_EQ(transport_.sent,
            (std::vector<std::string>{":1.1|DATA|$STATUS|1|0", ":1.1|DATA|$STATUS|1|1"}));
  transport_.sent.clear();
  sequence = 0;

  // Both at once, many times.
  constexpr int kWorkerChanges = 2000;
  constexpr int kMainChanges = 200;
  std::atomic<bool> worker_done{false};
  std::thread worker([&] {
    for (int i = 0; i < kWorkerChanges; ++i) change();
    worker_done.store(true);
  });
  // Meanwhile the main thread takes what was posted and makes changes of
  // its own.
  int main_changes = 0;
  // The loop runs until the worker has finished and the main thread has made its 200 changes,
  // taking posted calls on each turn.
  while (!worker_done.load() || main_changes < kMainChanges) {
    transport_.RunPosted();
    if (main_changes < kMainChanges) {
      change();
      ++main_changes;
    }
    std::this_thread::yield();
  }
  worker.join();
  // A take may have been posted after the last turn, so turns repeat until one runs nothing.
  while (transport_.RunPosted() > 0) {
  }
  EXPECT_EQ(PendingDDEUpdates().Count(), 0u);
  // Every change, 2000 from the worker and 200 from the main thread, is sent exactly once,
  // numbered 0 to 2199 in order.
  ASSERT_EQ(transport_.sent.size(), static_cast<size_t>(kWorkerChanges + kMainChanges));
  int expected = 0;
  for (const std::string& sent : transport_.sent) {
    ASSERT_EQ(sent, ":1.1|DATA|$STATUS|1|" + std::to_string(expected)) << "out of order";
    ++expected;
  }
}

}  // namespace
}  // namespace qv
