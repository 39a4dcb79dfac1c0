// The cache interface for bridges in this process on a private bus, with
// the real cache, driven by a second connection as a client would: the
// whole cache in one call, changes in numbered batches in the order of the
// changes (from a worker thread and the main thread at once), and writes.
#include "app/cache_object.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <atomic>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "platform/env/posix_env.h"
#include "serving/history_reader.h"
#include "serving/reading_cache_writer.h"
#include "storage/db/db_date_time.h"
#include "tests/bus_test_support.h"
#include "tests/cache_signal_recorder.h"
#include "tests/db_test_support.h"
#include "text/time_value.h"

namespace qv {
namespace {

// SetUp registers this name on the shared session connection and TearDown releases it, so each
// test owns it afresh.
constexpr char kService[] = "net.quvanet.QVRuraDodud";

// Serves the real system cache through TCacheObject on the session connection and talks to it from
// a second, named connection. Calls and signals therefore cross the bus as they would for an
// outside client.
class CacheObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApplication();
    ASSERT_TRUE(server_.isConnected()) << "needs a private session bus";
    ASSERT_TRUE(server_.registerService(kService));
    cache_ = CreateSystemCache(nullptr, *PosixEnv());
    object_ = std::make_unique<TCacheObject>(cache_.get());
    ASSERT_TRUE(object_->Publish(server_));
    ASSERT_TRUE(client_.isConnected());
    // The client subscribes to ItemsChanged before any test changes the cache, so the recorder
    // sees every batch from the first. The slot takes the whole message so it can demarshal the
    // item array itself.
    ASSERT_TRUE(client_.connect(kService, kCacheObjectPath, kCacheInterface, "ItemsChanged",
                                &recorder_,
                                SLOT(OnItemsChanged(QString, qulonglong, QDBusMessage))));
  }
  // The object is dropped before the name is released. The named client connection is closed so
  // that the next SetUp opens a fresh one under the same name.
  void TearDown() override {
    object_.reset();
    server_.unregisterService(kService);
    QDBusConnection::disconnectFromBus("cache-client");
  }

  // Returns whatever came back, reply or error, so tests can check either type() or errorName().
  QDBusMessage Call(const QString& member, const QVariantList& args) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kCacheObjectPath, kCacheInterface, member);
    call.setArguments(args);
    QDBusMessage reply;
    bool done = false;
    // The server answers on this thread's event loop: call asynchronously.
    QDBusPendingCall pending = client_.asyncCall(call);
    EXPECT_TRUE(WaitUntil([&] {
      if (pending.isFinished()) done = true;
      return done;
    }));
    return pending.reply();
  }

  QDBusConnection server_ = QDBusConnection::sessionBus();
  QDBusConnection client_ =
      QDBusConnection::connectToBus(QDBusConnection::SessionBus, "cache-client");
  std::unique_ptr<TQVRuraDodudDatabase> cache_;
  std::unique_ptr<TCacheObject> object_;
  TCacheSignalRecorder recorder_;
};

// Milliseconds since 1970 UTC of a local clock time.
int64_t LocalToUnixMs(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // With tm_isdst set to -1, mktime decides whether daylight saving applies on that date, so
  // January and July times each convert by the local rule in force then.
  t.tm_isdst = -1;
  // mktime gives whole seconds. The times here have no fraction, so multiplying by 1000 is exact.
  return static_cast<int64_t>(std::mktime(&t)) * 1000;
}

// Two handled readings, one stored and one failed, give change number 2 and five items. The
// $-named items come first, and STN1.Q comes before STN1.WL.
TEST_F(CacheObjectTest, ItemsAnswersTheWholeCacheAndTheLastChangeNumber) {
  TReadingCacheWriter writer(cache_.get());
  writer.ReadingsHandled(
      {THandledReading{"STN1", "WL", "12.5", EncodeTimeValue(2003, 1, 2, 4, 5, 6), false,
                       TStoreOutcome::kStored},
       THandledReading{"STN1", "Q", "oops", EncodeTimeValue(2003, 7, 2, 4, 5, 6), false,
                       TStoreOutcome::kFailed}});
  // The cache name matches regardless of case: data finds DATA, which Caches reports below.
  const QDBusMessage reply = Call("Items", {"data"});
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  // The first reply argument is the number of the last change, one per handled reading here.
  EXPECT_EQ(reply.arguments().at(0).toULongLong(), 2u);
  const TBusItemList items = DemarshalItems(reply.arguments().at(1));
  ASSERT_EQ(items.size(), 5);
  EXPECT_EQ(items[0].Name, "$DBSTATUS");
  EXPECT_EQ(items[0].Quality, 192);
  EXPECT_EQ(items[3].Name, "STN1.Q");
  EXPECT_EQ(items[3].Value, "oops");
  // The failed reading is still in the cache with its value and time, but with quality 0.
  EXPECT_EQ(items[3].Quality, 0);
  // Times travel as milliseconds since 1970 UTC, computed from the local clock time that the
  // reading carried.
  EXPECT_EQ(items[3].TimeMs, LocalToUnixMs(2003, 7, 2, 4, 5, 6));
  EXPECT_EQ(items[4].Name, "STN1.WL");
  EXPECT_EQ(items[4].Value, "12.5");
  EXPECT_EQ(items[4].TimeMs, LocalToUnixMs(2003, 1, 2, 4, 5, 6));

  // An unknown cache name gets an error reply named under the cache interface's Error prefix, not
  // an empty list.
  const QDBusMessage unknown = Call("Items", {"OTHER"});
  EXPECT_EQ(unknown.errorName(), "net.quvanet.QVRuraDodud.Cache.Error.UnknownCache");
  const QDBusMessage caches = Call("Caches", {});
  EXPECT_EQ(caches.arguments().at(0).toStringList(), QStringList{"DATA"});
}

TEST_F(CacheObjectTest, ChangesOfTwoThreadsArriveNumberedBatchedAndInOrder) {
  // Each change takes a number under the cache's lock: the numbers are the
  // order of the changes.
  int sequence = 0;
  // sequence is read and advanced under the cache's recursive lock together with the change, so
  // value n is always the n-th change, whichever thread made it. Names cycle through ITEM0 to
  // ITEM36.
  auto change = [&] {
    std::lock_guard<std::recursive_mutex> lock(cache_->Lock());
    const std::string name = "ITEM" + std::to_string(sequence % 37);
    cache_->SetItemValue(name, std::to_string(sequence++));
    cache_->ItemChanged(name);
  };
  constexpr int kWorkerChanges = 3000;
  // The worker makes 3000 changes, but the main thread's count varies, so the expected total is
  // known only after the race.
  const int main_changes = ChangeOnTwoThreads(change, kWorkerChanges);
  const int total = kWorkerChanges + main_changes;
  ASSERT_TRUE(WaitUntil([&] { return recorder_.ItemCount() >= total; }, 20000))
      << recorder_.ItemCount() << " of " << total;
  // Waits up to 20 s for the total, then requires that no extra item arrived.
  ASSERT_EQ(recorder_.ItemCount(), total);
  uint64_t expected_first = 1;
  int next = 0;
  // Batch numbers must run on without a gap: a batch of 3 items starting at 1 is followed by one
  // starting at 4. Values must run 0, 1, 2 and so on across batches, with at most 500 items in
  // each.
  for (const TCacheSignalRecorder::TBatch& batch : recorder_.Batches) {
    EXPECT_EQ(batch.Cache, "DATA");
    EXPECT_EQ(batch.First, expected_first);
    EXPECT_LE(batch.Items.size(), 500);
    expected_first += static_cast<uint64_t>(batch.Items.size());
    for (const TBusItem& item : batch.Items) {
      ASSERT_EQ(item.Value.toInt(), next) << "out of order";
      EXPECT_EQ(item.Name, QString("ITEM%1").arg(next % 37));
      ++next;
    }
  }
  // With at most 500 items per batch, 3500 items need at least 7 batches.
  EXPECT_GE(recorder_.Batches.size(), static_cast<size_t>(total / 500));
}

TEST_F(CacheObjectTest, WritesGoThroughTheChangePathAndRefuseWhatTheyMayNot) {
  // The item starts with bad quality, so a good quality afterwards shows that the write went
  // through the change path.
  cache_->SetItemReading("STN1.WL", "1", 0, TItemQuality::kBad);
  // The lowercase stn1.wl finds STN1.WL, and the reply carries the item as stored, with the
  // cache's spelling of the name.
  const QDBusMessage ok = Call("Write", {"DATA", "stn1.wl", QString::fromUtf8("25 °C")});
  ASSERT_EQ(ok.type(), QDBusMessage::ReplyMessage) << ok.errorMessage().toStdString();
  TBusItem written;
  ok.arguments().at(0).value<QDBusArgument>() >> written;
  TItemState state;
  ASSERT_TRUE(cache_->GetItemState("STN1.WL", state));
  EXPECT_EQ(written.Name, "STN1.WL");
  EXPECT_EQ(written.Value, QString::fromUtf8("25 °C"));
  EXPECT_EQ(written.Quality, 192);
  EXPECT_EQ(written.TimeMs, LocalDateTimeToUnixMs(state.TimeStamp));
  // The cache holds the text in its own single-byte form, written here as an escape, while the bus
  // carries UTF-8, so the write converts between the two.
  EXPECT_EQ(state.Value,
            "25 \xB0"
            "C");
  EXPECT_EQ(state.Quality, TItemQuality::kGood);
  // The write raises exactly one ItemsChanged item, whose value arrives as UTF-8 again.
  ASSERT_TRUE(WaitUntil([&] { return recorder_.ItemCount() == 1; }));
  EXPECT_EQ(recorder_.Batches[0].Items[0].Value, QString::fromUtf8("25 °C"));

  const struct {
    QVariantList args;
    const char* error;
  } refusals[] = {
      {{"OTHER", "$STATUS", "x"}, "UnknownCache"},
      {{"DATA", "NO.SUCH.ITEM", "x"}, "UnknownItem"},
      {{"DATA", "$STATUS", QString(4097, 'x')}, "TooLong"},
      {{"DATA", QString::fromUtf8("\u20AC"), "x"}, "TooLong"},
  };
  // A value of 4097 characters and an item name of one euro sign are both expected to be refused
  // as TooLong. Each error name is the cache interface's Error prefix plus the suffix.
  for (const auto& refusal : refusals) {
    const QDBusMessage reply = Call("Write", refusal.args);
    EXPECT_EQ(reply.errorName(), QString("net.quvanet.QVRuraDodud.Cache.Error.") + refusal.error)
        << refusal.error;
  }
  // The refused write to an unknown item must not have created it.
  EXPECT_FALSE(cache_->ItemExists("NO.SUCH.ITEM"));

  // Only DATA takes writes.
  object_.reset();
  // A separate cache named OTHER, with one item A, is published in place of the dropped object. A
  // write to that item then fails only because of the cache it is in.
  TQVRuraDodudDatabase other(256, nullptr, 256, *PosixEnv());
  other.SetCacheName("OTHER");
  other.AddItem("A");
  TCacheObject other_object(&other);
  ASSERT_TRUE(other_object.Publish(server_));
  EXPECT_EQ(Call("Write", {"OTHER", "A", "x"}).errorName(),
            "net.quvanet.QVRuraDodud.Cache.Error.NotWritable");
}

TEST_F(CacheObjectTest, HistoryPagesTravelInUtcMilliseconds) {
  TestDatabase db;
  std::string why;
  ASSERT_TRUE(db.Create(TestEngine::kSqlite, why)) << why;
  std::unique_ptr<IDbConnection> connection = db.Connect();
  for (int minute = 0; minute < 3; ++minute) {
    double time = 0;
    // Rows are stored at 4:00, 4:01 and 4:02 local time, with values 0.25, 1.25 and 2.25.
    EncodeDateTime(TDateTimeParts{2003, 7, 2, 4, minute, 0, 0}, time);
    TDbParams params;
    params.SetDateTime("T", time);
    params.SetFloat("V", minute + 0.25);
    TDbError error;
    ASSERT_TRUE(connection->Execute(
        "INSERT INTO QV_DATA1 (STATION_ID, SENSORNAME, TIME_TAG, SOURCE, ED_VALUE) VALUES "
        "('STN1', 'WL', :T, 'G', :V)",
        params, nullptr, error))
        << error.Message;
  }
  const qlonglong start = LocalToUnixMs(2003, 7, 2, 4, 0, 0);
  const qlonglong end = LocalToUnixMs(2003, 7, 2, 5, 0, 0);
  // Before any history source is set, History answers NoHistory even though rows exist. The
  // after-time start - 1 with an empty source asks for rows from the beginning of the window.
  EXPECT_EQ(Call("History", {"STN1.WL", start, end, start - 1, "", 2u}).errorName(),
            "net.quvanet.QVRuraDodud.Cache.Error.NoHistory");
  // ReadHistory's failures map to kFailed. The connection is captured by reference and lives until
  // the test ends.
  object_->SetHistorySource([&](const THistoryQuery& query, THistoryPage& page, std::string& e) {
    return ReadHistory(*connection, query, page, e) ? THistoryFailure::kNone
                                                    : THistoryFailure::kFailed;
  });
  const QDBusMessage first = Call("History", {"stn1.wl", start, end, start - 1, "", 2u});
  ASSERT_EQ(first.type(), QDBusMessage::ReplyMessage) << first.errorMessage().toStdString();
  TBusHistoryRows rows;
  first.arguments().at(0).value<QDBusArgument>() >> rows;
  ASSERT_EQ(rows.size(), 2);
  // The second reply argument tells whether more rows follow: true after this page of 2, false
  // after the last row.
  EXPECT_TRUE(first.arguments().at(1).toBool());
  EXPECT_EQ(rows[0].TimeMs, start);
  EXPECT_EQ(rows[0].Value, "0.25");
  EXPECT_EQ(rows[1].TimeMs, LocalToUnixMs(2003, 7, 2, 4, 1, 0));
  EXPECT_EQ(rows[1].Source, "G");
  // Passing the last row's time and source continues after that row, so the second page holds only
  // the 4:02 row.
  const QDBusMessage second =
      Call("History", {"STN1.WL", start, end, rows[1].TimeMs, rows[1].Source, 2u});
  second.arguments().at(0).value<QDBusArgument>() >> rows;
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].Value, "2.25");
  EXPECT_FALSE(second.arguments().at(1).toBool());
  // $STATUS still has no history once a source is set.
  EXPECT_EQ(Call("History", {"$STATUS", start, end, start - 1, "", 2u}).errorName(),
            "net.quvanet.QVRuraDodud.Cache.Error.NoHistory");
}

}  // namespace
}  // namespace qv
