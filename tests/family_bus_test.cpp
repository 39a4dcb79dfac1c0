// The parameter refresh and the connections to the family's programs, run
// against the stand-ins as real processes on a private bus.
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "intake/input_item.h"
#include "intake/source_ids.h"
#include "platform/bus/bus_names.h"
#include "tests/bus_test_support.h"
#include "text/formatter.h"

namespace qv {
namespace {

constexpr char kDecodeSubscribed[] = "{661CE1D3-AE03-4908-953E-882972DADD6D} ";

// A setup with one enabled log option (the primary) and one disabled one,
// the GOES decoder in use when `decoder` is set.
std::string SetupWithLogOption(const QString& folder, bool decoder) {
  std::string log = QDir(folder).filePath("LOG").toStdString() + "/";
  return "[General]\nDecoderInUse = " + std::string(decoder ? "1" : "0") +
         "\n"
         "[DataServer]\nOptionList = LOG1,LOG2\nPrimaryName = QVLog\n"
         "[StorageOption LOG1]\nEnabled = TRUE\nStoreType = 3\nDatabaseName = QVLog\n"
         "LogFolder = " +
         log +
         "\n"
         "[StorageOption LOG2]\nEnabled = FALSE\nStoreType = 3\nDatabaseName = QVLogOff\n"
         "LogFolder = " +
         log +
         "off/\n"
         "[Sensor STN1:WL]\nEnable = TRUE\n";
}

using FamilyBusRefreshTest = FamilyBusTest;

TEST_F(FamilyBusRefreshTest, RefreshStartsTheSetupApplicationAndSucceeds) {
  WriteSetupFile(SetupWithLogOption(dir_.path(), false));
  ASSERT_FALSE(bus_->IsRunning(TFamilyApp::kSetup));
  EXPECT_TRUE(control_->NotReady());

  EXPECT_TRUE(control_->RefreshParameters());
  EXPECT_TRUE(bus_->IsRunning(TFamilyApp::kSetup));
  EXPECT_FALSE(control_->NotReady());
  EXPECT_TRUE(pipeline_->WorkerRunning());
  EXPECT_EQ(view_.Caption, "QV RuraDodud (local)");
  EXPECT_EQ(view_.CountOf("Retrieving setup parameters from QV Setup.."), 1);
  EXPECT_TRUE(view_.StorageSelected);
  EXPECT_EQ(view_.PrimaryText, "QVLog");
  EXPECT_EQ(control_->Groups().PrimaryName, "QVLog");
}

TEST_F(FamilyBusRefreshTest, DisabledStorageOptionIsNotCreated) {
  WriteSetupFile(SetupWithLogOption(dir_.path(), false));
  StartSetup();
  ASSERT_TRUE(control_->RefreshParameters());
  ASSERT_EQ(control_->Groups().Count(), 1u);
  EXPECT_EQ(control_->Groups().Item(0).Setup.OptionKey, "LOG1");
  EXPECT_FALSE(view_.AnyContains("QVLogOff"));
  EXPECT_FALSE(view_.AnyContains("off/"));
}

TEST_F(FamilyBusRefreshTest, NoStorageOptionsShowNoPrimaryStorageAndFail) {
  WriteSetupFile("[DataServer]\nOptionList =\n");
  StartSetup();
  EXPECT_FALSE(control_->RefreshParameters());
  EXPECT_FALSE(view_.StorageSelected);
  EXPECT_EQ(view_.PrimaryText, "No primary storage");
  EXPECT_TRUE(control_->NotReady());
  EXPECT_FALSE(pipeline_->WorkerRunning());
}

// Readings of the GOES decoder reach both options of the first setup; the
// operator then removes every option: none may stay connected or store.
TEST_F(FamilyBusRefreshTest, EmptiedOptionListRemovesTheOldOptions) {
  const std::string folder = dir_.path().toStdString();
  WriteSetupFile(
      "[General]\nDecoderInUse = 1\n"
      "[DataServer]\nOptionList = LOG1,LOG2\nPrimaryName = QVLog\n"
      "[StorageOption LOG1]\nEnabled = TRUE\nStoreType = 3\nDatabaseName = QVLog\n"
      "LogFolder = " +
      folder +
      "/one/\n"
      "[StorageOption LOG2]\nEnabled = TRUE\nStoreType = 3\nDatabaseName = QVLog2\n"
      "LogFolder = " +
      folder +
      "/two/\n"
      "[Sensor STN1:WL]\nEnable = TRUE\n");
  StartSetup();
  StartStandIn("qvdecode", TFamilyApp::kDecode);
  ASSERT_TRUE(control_->RefreshParameters());
  ASSERT_EQ(control_->Groups().Count(), 2u);
  const QString one = dir_.filePath("one/20030102.log");
  const QString two = dir_.filePath("two/20030102.log");
  auto size_of = [](const QString& path) { return QFileInfo(path).size(); };
  // The server's signal match may reach the bus a little after the refresh
  // returned: the reading goes out again until both options have it, and
  // whatever was still on its way lands before the sizes are taken.
  bool stored = false;
  for (int attempt = 0; attempt < 5 && !stored; ++attempt) {
    CallControl(TFamilyApp::kDecode, "Publish",
                {QStringLiteral("$GOESTIMED"), QStringLiteral("01/02/2003 04:05:06,STN1.WL,12.5")});
    stored = WaitFor([&] { return size_of(one) > 0 && size_of(two) > 0; }, 2000);
  }
  ASSERT_TRUE(stored);
  PumpFor(500);
  DrainOutput();
  const qint64 stored_one = size_of(one);
  const qint64 stored_two = size_of(two);

  WriteSetupFile(
      "[General]\nDecoderInUse = 1\n[DataServer]\nOptionList =\n"
      "[Sensor STN1:WL]\nEnable = TRUE\n");
  RunProgram("qvsetup", {"--reload"});
  EXPECT_FALSE(control_->RefreshParameters());  // nothing to store into
  EXPECT_EQ(control_->Groups().Count(), 0u);
  EXPECT_FALSE(view_.StorageSelected);
  EXPECT_EQ(view_.PrimaryText, "No primary storage");
  EXPECT_EQ(view_.CountOf(""), 0) << "an empty status line";
  EXPECT_FALSE(pipeline_->WorkerRunning());

  CallControl(TFamilyApp::kDecode, "Publish",
              {QStringLiteral("$GOESTIMED"), QStringLiteral("01/02/2003 04:10:06,STN1.WL,13.5")});
  PumpFor(500);
  DrainOutput();
  EXPECT_EQ(size_of(one), stored_one);
  EXPECT_EQ(size_of(two), stored_two);
  EXPECT_EQ(pipeline_->Input().Count(), 0);
}

TEST_F(FamilyBusRefreshTest, SetupNeverLoadedFailsTheRefresh) {
  WriteSetupFile(SetupWithLogOption(dir_.path(), true) + "[Values]\nSetupLoad = LOADING\n");
  StartSetup();
  StartStandIn("qvdecode", TFamilyApp::kDecode);
  EXPECT_FALSE(control_->RefreshParameters());
  EXPECT_EQ(view_.CountOf("Error 1004: Unknown Refresh Exception"), 1);
  EXPECT_TRUE(control_->NotReady());
  EXPECT_FALSE(pipeline_->WorkerRunning());
  EXPECT_FALSE(control_->IsAppConnected(TFamilyApp::kDecode));
  EXPECT_EQ(view_.Caption, "QV RuraDodud (local)");
  // Not ready: readings are queued for the worker of the refresh that is
  // retried on the reconnect tick, not dropped.
  EXPECT_TRUE(control_->RefreshRetryDue());
  pipeline_->IntakeReading("{5CADF17C-25A5-49F9-A72B-1BE35D6D85BD}", "$GOESTIMED",
                           "01/02/2003 04:05:06,STN1.WL,12.5");
  EXPECT_EQ(pipeline_->Input().Count(), 1);
}

TEST_F(FamilyBusRefreshTest, SetupThatCannotBeStartedLeavesTheSystemNotReady) {
  qputenv("QVSETUP_FILE", dir_.filePath("missing.ini").toLocal8Bit());  // qvsetup refuses to run
  EXPECT_FALSE(control_->RefreshParameters());
  EXPECT_EQ(view_.CountOf("Error 4: An instance of the \"QVSetup.Applications\" OLE Automation "
                          "class could not be created.  Is QV Setup running? (QV Setup is not "
                          "running and did not start)"),
            1);
  EXPECT_TRUE(control_->NotReady());
}

// Another program holds the setup application's name but does not answer
// as it: the refresh reports Error 4 with the bus's reason, and is retried
// on the reconnect tick, which succeeds once the real one runs.
TEST_F(FamilyBusRefreshTest, AProgramThatIsNotTheSetupApplicationIsReportedWithTheReason) {
  QDBusConnection impostor = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "impostor");
  ASSERT_TRUE(impostor.registerService("net.quvanet.QVSetup"));
  EXPECT_FALSE(control_->RefreshParameters());
  const std::string prefix =
      "Error 4: An instance of the \"QVSetup.Applications\" OLE Automation class could not be "
      "created.  Is QV Setup running? (";
  ASSERT_FALSE(view_.Lines.empty());
  const auto line = std::find_if(view_.Lines.begin(), view_.Lines.end(),
                                 [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  ASSERT_NE(line, view_.Lines.end());
  EXPECT_GT(line->size(), prefix.size() + 1) << "the reason is empty: " << *line;
  EXPECT_TRUE(control_->RefreshRetryDue());
  impostor.unregisterService("net.quvanet.QVSetup");
  QDBusConnection::disconnectFromBus("impostor");
  WriteSetupFile(SetupWithLogOption(dir_.path(), false));
  StartSetup();
  control_->ReconnectTimerTick();
  EXPECT_TRUE(pipeline_->WorkerRunning());
  EXPECT_FALSE(control_->RefreshRetryDue());
}

// A setup application slow to reach the bus: the system asks for it twice
// while the first start is on its way (a refresh retried before the program
// owns its name). Only one copy is started; once it has ended, a start
// starts a new one.
TEST_F(FamilyBusRefreshTest, AProgramWhoseStartIsAwaitedIsNotStartedAgain) {
  WriteSetupFile(SetupWithLogOption(dir_.path(), false));
  QDir(dir_.path()).mkpath("slow");
  const QString starts = dir_.filePath("starts.txt");
  const QString wrapper = dir_.filePath("slow/qvsetup");
  {
    QFile script(wrapper);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(("#!/bin/sh\necho started >>'" + starts + "'\nsleep 2\nexec '" +
                  StandInPath("qvsetup") + "' \"$@\"\n")
                     .toLocal8Bit());
  }
  QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(dir_.filePath("slow")) + ":" + path);
  auto started = [&] {
    QFile file(starts);
    return file.open(QIODevice::ReadOnly) ? static_cast<int>(file.readAll().count('\n')) : 0;
  };

  ASSERT_TRUE(bus_->StartProgram(TFamilyApp::kSetup));
  ASSERT_TRUE(WaitUntil([&] { return started() == 1; }));
  EXPECT_TRUE(bus_->StartProgram(TFamilyApp::kSetup)) << "the awaited start counts as started";
  ASSERT_TRUE(WaitUntil([&] { return bus_->IsRunning(TFamilyApp::kSetup); }, 10000));
  PumpFor(2500);  // a second copy would have said so by now
  EXPECT_EQ(started(), 1);

  RunProgram("qvsetup", {"--quit"});
  ASSERT_TRUE(WaitUntil([&] { return !bus_->IsRunning(TFamilyApp::kSetup); }));
  PumpFor(200);  // the process itself ends after its name
  ASSERT_TRUE(bus_->StartProgram(TFamilyApp::kSetup));
  EXPECT_TRUE(WaitUntil([&] { return started() == 2; }));
  EXPECT_TRUE(WaitUntil([&] { return bus_->IsRunning(TFamilyApp::kSetup); }, 10000));
  qputenv("PATH", path);
}

// A second copy of a stand-in whose name is owned ends at once with a
// message, before it reads anything (here a file that does not exist); the
// first keeps its name.
TEST_F(FamilyBusRefreshTest, ASecondStandInEndsAtOnceWhenItsNameIsOwned) {
  struct Case {
    QString Program;
    TFamilyApp App;
    QStringList FirstArgs;
  };
  WriteSetupFile(SetupWithLogOption(dir_.path(), false));
  for (const Case& c :
       {Case{"qvsetup", TFamilyApp::kSetup, {"--file", dir_.filePath("qvsetup.ini")}},
        Case{"qvdecode", TFamilyApp::kDecode, {"--stay"}}}) {
    SCOPED_TRACE(c.Program.toStdString());
    StartStandIn(c.Program, c.App, c.FirstArgs);
    QProcess second;
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(StandInPath(c.Program), {"--file", dir_.filePath("missing.txt")});
    ASSERT_TRUE(second.waitForFinished(10000));
    const std::string said = second.readAll().toStdString();
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_NE(said.find(FamilyBusName(c.App).toStdString() + " is owned already"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("missing.txt"), std::string::npos) << said;
    EXPECT_TRUE(bus_->IsRunning(c.App));
  }
}

using FamilyBusSiblingTest = FamilyBusTest;

TEST_F(FamilyBusSiblingTest, DecoderInUseButNotRunningIsReportedOnEachTickThenConnected) {
  WriteSetupFile(SetupWithLogOption(dir_.path(), true));
  StartSetup();
  EXPECT_TRUE(control_->RefreshParameters());  // the decoder's absence does not fail it
  EXPECT_EQ(view_.CountOf("Error 652: QV Decode not running."), 1);
  EXPECT_EQ(view_.CountOf("Error 1000: Unable to connect to QV Decode Interface"), 1);
  control_->ReconnectTimerTick();
  control_->ReconnectTimerTick();
  EXPECT_EQ(view_.CountOf("Error 652: QV Decode not running."), 3);
  EXPECT_EQ(view_.CountOf("Error 1000: Unable to connect to QV Decode Interface"), 3);
  EXPECT_FALSE(view_.AnyContains("QV Rtu"));  // not in use: not looked for

  StartStandIn("qvdecode", TFamilyApp::kDecode);
  pipeline_->Shared().DetailLevel.store(kDetailHigh);
  control_->ReconnectTimerTick();
  EXPECT_TRUE(control_->IsAppConnected(TFamilyApp::kDecode));
  EXPECT_EQ(view_.CountOf("Connected to QV Decode COM interface"), 1);
  EXPECT_EQ(view_.CountOf("Error 652: QV Decode not running."), 3);
  const QString own = kDecodeSubscribed;
  EXPECT_EQ(CallControl(TFamilyApp::kDecode, "Subscriptions"),
            (QStringList{own + "$GOESTIMED", own + "$GOESRANDOM", own + "$LASTUPDATE",
                         own + "$QUALITY", own + "$BATTERY"}));
  // A connected application is left alone by later ticks.
  control_->ReconnectTimerTick();
  EXPECT_EQ(CallControl(TFamilyApp::kDecode, "Subscriptions").size(), 5);
}

TEST_F(FamilyBusSiblingTest, EveryApplicationInUseGetsItsOwnTags) {
  WriteSetupFile(SetupWithLogOption(dir_.path(), true) +
                 "[General]\nRtuInUse = 1\nMBRtuInUse = 1\nDecoderInUse = 1\nMDecoderInUse = 1\n"
                 "MuxInUse = 1\n[RtuServer]\nAppName = QvCalc\n[Mux]\nAppName = QVAlarm\n");
  StartSetup();
  const std::pair<QString, TFamilyApp> programs[] = {
      {"qvdecode", TFamilyApp::kDecode}, {"qvmdecode", TFamilyApp::kMDecode},
      {"qvrtu", TFamilyApp::kRtu},       {"qvmbrtu", TFamilyApp::kMBRtu},
      {"qvcalc", TFamilyApp::kCalc},     {"qvalarm", TFamilyApp::kAlarm}};
  for (const auto& [program, app] : programs) StartStandIn(program, app);
  ASSERT_TRUE(control_->RefreshParameters());
  EXPECT_EQ(control_->AppList(), ";QVCALC;;QVALARM");
  const QString own = kDecodeSubscribed;
  EXPECT_EQ(CallControl(TFamilyApp::kMBRtu, "Subscriptions"),
            (QStringList{own + "$REALTIME", own + "$TIMETAG", own + "$LASTUPDATE",
                         own + "$LASTPOLLE", own + "$QUALITY", own + "$BATTERY"}));
  EXPECT_EQ(CallControl(TFamilyApp::kRtu, "Subscriptions").value(3), own + "$LASTPOLL");
  EXPECT_EQ(CallControl(TFamilyApp::kMDecode, "Subscriptions").size(), 5);
  EXPECT_EQ(CallControl(TFamilyApp::kCalc, "Subscriptions"),
            (QStringList{own + "$REALTIME", own + "$TIMETAG"}));
  EXPECT_EQ(CallControl(TFamilyApp::kAlarm, "Subscriptions").size(), 2);
  for (const auto& [program, app] : programs) EXPECT_TRUE(control_->IsAppConnected(app));
}

TEST_F(FamilyBusSiblingTest, ShutdownEventDisconnectsTheApplication) {
  WriteSetupFile(SetupWithLogOption(dir_.path(), true));
  StartSetup();
  StartStandIn("qvdecode", TFamilyApp::kDecode);
  ASSERT_TRUE(control_->RefreshParameters());
  ASSERT_TRUE(control_->IsAppConnected(TFamilyApp::kDecode));
  timer_->Stop();

  CallControl(TFamilyApp::kDecode, "Quit");
  ASSERT_TRUE(WaitFor([&] { return !control_->IsAppConnected(TFamilyApp::kDecode); }));
  EXPECT_EQ(view_.CountOf("QV Decode shutdown command received"), 1);
  EXPECT_TRUE(timer_->IsActive());  // restarted to look for it again
  EXPECT_FALSE(bus_->IsConnected(TFamilyApp::kDecode));

  // Back again: the next tick connects it anew. The old instance must have
  // left the bus first, or the new one cannot take the name.
  ASSERT_TRUE(WaitFor([&] { return !bus_->IsRunning(TFamilyApp::kDecode); }));
  StartStandIn("qvdecode", TFamilyApp::kDecode);
  control_->ReconnectTimerTick();
  EXPECT_TRUE(control_->IsAppConnected(TFamilyApp::kDecode));
}

TEST_F(FamilyBusSiblingTest, PublishedReadingArrivesAsRecordsInTheInputQueue) {
  WriteSetupFile(SetupWithLogOption(dir_.path(), true));
  StartSetup();
  StartStandIn("qvdecode", TFamilyApp::kDecode);
  ASSERT_TRUE(control_->RefreshParameters());
  pipeline_->Shared().PauseStore.store(true);  // the worker leaves the records queued

  CallControl(TFamilyApp::kDecode, "Publish",
              {QStringLiteral("$GOESTIMED"),
               QStringLiteral("01/02/2003 04:05:06,STN1.WL,12.5,STN1.TA,3.0")});
  ASSERT_TRUE(WaitFor([&] { return pipeline_->Input().Count() == 2; }));
  std::unique_ptr<TInputSensorItem> first, second;
  ASSERT_TRUE(pipeline_->Input().Pop(first));
  ASSERT_TRUE(pipeline_->Input().Pop(second));
  EXPECT_EQ(first->Station, "STN1");
  EXPECT_EQ(first->Sensor, "WL");
  EXPECT_EQ(first->Value, "12.5");
  EXPECT_EQ(second->Sensor, "TA");
  EXPECT_EQ(second->Value, "3.0");
  EXPECT_EQ(first->Source, rsDecode);
  EXPECT_EQ(first->TimeTag, EncodeTimeValue(2003, 1, 2, 4, 5, 6));
  // Let the worker leave its paused wait before it is stopped: a stop that
  // lands in that wait while the queue runs empty is not seen by the worker.
  pipeline_->Shared().PauseStore.store(false);
  PumpFor(50);
}

// Readings published while the main thread handles no events wait in the
// bus connection for it. A refresh that begins then must not lose them: the
// decoder stays connected through it and is subscribed again, and once its
// setup no longer has it in use a later refresh lets it go.
TEST_F(FamilyBusSiblingTest, ReadingsOnTheirWayWhenARefreshBeginsReachTheQueue) {
  WriteSetupFile(SetupWithLogOption(dir_.path(), true));
  StartSetup();
  StartStandIn("qvdecode", TFamilyApp::kDecode);
  ASSERT_TRUE(control_->RefreshParameters());
  pipeline_->Shared().PauseStore.store(true);  // the new worker leaves them queued
  constexpr int kReadings = 200;
  for (int n = 0; n < kReadings; ++n) {
    CallControl(TFamilyApp::kDecode, "Publish",
                {QStringLiteral("$GOESTIMED"), QStringLiteral("01/02/2003 04:%1:%2,STN1.WL,%3")
                                                   .arg(n / 60, 2, 10, QLatin1Char('0'))
                                                   .arg(n % 60, 2, 10, QLatin1Char('0'))
                                                   .arg(n)});
  }
  ASSERT_TRUE(control_->RefreshParameters());
  EXPECT_TRUE(WaitFor([&] { return pipeline_->Input().Count() == kReadings; }))
      << pipeline_->Input().Count() << " queued";
  EXPECT_TRUE(control_->IsAppConnected(TFamilyApp::kDecode));
  EXPECT_EQ(CallControl(TFamilyApp::kDecode, "Subscriptions").size(), 10);

  WriteSetupFile(SetupWithLogOption(dir_.path(), false));
  RunProgram("qvsetup", {"--reload"});
  ASSERT_TRUE(control_->RefreshParameters());
  EXPECT_FALSE(control_->IsAppConnected(TFamilyApp::kDecode));
  EXPECT_FALSE(bus_->IsConnected(TFamilyApp::kDecode));
  CallControl(TFamilyApp::kDecode, "Publish",
              {QStringLiteral("$GOESTIMED"), QStringLiteral("01/02/2003 05:00:00,STN1.WL,1")});
  PumpFor(300);
  EXPECT_EQ(pipeline_->Input().Count(), kReadings);  // not in use: not received

  pipeline_->Shared().PauseStore.store(false);
  const QString log = dir_.filePath("LOG/20030102.log");
  auto logged_lines = [&] {
    QFile file(log);
    return file.open(QIODevice::ReadOnly) ? static_cast<int>(file.readAll().count('\n')) : 0;
  };
  EXPECT_TRUE(WaitFor([&] { return logged_lines() == kReadings; }, 15000)) << logged_lines();
}

// A sibling that publishes and ends while the main thread is busy (a refresh
// waiting for the worker, say): its readings were received before it ended,
// and releasing it when the next refresh finds it gone must not drop them.
TEST_F(FamilyBusSiblingTest, ReadingsOfASiblingThatEndedBeforeItsReleaseReachTheQueue) {
  WriteSetupFile(SetupWithLogOption(dir_.path(), true));
  StartSetup();
  StartStandIn("qvdecode", TFamilyApp::kDecode);
  QProcess* decode = processes_.back().get();
  ASSERT_TRUE(control_->RefreshParameters());
  timer_->Stop();
  pipeline_->Shared().PauseStore.store(true);  // the new worker leaves them queued
  constexpr int kReadings = 200;
  for (int n = 0; n < kReadings; ++n) {
    CallControl(TFamilyApp::kDecode, "Publish",
                {QStringLiteral("$GOESTIMED"), QStringLiteral("01/02/2003 04:%1:%2,STN1.WL,%3")
                                                   .arg(n / 60, 2, 10, QLatin1Char('0'))
                                                   .arg(n % 60, 2, 10, QLatin1Char('0'))
                                                   .arg(n)});
  }
  // Gone without a word, and no event handled meanwhile.
  decode->kill();
  ASSERT_TRUE(decode->waitForFinished(5000));
  for (int n = 0; n < 250 && bus_->IsRunning(TFamilyApp::kDecode); ++n) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(bus_->IsRunning(TFamilyApp::kDecode));

  ASSERT_TRUE(control_->RefreshParameters());
  EXPECT_FALSE(control_->IsAppConnected(TFamilyApp::kDecode));
  EXPECT_TRUE(WaitFor([&] { return pipeline_->Input().Count() == kReadings; }, 3000))
      << pipeline_->Input().Count() << " queued";
}

TEST_F(FamilyBusSiblingTest, GeneratorReadingsFromAStandInReachTheQueue) {
  WriteSetupFile(SetupWithLogOption(dir_.path(), true));
  StartSetup();
  StartStandIn("qvacq", TFamilyApp::kDecode,
               {"--as", "decode", "--generate", "--count", "20", "--sensors", "3", "--stay"});
  ASSERT_TRUE(control_->RefreshParameters());
  pipeline_->Shared().PauseStore.store(true);
  // Publishing starts with the subscriptions: 20 readings of 3 sensors.
  EXPECT_TRUE(WaitFor([&] { return pipeline_->Input().Count() == 60; }));
}

// Storage paused while the GOES decoder publishes 50,000 readings: the input
// queue fills, and every reading arriving while the intake waits for room
// must neither nest another waiting intake (the stack would overflow) nor
// be lost. Once storage resumes, each reading is stored once, in order.
TEST_F(FamilyBusSiblingTest, FiftyThousandReadingsWhileStoragePausedAreStoredOnceInOrder) {
  constexpr int kReadings = 50000;
  constexpr int kStations = 5;
  const std::string folder = dir_.path().toStdString();
  std::string setup =
      "[General]\nDecoderInUse = 1\n"
      "[DataServer]\nOptionList = LOG1\nPrimaryName = QVLog\n"
      "[StorageOption LOG1]\nEnabled = TRUE\nStoreType = 3\n"
      "DatabaseName = QVLog\nLogFolder = " +
      folder + "/log/\n";
  for (int s = 1; s <= kStations; ++s) setup += FormatText("[Sensor STN%i:WL]\nEnable = TRUE\n", s);
  WriteSetupFile(setup);
  {
    // One reading a second from midnight, value n, stations in turn.
    std::ofstream readings(folder + "/readings.txt");
    const TimeValue start = EncodeTimeValue(2003, 1, 2, 0, 0, 0);
    for (int n = 0; n < kReadings; ++n) {
      readings << FormatText("$GOESTIMED %j,STN%i.WL,%i\n", start + n, n % kStations + 1, n);
    }
  }
  StartSetup();
  StartStandIn(
      "qvacq", TFamilyApp::kDecode,
      {"--as", "decode", "--file", QString::fromStdString(folder + "/readings.txt"), "--stay"});
  pipeline_->Shared().PauseStore.store(true);
  ASSERT_TRUE(control_->RefreshParameters());

  // The timer also runs while the intake waits in the full queue: it drains
  // the worker's messages and resumes storage once every reading is in.
  TInputStationSensorBuffer& queue = pipeline_->Input();
  bool resumed = false;
  int held_most = 0;
  int deepest = 0;  // pushes waiting one inside another
  QElapsedTimer clock;
  clock.start();
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    DrainOutput();
    held_most = std::max(held_most, queue.HeldCount());
    deepest = std::max(deepest, queue.PushDepth());
    // All in but the one whose push waits for room.
    const int in = queue.Count() + queue.HeldCount() + 1;
    if (!resumed && (in >= kReadings || clock.elapsed() > 90000)) {
      resumed = true;
      pipeline_->Shared().PauseStore.store(false);
      pipeline_->DataAvailable().SignalDataAvailable();
    }
  });
  ticker.start(5);
  const QString log = dir_.filePath("log/20030102.log");
  ASSERT_TRUE(WaitFor(
      [&] {
        return QFileInfo(log).size() > 0 && !queue.HasItems() && resumed && queue.HeldCount() == 0;
      },
      180000));
  EXPECT_GT(held_most, 0) << "no reading arrived while the queue was full";
  EXPECT_EQ(deepest, 1);
  PumpFor(200);
  control_->Shutdown();

  std::ifstream in(log.toStdString());
  std::string line;
  std::vector<int> last(kStations + 1, -1);
  std::vector<bool> seen(kReadings, false);
  int lines = 0, duplicates = 0, out_of_order = 0;
  while (std::getline(in, line)) {
    ++lines;
    // "01/02/2003 00:00:07,STN3.WL,7"
    const size_t at = line.find(",STN");
    ASSERT_NE(at, std::string::npos) << line;
    const int station = std::atoi(line.c_str() + at + 4);
    const int value = std::atoi(line.c_str() + line.rfind(',') + 1);
    ASSERT_TRUE(station >= 1 && station <= kStations && value >= 0 && value < kReadings) << line;
    if (seen[static_cast<size_t>(value)]) ++duplicates;
    seen[static_cast<size_t>(value)] = true;
    if (value <= last[static_cast<size_t>(station)]) ++out_of_order;
    last[static_cast<size_t>(station)] = value;
  }
  EXPECT_EQ(lines, kReadings);
  EXPECT_EQ(duplicates, 0);
  EXPECT_EQ(out_of_order, 0);
}

// The setup application dies (SIGKILL) while readings stream in. Readings of
// a sensor whose setup was received go on being stored, though the answers
// have grown old; the loss of the setup application is reported once; the
// readings of a sensor never answered are reported one by one as not stored.
TEST_F(FamilyBusSiblingTest, SetupApplicationKilledDuringAStream) {
  const std::string folder = dir_.path().toStdString();
  WriteSetupFile(
      "[General]\nDecoderInUse = 1\n"
      "[DataServer]\nOptionList = LOG1\nPrimaryName = QVLog\n"
      "[StorageOption LOG1]\nEnabled = TRUE\nStoreType = 3\nDatabaseName = QVLog\n"
      "LogFolder = " +
      folder +
      "/log/\n"
      "[Sensor STN1:WL]\nEnable = TRUE\n[Sensor STN1:NEW]\nEnable = TRUE\n");
  StartSetup();
  QProcess* setup = processes_.back().get();
  StartStandIn("qvdecode", TFamilyApp::kDecode);
  ASSERT_TRUE(control_->RefreshParameters());
  control_->Params().Cache().SetMaxAge(std::chrono::milliseconds(200));
  const TimeValue start = EncodeTimeValue(2003, 1, 2, 0, 0, 0);
  auto publish = [&](const char* sensor, int n) {
    CallControl(TFamilyApp::kDecode, "Publish",
                {QStringLiteral("$GOESTIMED"),
                 QString::fromStdString(FormatText("%j,STN1.%p,%i", start + 60 * n, sensor, n))});
  };
  const QString log = dir_.filePath("log/20030102.log");
  auto logged_lines = [&] {
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    return static_cast<int>(file.readAll().count('\n'));
  };
  for (int n = 0; n < 10; ++n) publish("WL", n);
  ASSERT_TRUE(WaitFor([&] { return logged_lines() == 10; }));

  setup->kill();
  ASSERT_TRUE(setup->waitForFinished(5000));
  ASSERT_TRUE(WaitUntil([&] { return !bus_->IsRunning(TFamilyApp::kSetup); }));
  PumpFor(400);  // every answer received is now older than the cache keeps it
  for (int n = 10; n < 20; ++n) {
    publish("WL", n);
    if (n % 2 == 0) publish("NEW", n);
  }
  auto count_containing = [&](std::string_view part) {
    int count = 0;
    for (const std::string& line : view_.Lines) count += line.find(part) != std::string::npos;
    return count;
  };
  EXPECT_TRUE(
      WaitFor([&] { return logged_lines() == 20 && count_containing("Error 661") == 5; }, 15000))
      << logged_lines() << " lines logged";
  PumpFor(300);
  DrainOutput();
  EXPECT_EQ(logged_lines(), 20);
  EXPECT_EQ(count_containing("Error 661: QV Setup cannot be reached and the setup of "
                             "\"STN1.NEW\" is not known"),
            5);
  EXPECT_EQ(view_.CountOf("Error 8: QV Setup cannot be reached; the setup values last "
                          "received stay in use"),
            1);
}

using FamilyBusSetupEventTest = FamilyBusTest;

TEST_F(FamilyBusSetupEventTest, RefreshFromTheSetupApplicationActsUnlessItIsOurOwn) {
  WriteSetupFile(SetupWithLogOption(dir_.path(), false));
  StartSetup();
  ASSERT_TRUE(control_->RefreshParameters());
  ASSERT_EQ(view_.CountOf("Retrieving setup parameters from QV Setup.."), 1);

  RunProgram("qvsetup", {"--refresh"});
  ASSERT_TRUE(WaitFor([&] {
    return view_.CountOf("Retrieving setup parameters from QV Setup..") == 2 &&
           !control_->NotReady();
  }));
  EXPECT_EQ(view_.CountOf("Refresh command received"), 1);

  RunProgram("qvsetup", {"--event", "2", "--source", QString::fromLatin1(kOwnSourceId.data())});
  RunProgram("qvsetup", {"--event", "4"});
  PumpFor(500);
  EXPECT_EQ(view_.CountOf("Refresh command received"), 1);
  EXPECT_EQ(view_.CountOf("Retrieving setup parameters from QV Setup.."), 2);
  EXPECT_FALSE(control_->NotReady());
}

TEST_F(FamilyBusSetupEventTest, RefreshEventBringsInTheChangedSetup) {
  WriteSetupFile(SetupWithLogOption(dir_.path(), false));
  StartSetup();
  ASSERT_TRUE(control_->RefreshParameters());
  EXPECT_FALSE(control_->IsInUse(TFamilyApp::kDecode));
  StartStandIn("qvdecode", TFamilyApp::kDecode);

  // The operator puts the decoder in use and tells the family.
  WriteSetupFile(SetupWithLogOption(dir_.path(), true));
  RunProgram("qvsetup", {"--refresh"});
  ASSERT_TRUE(WaitFor([&] { return control_->IsAppConnected(TFamilyApp::kDecode); }));
  EXPECT_TRUE(control_->IsInUse(TFamilyApp::kDecode));
  EXPECT_FALSE(control_->NotReady());
  EXPECT_EQ(CallControl(TFamilyApp::kDecode, "Subscriptions").size(), 5);
}

TEST_F(FamilyBusSetupEventTest, ShutdownFromTheSetupApplicationClosesWithoutAsking) {
  WriteSetupFile(SetupWithLogOption(dir_.path(), false));
  StartSetup();
  ASSERT_TRUE(control_->RefreshParameters());
  ASSERT_TRUE(timer_->IsActive());
  RunProgram("qvsetup", {"--shutdown"});
  ASSERT_TRUE(WaitFor([&] { return view_.Closed; }));
  EXPECT_EQ(view_.CountOf("Shutdown command received"), 1);
  EXPECT_TRUE(control_->ShutdownOrdered());
  EXPECT_FALSE(timer_->IsActive());
}

TEST_F(FamilyBusSetupEventTest, CachedValuesLastUntilTheSetupApplicationSaysOtherwise) {
  WriteSetupFile(SetupWithLogOption(dir_.path(), false));
  StartSetup();
  ASSERT_TRUE(control_->RefreshParameters());
  TSetupParams& params = control_->Params();
  EXPECT_TRUE(params.GetSetupBool("Sensor", "STN1", "WL", false, "Enable"));

  RunProgram("qvsetup", {"--set", "Sensor:STN1:WL,Enable=FALSE"});
  EXPECT_TRUE(params.GetSetupBool("Sensor", "STN1", "WL", false, "Enable"));  // cached
  std::string fresh;
  ASSERT_TRUE(params.AskSetupValue("Sensor:STN1:WL,Enable", fresh));
  EXPECT_EQ(fresh, "FALSE");

  RunProgram("qvsetup", {"--event", "4"});  // a notice changes nothing
  PumpFor(300);
  EXPECT_TRUE(params.GetSetupBool("Sensor", "STN1", "WL", false, "Enable"));
  // A refresh event, even one the system ignores, empties the cache.
  RunProgram("qvsetup", {"--event", "1", "--source", QString::fromLatin1(kOwnSourceId.data())});
  ASSERT_TRUE(WaitFor([&] { return control_->Params().Cache().Size() == 0; }));
  EXPECT_FALSE(params.GetSetupBool("Sensor", "STN1", "WL", true, "Enable"));
}

}  // namespace
}  // namespace qv
