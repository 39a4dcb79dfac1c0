// The qvruradodud program, its intake journal and the stand-ins as real
// processes on a private bus: a kill -9 under load and a stop with a full
// backlog, counted reading by reading. Each reading of the decoder stand-in
// carries its own number as its value; the log option's files say what was
// stored, the journal's files what was acknowledged.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>

#include "intake/journal/journal_record.h"
#include "tests/bus_test_support.h"

namespace qv {
namespace {

// The setup of the tests: QV Decode in use, the sensor STN1.WL and one
// storage option, whose list and section come between the two.
constexpr char kSetupHead[] = R"(
[General]
DecoderInUse = 1
RtuInUse = 0
[Decoder]
AppName = QVDecode
)";
constexpr char kSetupTail[] = R"(
[Values]
SetupLoad = OK
[Station STN1]
Enabled = YES
[Sensor STN1:WL]
Enable = TRUE
Enabled = YES
RightDigits = 1
)";
// A log option, the primary.
constexpr char kLogOption[] = R"(
[DataServer]
OptionList = LOG1
PrimaryName = QVLog
[StorageOption LOG1]
OptionNumber = 1
Enabled = TRUE
StoreType = 3
DatabaseName = QVLog
LogFolder = LOG\
FileNamePicture = yyyymmdd.log
TimedSensors = *
RealtimeSensors = *
)";

QByteArray SetupWith(const char* option) { return QByteArray(kSetupHead) + option + kSetupTail; }

// The number a reading text or a stored line ends with ("...,STN1.WL,17").
int NumberOf(const std::string& line) {
  const size_t comma = line.rfind(',');
  if (comma == std::string::npos) return -1;
  try {
    return std::stoi(line.substr(comma + 1));
  } catch (const std::exception&) {
    return -1;
  }
}

// What the journal's folder holds: every whole event, and the checkpoint.
struct TJournalOnDisk {
  std::set<int> Acknowledged;  // every event on disk
  std::set<int> AfterCheckpoint;
  uint64_t Checkpoint = 0;
  int Segments = 0;
};

TJournalOnDisk ReadJournal(const QString& folder) {
  TJournalOnDisk disk;
  QFile checkpoint(folder + "/checkpoint");
  if (checkpoint.open(QIODevice::ReadOnly)) {
    disk.Checkpoint = std::stoull(checkpoint.readAll().mid(12).toStdString());
  }
  for (const QFileInfo& file : QDir(folder).entryInfoList({"*.qvj"}, QDir::Files)) {
    ++disk.Segments;
    QFile segment(file.filePath());
    if (!segment.open(QIODevice::ReadOnly)) continue;
    const QByteArray bytes = segment.readAll();
    for (const TJournalEvent& event :
         ScanJournalSegment(std::string_view(bytes.constData(), bytes.size())).Events) {
      disk.Acknowledged.insert(NumberOf(event.Text));
      if (event.Sequence > disk.Checkpoint) disk.AfterCheckpoint.insert(NumberOf(event.Text));
    }
  }
  return disk;
}

class JournalCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApplication();
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a private session bus";
    ASSERT_TRUE(dir_.isValid());
    Write("qvsetup.ini", SetupText());
    Start(setup_, "qvsetup", {"--file", dir_.filePath("qvsetup.ini")}, "net.quvanet.QVSetup");
  }
  // The setup file of the test's qvsetup.
  virtual QByteArray SetupText() const { return SetupWith(kLogOption); }

  void TearDown() override {
    for (QProcess* process : {&server_, &decoder_, &setup_}) {
      if (process->state() == QProcess::NotRunning) continue;
      process->terminate();
      process->waitForFinished(20000);
    }
  }

  void Write(const QString& name, const QByteArray& text) {
    QFile file(dir_.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  // `count` readings numbered from 1, a line each.
  static QByteArray Readings(int count) {
    QByteArray text;
    for (int n = 1; n <= count; ++n) {
      text += "$GOESTIMED 01/02/2003 04:05:06,STN1.WL," + QByteArray::number(n) + "\n";
    }
    return text;
  }

  void Start(QProcess& process, const QString& program, const QStringList& args,
             const QString& name) {
    process.setWorkingDirectory(dir_.path());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(StandInPath(program), args);
    ASSERT_TRUE(WaitUntil([&] { return Owned(name); })) << program.toStdString();
  }
  // The decoder stand-in, publishing `source` (a file, or "--stdin") at
  // `rate` once subscribed.
  void StartDecoder(const QStringList& source, int rate) {
    QFile::remove(dir_.filePath("sent.txt"));
    Start(decoder_, "qvdecode",
          source + QStringList{"--rate", QString::number(rate), "--stay", "--sent",
                               dir_.filePath("sent.txt")},
          "net.quvanet.QVDecode");
  }
  void StartServer(const QStringList& extra = {}) {
    ++starts_;
    server_.setWorkingDirectory(dir_.path());
    server_.setStandardOutputFile(dir_.filePath("server.out"), QIODevice::Append);
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.start(QV_SERVER_PROGRAM, QStringList{"--headless", "--detail", "med"} + extra);
    // The refresh connects the options, then the decoder, then starts the
    // worker (and the replay) before it handles the next bus call.
    ASSERT_TRUE(WaitUntil([&] { return Count(ready_line_) == starts_; }, 20000)) << ServerOutput();
  }
  // Sends SIGTERM and waits at most `bound_ms` for the end; a server still
  // running then is killed. The seconds the stop took, or -1 when it was cut.
  double TerminateServer(int bound_ms) {
    QElapsedTimer stop;
    stop.start();
    server_.terminate();
    if (ServerEnds(bound_ms)) return stop.elapsed() / 1000.0;
    server_.kill();
    ServerEnds();
    return -1;
  }
  bool ServerEnds(int timeout_ms = 30000) {
    return WaitUntil([&] { return server_.state() == QProcess::NotRunning; }, timeout_ms);
  }
  void PauseStorage(bool paused) {
    QProcess call;
    call.start("gdbus", {"call", "--session", "--dest", "net.quvanet.QVRuraDodud", "--object-path",
                         "/net/quvanet/QVRuraDodud", "--method",
                         "net.quvanet.QVRuraDodud.PauseRuraDodud", paused ? "true" : "false"});
    ASSERT_TRUE(call.waitForFinished(10000));
    ASSERT_EQ(call.exitCode(), 0) << call.readAllStandardError().toStdString();
  }

  static bool Owned(const QString& name) {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value();
  }
  std::string ServerOutput() const {
    QFile out(dir_.filePath("server.out"));
    return out.open(QIODevice::ReadOnly) ? out.readAll().toStdString() : std::string();
  }
  bool Said(const std::string& text) const {
    return ServerOutput().find(text) != std::string::npos;
  }
  int Count(const std::string& text) const {
    const std::string out = ServerOutput();
    int count = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++count;
    return count;
  }
  // The number at the start of the line that holds `text` after it, as in
  // "Intake journal: 12 readings ..." (-1 when there is none).
  int NumberBefore(const std::string& prefix, const std::string& text) const {
    const std::string out = ServerOutput();
    const size_t end = out.rfind(text);
    if (end == std::string::npos) return -1;
    const size_t at = out.rfind(prefix, end);
    if (at == std::string::npos) return -1;
    return std::stoi(out.substr(at + prefix.size(), end - at - prefix.size()));
  }
  // How often each number is stored in the log option's files.
  std::map<int, int> Stored() const {
    std::map<int, int> stored;
    for (const QFileInfo& file : QDir(dir_.filePath("LOG")).entryInfoList({"*.log"}, QDir::Files)) {
      QFile log(file.filePath());
      if (!log.open(QIODevice::ReadOnly)) continue;
      for (const QByteArray& line : log.readAll().split('\n')) {
        if (!line.trimmed().isEmpty()) ++stored[NumberOf(line.trimmed().toStdString())];
      }
    }
    return stored;
  }
  int StoredCount() const {
    int lines = 0;
    for (const auto& [number, times] : Stored()) lines += times;
    return lines;
  }
  std::set<int> Sent() const {
    std::set<int> sent;
    QFile file(dir_.filePath("sent.txt"));
    if (!file.open(QIODevice::ReadOnly)) return sent;
    for (const QByteArray& line : file.readAll().split('\n')) {
      if (!line.isEmpty()) sent.insert(NumberOf(line.toStdString()));
    }
    return sent;
  }
  QString JournalFolder() const { return dir_.filePath("journal"); }

  QTemporaryDir dir_;
  QProcess setup_, decoder_, server_;
  int starts_ = 0;
  // The line each start of the server says once its refresh is done.
  std::string ready_line_ = "Connected to database";
};

// Killed while readings stream in and a backlog waits (storage paused): at
// the restart every reading the journal on disk holds is stored, the ones
// after the checkpoint by the replay. Readings sent but never on disk were
// in flight; they are counted, as are the replayed ones stored twice.
TEST_F(JournalCrashTest, KillUnderLoadLosesNoAcknowledgedReading) {
  Write("readings.txt", Readings(20000));
  StartDecoder({"--file", dir_.filePath("readings.txt")}, 2000);
  StartServer();
  ASSERT_TRUE(WaitUntil([&] { return StoredCount() >= 1000; }, 30000)) << ServerOutput();
  PauseStorage(true);
  // A backlog builds in the queue while the stream goes on.
  ASSERT_TRUE(WaitUntil([&] { return ReadJournal(JournalFolder()).AfterCheckpoint.size() >= 1500; },
                        30000));
  server_.kill();
  ASSERT_TRUE(ServerEnds());
  decoder_.terminate();
  ASSERT_TRUE(decoder_.waitForFinished(10000));

  const TJournalOnDisk disk = ReadJournal(JournalFolder());
  const std::map<int, int> before = Stored();
  const std::set<int> sent = Sent();
  ASSERT_GE(disk.AfterCheckpoint.size(), 1500u);

  StartServer();
  const int replayed =
      NumberBefore("Intake journal: ", " readings not stored before the last stop");
  EXPECT_EQ(replayed, static_cast<int>(disk.AfterCheckpoint.size())) << ServerOutput();
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::map<int, int> stored = Stored();
        for (int number : disk.Acknowledged) {
          if (!stored.count(number)) return false;
        }
        return true;
      },
      60000));
  server_.terminate();
  ASSERT_TRUE(ServerEnds());

  const std::map<int, int> stored = Stored();
  int lost = 0, duplicated = 0, phantom = 0, in_flight = 0;
  for (int number : disk.Acknowledged) lost += stored.count(number) == 0;
  for (const auto& [number, times] : stored) {
    duplicated += times - 1;
    phantom += sent.count(number) == 0;
  }
  for (int number : sent) in_flight += stored.count(number) == 0;
  std::cout << "kill -9: sent " << sent.size() << ", acknowledged " << disk.Acknowledged.size()
            << ", stored before the kill " << before.size() << ", replayed " << replayed
            << ", stored " << stored.size() << ", duplicated " << duplicated
            << ", in flight (sent, never on disk) " << in_flight << ", acknowledged lost " << lost
            << "\n";
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(phantom, 0);
  // Only replayed readings can come twice: those stored after the last
  // checkpoint the killed server wrote.
  EXPECT_LE(duplicated, replayed);
  // Nothing stays behind: the clean stop checkpointed everything.
  EXPECT_EQ(ReadJournal(JournalFolder()).AfterCheckpoint.size(), 0u);
}

// A stop with 8,000 readings queued: drained within the bound and nothing
// left; with no time to drain, what is left is reported, kept in the
// journal and stored at the next start, each reading exactly once.
TEST_F(JournalCrashTest, StopWithABacklogDrainsOrKeepsAndReports) {
  constexpr int kBacklog = 8000;
  struct Case {
    int DrainSeconds;
    bool AllInTime;
  };
  for (const Case& c : {Case{10, true}, Case{0, false}}) {
    SCOPED_TRACE("--stop-drain " + std::to_string(c.DrainSeconds));
    QDir(dir_.filePath("LOG")).removeRecursively();
    QDir(JournalFolder()).removeRecursively();
    QFile::remove(dir_.filePath("server.out"));
    starts_ = 0;
    StartDecoder({"--stdin"}, 0);
    const QStringList drain = {"--stop-drain", QString::number(c.DrainSeconds)};
    StartServer(drain);
    PauseStorage(true);
    decoder_.write(Readings(kBacklog));
    decoder_.closeWriteChannel();
    ASSERT_TRUE(WaitUntil(
        [&] { return ReadJournal(JournalFolder()).AfterCheckpoint.size() == kBacklog; }, 60000))
        << ServerOutput();
    PauseStorage(false);
    QElapsedTimer stop;
    stop.start();
    server_.terminate();
    ASSERT_TRUE(ServerEnds());
    const double seconds = stop.elapsed() / 1000.0;
    decoder_.terminate();
    ASSERT_TRUE(decoder_.waitForFinished(10000));

    const int stored_at_stop = StoredCount();
    const int left = NumberBefore("Data storage thread stopped with ", " unprocessed records");
    const int kept = NumberBefore("Intake journal: ", " readings not yet stored are kept");
    std::cout << "stop with " << kBacklog << " queued, drain bound " << c.DrainSeconds
              << " s: stopped in " << seconds << " s, stored " << stored_at_stop << ", left "
              << left << ", kept in the journal " << kept << "\n";
    if (c.AllInTime) {
      EXPECT_EQ(stored_at_stop, kBacklog);
      EXPECT_EQ(left, -1) << ServerOutput();
      EXPECT_EQ(kept, -1);
      EXPECT_LE(seconds, c.DrainSeconds + 5.0);
      EXPECT_EQ(ReadJournal(JournalFolder()).Segments, 0);
      continue;
    }
    ASSERT_GT(left, 0) << ServerOutput();
    EXPECT_EQ(kept, left);
    EXPECT_EQ(stored_at_stop + left, kBacklog);
    // The next start stores the rest, and nothing twice.
    StartServer(drain);
    ASSERT_TRUE(WaitUntil([&] { return StoredCount() >= kBacklog; }, 60000)) << ServerOutput();
    EXPECT_EQ(NumberBefore("Intake journal: ", " readings not stored before the last stop"), left);
    server_.terminate();
    ASSERT_TRUE(ServerEnds());
    const std::map<int, int> stored = Stored();
    EXPECT_EQ(static_cast<int>(stored.size()), kBacklog);
    EXPECT_EQ(StoredCount(), kBacklog);
  }
}

// A journal too small for the backlog: each time it fills the status log
// says so once, every reading is stored all the same, and once there is
// room again the next reading brings the loss window: how many readings were
// not journalled.
TEST_F(JournalCrashTest, AFullJournalIsReportedOnceAndStorageGoesOn) {
  constexpr int kReadings = 20000;  // about 2 MB of journal records
  StartDecoder({"--stdin"}, 0);
  StartServer({"--journal-size", "1"});
  PauseStorage(true);
  decoder_.write(Readings(kReadings));
  ASSERT_TRUE(WaitUntil(
      [&] { return Said("Error 2301: The intake journal in journal is full (1 MB)"); }, 60000))
      << ServerOutput();
  PauseStorage(false);
  ASSERT_TRUE(WaitUntil([&] { return StoredCount() >= kReadings; }, 120000)) << ServerOutput();
  decoder_.write("$GOESTIMED 01/02/2003 04:05:06,STN1.WL," + QByteArray::number(kReadings + 1) +
                 "\n");
  ASSERT_TRUE(WaitUntil([&] { return StoredCount() == kReadings + 1; }, 30000));
  // The reading after the last outage has ended it.
  const int outages = Count("Error 2301: ");
  EXPECT_EQ(Count("Error 2303: The intake journal works again; "), outages) << ServerOutput();
  server_.terminate();
  ASSERT_TRUE(ServerEnds());
  int not_journalled = 0;
  const std::string out = ServerOutput();
  const std::string resumed = "Error 2303: The intake journal works again; ";
  for (size_t at = out.find(resumed); at != std::string::npos; at = out.find(resumed, at + 1)) {
    not_journalled += std::stoi(out.substr(at + resumed.size()));
  }
  std::cout << "journal of 1 MB, " << kReadings << " readings queued: " << outages << " outage(s), "
            << not_journalled << " readings not journalled, all stored\n";
  EXPECT_GE(outages, 1);
  EXPECT_GT(not_journalled, 0);
  EXPECT_LT(not_journalled, kReadings);
  const std::map<int, int> stored = Stored();
  EXPECT_EQ(static_cast<int>(stored.size()), kReadings + 1);
  EXPECT_EQ(StoredCount(), kReadings + 1);
}

// The SQL option alone, on an SQLite file of the test's folder that another
// process can lock; every reading has a time of its own (its number in
// seconds after 01/02/2003 00:00:00), so the table holds each once.
constexpr char kSqlOption[] = R"(
[DataServer]
OptionList = SQL1
PrimaryName = QVData
[StorageOption SQL1]
OptionNumber = 1
Enabled = TRUE
StoreType = 4
DatabaseName = QVData
KeepDays = 0
LogFolder = LOG\SQL\
TimedSensors = *
RealtimeSensors = *
)";

class JournalSqlTest : public JournalCrashTest {
 protected:
  void SetUp() override {
    JournalCrashTest::SetUp();
    if (HasFatalFailure()) return;
    QDir(dir_.path()).mkpath("data");
    Write("aliases.conf", "[QVDATA]\nengine = sqlite\npath = QVData.db\n");
    qputenv("QV_DATA_DIR", QFile::encodeName(dir_.filePath("data")));
    qputenv("QV_ALIASES", QFile::encodeName(dir_.filePath("aliases.conf")));
    for (const QStringList& args : {QStringList{"create", "QVData"},
                                    QStringList{"load", "QVData", dir_.filePath("qvsetup.ini")}}) {
      QProcess qvdb;
      qvdb.setWorkingDirectory(dir_.path());
      qvdb.setProcessChannelMode(QProcess::ForwardedChannels);
      qvdb.start(QV_QVDB_PROGRAM, args);
      ASSERT_TRUE(qvdb.waitForFinished(30000));
      ASSERT_EQ(qvdb.exitCode(), 0) << args.join(' ').toStdString();
    }
  }
  void TearDown() override {
    ReleaseDatabase();
    JournalCrashTest::TearDown();
    qunsetenv("QV_DATA_DIR");
    qunsetenv("QV_ALIASES");
  }
  QByteArray SetupText() const override { return SetupWith(kSqlOption); }

  // Readings `first` to `last`, a line each, reading n at n seconds.
  static QByteArray TimedReadings(int first, int last) {
    QByteArray text;
    for (int n = first; n <= last; ++n) text += "$GOESTIMED " + TimedText(n) + "\n";
    return text;
  }
  static QByteArray TimedText(int n) {
    const QDateTime base(QDate(2003, 1, 2), QTime(0, 0));
    return base.addSecs(n).toString("MM/dd/yyyy hh:mm:ss").toLatin1() + ",STN1.WL," +
           QByteArray::number(n);
  }
  QString DatabaseFile() const { return dir_.filePath("data/QVData.db"); }
  // The sqlite3 client holds the file in an exclusive transaction until
  // ReleaseDatabase.
  void LockDatabase() {
    locker_.setProcessChannelMode(QProcess::MergedChannels);
    locker_.start("sqlite3", {DatabaseFile()});
    ASSERT_TRUE(locker_.waitForStarted(10000));
    locker_.write(".timeout 10000\nBEGIN EXCLUSIVE;\nSELECT 'lock' || 'ed';\n");
    ASSERT_TRUE(WaitUntil([&] { return locker_.peek(100).contains("locked"); }, 15000));
  }
  void ReleaseDatabase() {
    if (locker_.state() == QProcess::NotRunning) return;
    locker_.write("COMMIT;\n.quit\n");
    locker_.closeWriteChannel();
    if (!locker_.waitForFinished(10000)) locker_.kill();
  }
  // The answer of the sqlite3 client to `sql` on the database.
  std::string Query(const QString& sql) const {
    QProcess client;
    client.start("sqlite3", {DatabaseFile(), sql});
    client.waitForFinished(30000);
    return client.readAllStandardOutput().trimmed().toStdString();
  }
  // The number the sqlite3 client answers to `sql` (0 for no answer).
  int QueryNumber(const QString& sql) const {
    const std::string answer = Query(sql);
    return answer.empty() ? 0 : std::stoi(answer);
  }
  int StoredRows() const { return QueryNumber("SELECT COUNT(*) FROM QV_DATA1"); }
  int StoredValues() const {
    return QueryNumber("SELECT COUNT(DISTINCT CAST(ED_VALUE AS INTEGER)) FROM QV_DATA1");
  }
  // The readings in backup logs not yet written back.
  int BackupLines() const {
    int lines = 0;
    for (const QFileInfo& file : QDir(dir_.filePath("LOG/SQL")).entryInfoList(QDir::Files)) {
      if (file.fileName().contains(".replayed")) continue;
      QFile log(file.filePath());
      if (log.open(QIODevice::ReadOnly)) lines += static_cast<int>(log.readAll().count('\n'));
    }
    return lines;
  }
  // Publishes one reading through the decoder stand-in's control object; it
  // has left the stand-in for the bus when the call returns.
  void Publish(const QByteArray& text) {
    QDBusMessage call =
        QDBusMessage::createMethodCall("net.quvanet.QVDecode", "/net/quvanet/QVDecode",
                                       "net.quvanet.Acquisition.Control", "Publish");
    call.setArguments({QStringLiteral("$GOESTIMED"), QString::fromLatin1(text)});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  }

  // What a stop with a backlog came to.
  struct TStopFigures {
    double Seconds = -1;  // -1: cut after the bound and 2 s
    int Left = -1;        // the worker's count of records not stored
    int Kept = -1;        // the journal's count of readings kept
    int InBackup = 0;
  };
  static constexpr int kBacklog = 8000;
  static constexpr int kBoundSeconds = 10;  // the default drain bound
  // Queues kBacklog readings behind a paused storage, brings the fault,
  // resumes and stops the server with SIGTERM, allowing its bound and 2 s.
  TStopFigures StopWithBacklog(const std::string& fault, const std::function<void()>& bring_fault) {
    TStopFigures stop;
    StartDecoder({"--stdin"}, 0);
    StartServer();
    PauseStorage(true);
    decoder_.write(TimedReadings(1, kBacklog));
    EXPECT_TRUE(WaitUntil(
        [&] { return ReadJournal(JournalFolder()).AfterCheckpoint.size() == kBacklog; }, 60000))
        << ServerOutput();
    bring_fault();
    PauseStorage(false);
    stop.Seconds = TerminateServer((kBoundSeconds + 2) * 1000);
    stop.Left = NumberBefore("Data storage thread stopped with ", " unprocessed records");
    stop.Kept = NumberBefore("Intake journal: ", " readings not yet stored are kept");
    stop.InBackup = BackupLines();
    decoder_.terminate();
    decoder_.waitForFinished(10000);
    std::cout << "stop with " << kBacklog << " queued and " << fault << ": "
              << (stop.Seconds < 0 ? std::string("cut after the bound")
                                   : std::to_string(stop.Seconds) + " s")
              << ", left " << stop.Left << ", kept in the journal " << stop.Kept
              << ", in the backup log " << stop.InBackup << "\n";
    return stop;
  }

  QProcess locker_;
};

// A stop while the database is locked by another process, with 8,000
// readings queued: the stop ends within its drain bound (10 s by default)
// and 2 s, whatever the lock does; what it could not store is in the
// backup log or kept in the journal and counted, and the next start, the
// lock gone, stores every reading once.
TEST_F(JournalSqlTest, AStopEndsWithinItsBoundWhileTheDatabaseIsLocked) {
  const TStopFigures stop = StopWithBacklog("the database locked", [&] { LockDatabase(); });
  ASSERT_GE(stop.Seconds, 0) << "the stop outlasted its bound and 2 s\n" << ServerOutput();
  EXPECT_GT(stop.Left, 0) << ServerOutput();
  EXPECT_EQ(stop.Kept, stop.Left);
  EXPECT_EQ(StoredRows() + stop.InBackup + stop.Left, kBacklog);

  ReleaseDatabase();
  StartServer();
  EXPECT_EQ(NumberBefore("Intake journal: ", " readings not stored before the last stop"),
            stop.Left);
  ASSERT_TRUE(WaitUntil([&] { return StoredRows() == kBacklog && BackupLines() == 0; }, 120000))
      << StoredRows() << " stored, " << BackupLines() << " in the backup log\n"
      << ServerOutput();
  EXPECT_EQ(StoredValues(), kBacklog);
}

// The same stop with the database unreachable (a PostgreSQL server whose
// socket is not there): within the bound as well, every reading in the
// backup log or kept in the journal.
TEST_F(JournalSqlTest, AStopEndsWithinItsBoundWhileTheDatabaseIsUnreachable) {
  Write("aliases.conf", "[QVDATA]\nengine = postgresql\nconnection = host=" +
                            dir_.filePath("no-server").toLatin1() +
                            " port=5432 dbname=qvdata user=qv connect_timeout=2\n");
  ready_line_ = "Error 504: Unable to connect";
  const TStopFigures stop = StopWithBacklog("the database unreachable", [] {});
  ASSERT_GE(stop.Seconds, 0) << "the stop outlasted its bound and 2 s\n" << ServerOutput();
  EXPECT_EQ(stop.Kept, stop.Left);
  EXPECT_EQ(stop.InBackup + std::max(stop.Left, 0), kBacklog);
}

// Readings that arrive while a stop drains (stretched here by a locked
// database) are not lost without a word: with the journal they are kept
// for the next start and stored then; without it each is reported.
TEST_F(JournalSqlTest, ReadingsArrivingDuringAStopAreKeptOrReported) {
  constexpr int kQueued = 100;
  constexpr int kDuringStop = 300;
  for (const bool journal : {true, false}) {
    SCOPED_TRACE(journal ? "journal" : "--no-journal");
    QDir(JournalFolder()).removeRecursively();
    QDir(dir_.filePath("LOG")).removeRecursively();
    QFile::remove(dir_.filePath("server.out"));
    Query("DELETE FROM QV_DATA1");
    starts_ = 0;
    StartDecoder({"--stdin"}, 0);
    // High detail: the server says when it has received each reading.
    QStringList options = {"--stop-drain", "5", "--detail", "high"};
    if (!journal) options << "--no-journal";
    StartServer(options);
    LockDatabase();
    decoder_.write(TimedReadings(1, kQueued));
    ASSERT_TRUE(WaitUntil([&] { return Count("Received data from ") >= kQueued; }, 30000))
        << ServerOutput();
    PumpFor(300);  // the worker meets the lock
    server_.terminate();
    PumpFor(200);
    for (int n = kQueued + 1; n <= kQueued + kDuringStop; ++n) Publish(TimedText(n));
    ASSERT_EQ(server_.state(), QProcess::Running)
        << "the stop ended before the readings were sent\n"
        << ServerOutput();
    ASSERT_TRUE(ServerEnds(30000)) << ServerOutput();
    ReleaseDatabase();
    decoder_.terminate();
    ASSERT_TRUE(decoder_.waitForFinished(10000));
    if (!journal) {
      int reported = 0;
      for (int n = kQueued + 1; n <= kQueued + kDuringStop; ++n) {
        reported +=
            Said("Error 637: Shutting down; reading not stored: " + TimedText(n).toStdString());
      }
      EXPECT_EQ(reported, kDuringStop) << ServerOutput();
      continue;
    }
    StartDecoder({"--stdin"}, 0);
    StartServer();
    ASSERT_TRUE(WaitUntil([&] { return StoredRows() == kQueued + kDuringStop; }, 120000))
        << StoredRows() << " stored\n"
        << ServerOutput();
    EXPECT_EQ(StoredValues(), kQueued + kDuringStop);
    server_.terminate();
    ASSERT_TRUE(ServerEnds());
    decoder_.terminate();
    ASSERT_TRUE(decoder_.waitForFinished(10000));
  }
}

}  // namespace
}  // namespace qv
