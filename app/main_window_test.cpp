/*
 * Tests that drive the main window and its shell from the main thread, with worker threads pushing
 * into the pipeline's buffers where the order between threads matters. The fixture builds the
 * platform services, the bus and then the window. Its helpers find widgets by object name, read
 * status lines and cache items, and run the event loop until a condition holds. A modal dialog
 * blocks the call that opens it, so tests answer it from a single-shot timer that fires inside
 * that dialog's own event loop. The output-drain tests check that messages are neither lost nor
 * reordered, and that neither thread is left waiting on the other.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusTipEvent>
#include <QTextBlock>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/about_box.h"
#include "app/exit_confirmation.h"
#include "app/import_select.h"
#include "app/platform_services.h"
#include "app/testing/shell_options.h"
#include "control/event_sink.h"
#include "platform/bus/qt_family_bus.h"

namespace qv {
namespace {

// The window on a bus connection that reaches nothing: no refresh runs in
// these tests, so every command works on the window's own state.
class MainWindowTest : public ::testing::Test {
 protected:
  // Members are built in declaration order: platform, then bus, then window, which takes both.
  // Moving `window` above the others would hand it an unbuilt bus and services.
  MainWindowTest()
      : bus(QDBusConnection(QStringLiteral("qv-no-bus"))),
        window(bus, ShellOptionsOn(platform.Services())) {}

  template <typename T>
  T* Child(const char* name) {
    // findChild searches the whole tree below the window by object name. A missing name fails the
    // test with that name in the message.
    T* child = window.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  QPlainTextEdit* Log() { return Child<QPlainTextEdit>("StatusMemo"); }
  // The text of status line `index` (0 = newest) after its time stamp.
  std::string LineText(int index) {
    // Block 0 is the top line, which is the newest. `mid(23)` drops the first 23 characters, the
    // time stamp, so only the message text is compared.
    return Log()->document()->findBlockByNumber(index).text().mid(23).toStdString();
  }
  std::string Item(const std::string& name) {
    // `value` starts empty, so an item the call does not fill reads back as an empty string.
    std::string value;
    window.Shell().Cache()->GetItemValue(name, value);
    return value;
  }
  // Runs the event loop until `done` or about two seconds have passed.
  template <typename Done>
  bool WaitFor(Done done) {
    // `done` is checked before each round and once more after the loop. A condition met during the
    // last round still counts. Each round gives the event loop up to 5 ms and the other threads 5
    // ms more.
    for (int i = 0; i < 400 && !done(); ++i) {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
  // Answers the exit question with `button` once it shows.
  void AnswerExitQuestion(bool ok) {
    // `close()` blocks in the question's modal loop, and this timer fires inside that loop. The 20
    // ms delay lets the question become the active modal widget. The ASSERT only leaves the
    // lambda; it does not end the test.
    QTimer::singleShot(20, [ok] {
      auto* question = qobject_cast<TExitConfirmation*>(QApplication::activeModalWidget());
      ASSERT_NE(question, nullptr);
      EXPECT_EQ(question->windowTitle(), "Exit...");
      EXPECT_EQ(question->text(), "Are you sure you want to close this application?");
      (ok ? question->OkButton() : question->CancelButton())->click();
    });
  }

  TPlatformServices platform;
  TQtFamilyBus bus;
  TfrmRuraDodudMain window;
};

TEST_F(MainWindowTest, ShowsItsCaptionsAndStartingState) {
  EXPECT_EQ(window.windowTitle(), "QV RuraDodud");
  QStringList menus;
  for (QAction* menu : window.menuBar()->actions()) menus << menu->text();
  EXPECT_EQ(menus, QStringList({"&File", "&Options", "&Help"}));
  EXPECT_EQ(Child<QAction>("OptionsPauseStore1")->text(), "&Pause Data Storage");
  EXPECT_FALSE(Child<QLabel>("PausedLabel")->isVisibleTo(&window));
  EXPECT_FALSE(Child<QLabel>("NoStorageLabel")->isVisibleTo(&window));
  EXPECT_EQ(Child<QLabel>("QueueGauge")->text(), "0");
  EXPECT_EQ(Child<QLabel>("PrimaryLabel")->text(), "no storage");
  EXPECT_EQ(Child<QPushButton>("PauseButton")->text(), "Pause Status");
  EXPECT_TRUE(Child<QRadioButton>("MedDetailRadioButton")->isChecked());
  EXPECT_EQ(window.Shell().DetailLevel(), kDetailMed);
  // The headline panel has a fixed width, so its size is checked directly.
  EXPECT_EQ(Child<QLabel>("HeadlinePanel")->width(), 170);
  EXPECT_TRUE(window.Shell().Control().NotReady());
  for (const char* item : {"$ERROR", "$STATUS", "$DBSTATUS"}) {
    EXPECT_TRUE(window.Shell().Cache()->ItemExists(item)) << item;
  }
}

TEST_F(MainWindowTest, AFullStatusLogKeeps512LinesWithTheNewestOnTop) {
  for (int i = 0; i < 640; ++i)
    window.Shell().AddStatusLine("line " + std::to_string(i), mlInformation);
  EXPECT_EQ(window.LineCount(), 640);
  window.Shell().AddStatusLine("newest", mlInformation);
  EXPECT_EQ(window.LineCount(), 512);
  EXPECT_EQ(Log()->document()->blockCount(), 512);
  EXPECT_EQ(LineText(0), "newest");
  EXPECT_EQ(LineText(1), "line 639");
  EXPECT_EQ(LineText(511), "line 129");
  window.OptionsClearStatus1Execute();
  EXPECT_EQ(window.LineCount(), 0);
}

// "Pause Status" freezes the list only: "$ERROR" follows the worker's
// errors meanwhile, and the held lines appear on resume.
TEST_F(MainWindowTest, PausedStatusFreezesTheListButNotTheErrorItem) {
  // This earlier value shows that the error pushed later replaces the item even while the list is
  // frozen.
  window.Shell().Cache()->SetItemValue("$ERROR", "earlier error");
  window.PauseButtonClick();
  EXPECT_EQ(Child<QPushButton>("PauseButton")->text(), "Resume Status");
  EXPECT_TRUE(Child<QPushButton>("PauseButton")->isChecked());
  window.Shell().Pipeline().Output().Push("Error 9: the store failed", mlError);
  // The tick drains the output buffer. That drain delivers the pushed error to the cache and to
  // the log.
  window.Shell().MainTimerTick();
  EXPECT_EQ(Item("$ERROR"), "Error 9: the store failed");
  // The list shows nothing while paused. The line is held, not dropped: it appears at index 0
  // after the resume below.
  EXPECT_EQ(window.LineCount(), 0);
  window.PauseButtonClick();
  EXPECT_EQ(Child<QPushButton>("PauseButton")->text(), "Pause Status");
  EXPECT_EQ(LineText(0), "Error 9: the store failed");
  window.Shell().Pipeline().Output().Push("Error 10: again", mlError);
  window.Shell().MainTimerTick();
  EXPECT_EQ(Item("$ERROR"), "Error 10: again");
  EXPECT_EQ(LineText(0), "Error 10: again");
}

TEST_F(MainWindowTest, DetailButtonsSetTheLevelAndCheckOnlyThemselves) {
  struct Case {
    const char* button;
    int level;
  } cases[] = {{"HighDetailRadioButton", kDetailHigh},
               {"LowDetailRadioButton", kDetailLow},
               {"MedDetailRadioButton", kDetailMed},
               {"LowDetailRadioButton", kDetailLow}};
  for (const Case& c : cases) {
    Child<QRadioButton>(c.button)->click();
    EXPECT_EQ(window.Shell().DetailLevel(), c.level) << c.button;
    // The level is also stored in the pipeline's shared atomic, where the worker reads it.
    EXPECT_EQ(window.Shell().Pipeline().Shared().DetailLevel.load(), c.level);
    for (const char* name :
         {"LowDetailRadioButton", "MedDetailRadioButton", "HighDetailRadioButton"}) {
      EXPECT_EQ(Child<QRadioButton>(name)->isChecked(), std::string(name) == c.button) << name;
    }
  }
}

TEST_F(MainWindowTest, PauseDataStorageShowsTheLabelFromEveryRoute) {
  QAction* pause = Child<QAction>("OptionsPauseStore1");
  QLabel* label = Child<QLabel>("PausedLabel");
  // Each route below has to move the action's check mark and the label together. The shell's state
  // and the worker's shared flag follow as well.
  pause->trigger();
  EXPECT_TRUE(window.Shell().Pipeline().Shared().PauseStore.load());
  EXPECT_TRUE(pause->isChecked());
  EXPECT_TRUE(label->isVisibleTo(&window));
  pause->trigger();
  EXPECT_FALSE(window.Shell().StoragePaused());
  EXPECT_FALSE(pause->isChecked());
  EXPECT_FALSE(label->isVisibleTo(&window));
  // The automation interface's PauseRuraDodud.
  window.Shell().Automation().PauseRuraDodud(true);
  // The automation call takes effect at once, because it runs on this thread.
  EXPECT_TRUE(label->isVisibleTo(&window));
  EXPECT_TRUE(pause->isChecked());
  window.Shell().Automation().PauseRuraDodud(false);
  EXPECT_FALSE(label->isVisibleTo(&window));
  // The worker's toggle around a reconnect arrives as a queued call.
  window.Shell().Control().PauseStoreChanged(true);
  // The control delivers this change as a queued call, so the label shows only after the event
  // loop has run.
  EXPECT_TRUE(WaitFor([&] { return label->isVisibleTo(&window); }));
}

TEST_F(MainWindowTest, UnansweredExitQuestionKeepsTheWindowOpen) {
  window.show();
  // With 100 ms and nobody answering, the question times out. The timeout counts as a refusal, so
  // closeEvent ignores the close.
  window.SetExitTimeout(100);
  EXPECT_FALSE(window.close());
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.Shell().IsShutDown());
  EXPECT_NE(window.Shell().Cache(), nullptr);
}

TEST_F(MainWindowTest, CancelKeepsTheWindowAndOkShutsDown) {
  window.show();
  AnswerExitQuestion(false);
  // Cancel makes closeEvent ignore the event, so `close()` returns false and the shell keeps
  // running.
  EXPECT_FALSE(window.close());
  EXPECT_FALSE(window.Shell().IsShutDown());
  AnswerExitQuestion(true);
  EXPECT_TRUE(window.close());
  EXPECT_TRUE(window.Shell().IsShutDown());
  // Shutting down frees the shell's cache and stops its main timer, so the shell is left with
  // neither.
  EXPECT_EQ(window.Shell().Cache(), nullptr);
  EXPECT_FALSE(window.Shell().MainTimer().isActive());
}

TEST_F(MainWindowTest, ASecondCloseWhileTheQuestionShowsIsRefused) {
  window.show();
  bool second = true;
  QTimer::singleShot(20, [&] {
    // This call comes while the first question is still on screen, so it must be refused. The
    // outer close still goes ahead once OK is clicked.
    second = window.ConfirmExit();
    auto* question = qobject_cast<TExitConfirmation*>(QApplication::activeModalWidget());
    ASSERT_NE(question, nullptr);
    question->OkButton()->click();
  });
  EXPECT_TRUE(window.close());
  EXPECT_FALSE(second);
}

TEST_F(MainWindowTest, SetupShutdownClosesWithoutTheQuestion) {
  window.show();
  // The shell's timers run as they would in use. The shutdown has to stop them and close the
  // window without a question.
  window.Shell().StartTimers();
  bool asked = false;
  QTimer guard;
  // The guard answers any question with Cancel and records that one appeared. If the question
  // wrongly showed up, the test fails without hanging.
  QObject::connect(&guard, &QTimer::timeout, [&] {
    if (auto* question = qobject_cast<TExitConfirmation*>(QApplication::activeModalWidget())) {
      asked = true;
      question->CancelButton()->click();
    }
  });
  guard.start(10);
  // What the setup application's shutdown event does.
  std::unique_ptr<TEventSink> sink =
      CreateEventSink(TFamilyApp::kSetup, window.Shell().Control(), window.Shell().Pipeline());
  // The sink was created for the setup application, so its shutdown is ordered by setup. The shell
  // then closes without the exit question.
  sink->OnShutdown();
  EXPECT_TRUE(WaitFor([&] { return !window.isVisible(); }));
  EXPECT_FALSE(asked);
  EXPECT_TRUE(window.Shell().IsShutDown());
  EXPECT_TRUE(window.Shell().ShutdownOrdered());
}

TEST_F(MainWindowTest, LogStatusMessagesAppendsToTheChosenFile) {
  const std::string path = ::testing::TempDir() + "qv-window-status.log";
  std::filesystem::remove(path);
  // The file already holds a line, so the test can check that logging appends to it rather than
  // truncating it.
  std::ofstream(path) << "kept\n";
  QString offered_folder;
  window.ChooseStatusLogFile = [&](const QString& folder) {
    offered_folder = folder;
    return QString::fromStdString(path);
  };
  QAction* log_action = Child<QAction>("OptionsLogStatus1");
  log_action->trigger();
  EXPECT_TRUE(log_action->isChecked());
  EXPECT_FALSE(offered_folder.isEmpty());
  window.Shell().AddStatusLine("to the file", mlInformation);
  log_action->trigger();
  EXPECT_FALSE(log_action->isChecked());
  window.Shell().AddStatusLine("not to the file", mlInformation);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().substr(0, 5), "kept\n");
  // In the file, the message text follows a four-space separator and ends with a newline.
  EXPECT_NE(text.str().find("    to the file\n"), std::string::npos);
  EXPECT_EQ(text.str().find("not to the file"), std::string::npos);
  // Cancelling the file dialog leaves logging off.
  window.ChooseStatusLogFile = [](const QString&) { return QString(); };
  // The chooser returns an empty name, as a cancelled dialog would. The action stays unchecked, so
  // logging stays off.
  log_action->trigger();
  EXPECT_FALSE(log_action->isChecked());
}

TEST_F(MainWindowTest, HintsShowInTheSecondPanel) {
  // A status tip sent to the window reaches the `event` override. The override copies the tip text
  // to the hint panel.
  QStatusTipEvent tip("Empty the status message window");
  QApplication::sendEvent(&window, &tip);
  EXPECT_EQ(Child<QLabel>("HintPanel")->text(), "Empty the status message window");
}

TEST_F(MainWindowTest, HeadlinesGoToTheFirstPanelAndTheStatusItem) {
  window.Shell().Pipeline().Output().Push("Data storage thread started.", mlHeadline);
  window.Shell().MainTimerTick();
  EXPECT_EQ(Child<QLabel>("HeadlinePanel")->text(), "Data storage thread started.");
  EXPECT_EQ(Item("$STATUS"), "Data storage thread started.");
}

// The worker's drain requests reach the main thread as queued drains.
TEST_F(MainWindowTest, AWorkerFillingTheBufferIsDrainedByTheEventLoop) {
  // The worker may fill the output buffer before it finishes. Each drain it asks for arrives as a
  // queued call, which WaitFor's event processing runs.
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < 300; ++i) {
      window.Shell().Pipeline().Output().Push("w" + std::to_string(i), mlInformation);
    }
    done = true;
  });
  EXPECT_TRUE(WaitFor([&] { return done.load(); }));
  worker.join();
  // The queued drains leave behind whatever was pushed after the last request. This drain delivers
  // that remainder.
  window.Shell().DrainOutputBuffer(false);
  ASSERT_EQ(window.LineCount(), 300);
  // The newest line is at index 0, so message i is at index 299 - i. This checks that the worker's
  // order survives every drain.
  for (int i = 0; i < 300; ++i) ASSERT_EQ(LineText(299 - i), "w" + std::to_string(i));
}

// A bus reading that meets a full input queue while a drain processes
// events makes the main thread wait for the worker inside that drain; the
// worker, its output buffer full, waits for a drain in turn. The wait steps
// drain directly, or neither side would ever go on.
TEST_F(MainWindowTest, AMainThreadWaitingInsideADrainKeepsDrainingTheWorker) {
  constexpr int kMessages = 600;  // under the status log's line limit
  // The 20 messages already waiting make the outer drain pump events. The drain pumps after every
  // 11th message, which here is the 11th "f", and that pump runs the queued handler.
  for (int i = 0; i < 20; ++i) window.Shell().Pipeline().Output().Push("f", mlInformation);
  std::atomic<bool> done{false};
  bool handled = false;
  // The handler runs inside the outer drain's pump while the rest of the "f" batch is still held.
  // The 15-second limit only guards the test against hanging.
  QMetaObject::invokeMethod(
      &window,
      [&] {
        std::thread worker([&] {
          for (int i = 0; i < kMessages; ++i) {
            window.Shell().Pipeline().Output().Push("h" + std::to_string(i), mlInformation);
          }
          done = true;
        });
        // A liveness bound, far above the time a drained worker needs.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!done.load() && std::chrono::steady_clock::now() < give_up) {
          // Each wait step drains directly. The outer drain is already marked as running, so going
          // through DrainOutputBuffer would return at once.
          window.Shell().PumpWhileWaiting();
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        handled = done.load();
        worker.join();
      },
      Qt::QueuedConnection);
  // The drain was marked as running before it pumped. A nested drain takes the held "f" messages
  // before any "h".
  window.Shell().DrainOutputBuffer(true);  // its event processing runs the handler
  EXPECT_TRUE(handled);
  window.Shell().DrainOutputBuffer(false);
  ASSERT_EQ(window.LineCount(), 20 + kMessages);
  EXPECT_EQ(LineText(0), "h" + std::to_string(kMessages - 1));
  EXPECT_EQ(LineText(kMessages - 1), "h0");
  // Index 600 holds the newest "f". That places all 20 "f" lines below all 600 "h" lines, so the
  // nesting kept the order.
  EXPECT_EQ(LineText(kMessages), "f");
}

// A main thread that cannot drain (it waits for the worker) holds the
// worker up for one drain time-out at most; nothing is lost.
TEST_F(MainWindowTest, ABlockedMainThreadNeverDeadlocksTheWorker) {
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) {
      window.Shell().Pipeline().Output().Push("b" + std::to_string(i), mlInformation);
    }
  });
  // No events run until the join, so no drain answers the worker. Each full buffer waits out one
  // drain time-out and then goes on.
  worker.join();  // no events are processed meanwhile
  window.Shell().DrainOutputBuffer(false);
  ASSERT_EQ(window.LineCount(), 100);
  EXPECT_EQ(LineText(0), "b99");
  // All 100 lines arrive, newest first, after the single drain.
  EXPECT_EQ(LineText(99), "b0");
}

// The main thread waits for a place in the full input queue while the
// worker, its output buffer full, asks for a drain. The worker is answered
// at once (its messages set aside for the wait steps to deliver) even when
// a wait step is busy in an event: answered only by the request's time-out,
// the worker would store one output buffer of readings per wait.
TEST_F(MainWindowTest, AWorkerIsAnsweredWhileTheMainThreadWaitsForAPlaceInTheInputQueue) {
  TInputStationSensorBuffer& queue = window.Shell().Pipeline().Input();
  TOutputBuffer& output = window.Shell().Pipeline().Output();
  auto record = [] {
    return std::make_unique<TInputSensorItem>("STN1", "1.0", rkData, rsDecode, 0, "$REALTIME",
                                              "WL");
  };
  // With the input queue full, the push below has to wait for a place. The handler queued below
  // runs inside that wait.
  for (int i = 0; i < TInputStationSensorBuffer::kCapacity; ++i) ASSERT_TRUE(queue.Push(record()));
  // One message more than the output buffer holds. The last push finds the buffer full and asks
  // for a drain.
  constexpr int kMessages = TOutputBuffer::kCapacity + 1;  // the last one asks for a drain
  std::atomic<bool> answered{false};
  bool handled = false;
  std::thread worker;
  // Runs in a wait step of the push below.
  QMetaObject::invokeMethod(
      &window,
      [&] {
        // The handler itself blocks the wait step it runs in. The worker's drain request must
        // therefore be answered without the event loop.
        worker = std::thread([&] {
          for (int i = 0; i < kMessages; ++i) output.Push("w" + std::to_string(i), mlInformation);
          answered = true;
        });
        // A liveness bound below the drain request's time-out.
        const auto give_up = std::chrono::steady_clock::now() + kDrainRequestTimeout / 2;
        // The limit is half the request's time-out. Being answered only by that time-out leaves
        // `handled` false.
        while (!answered.load() && std::chrono::steady_clock::now() < give_up) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        handled = answered.load();
        // The places the main thread waits for.
        std::unique_ptr<TInputSensorItem> taken;
        // Freeing an eighth of the queue gives the waiting push its place, so the push returns.
        for (int i = 0; i < TInputStationSensorBuffer::kCapacity / 8; ++i) queue.Pop(taken);
      },
      Qt::QueuedConnection);
  ASSERT_TRUE(queue.Push(record()));
  worker.join();
  EXPECT_TRUE(handled);
  window.Shell().DrainOutputBuffer(false);
  // Every message the worker pushed during the wait is delivered once, in order, after the wait
  // steps set them aside.
  ASSERT_EQ(window.LineCount(), kMessages);
  EXPECT_EQ(LineText(0), "w" + std::to_string(kMessages - 1));
  EXPECT_EQ(LineText(kMessages - 1), "w0");
}

TEST_F(MainWindowTest, ImportQueuesTheRecordsOfEachLine) {
  // The header line and "not a reading" yield no records. The second line yields one alarm record
  // and the fourth yields two data records, 3 in all.
  const std::string path = ::testing::TempDir() + "qv-window-import.LOG";
  std::ofstream(path) << "Date,Readings\n"
                         "01/02/2003 04:05:06,STN1.WL:2,HIGH\n"
                         "not a reading\n"
                         "01/02/2003 04:10:00,STN1.WL,1.25,STN1.TA,7\n";
  window.Shell().ImportFile(TImportRequest{path, true, false});
  TInputStationSensorBuffer& queue = window.Shell().Pipeline().Input();
  ASSERT_EQ(queue.Count(), 3);
  std::unique_ptr<TInputSensorItem> record;
  ASSERT_TRUE(queue.Pop(record));
  EXPECT_EQ(record->Kind, rkAlarm);
  EXPECT_EQ(record->Sensor, "WL");
  EXPECT_EQ(record->DataType, "$REALTIME");
  // Nothing connected and nothing in use: the RTU application's records.
  EXPECT_EQ(record->Source, rsRtu);
  ASSERT_TRUE(queue.Pop(record));
  EXPECT_EQ(record->Kind, rkData);
  EXPECT_EQ(record->DataType, "$TIMETAG");
  EXPECT_EQ(record->Value, "1.25");
  ASSERT_TRUE(queue.Pop(record));
  EXPECT_EQ(record->Sensor, "TA");
  // A file that cannot be opened queues nothing. It writes "Error 101" with the path at the top of
  // the status log.
  window.Shell().ImportFile(TImportRequest{path + ".gone", false, false});
  EXPECT_EQ(LineText(0), "Error 101: Unable to read file " + path + ".gone");
}

TEST_F(MainWindowTest, TheAutomationPropertiesAreTheCacheItems) {
  TQVRuraDodudCOM& automation = window.Shell().Automation();
  // Each property name reads and writes the cache item of the same name with a leading "$".
  automation.setProperty("STATUS", "set by a client");
  EXPECT_EQ(Item("$STATUS"), "set by a client");
  EXPECT_EQ(automation.property("STATUS").toString(), "set by a client");
  window.Shell().Cache()->SetItemValue("$ERROR", "an error");
  EXPECT_EQ(automation.property("ERROR").toString(), "an error");
  // Writing this property has no effect, and reading it gives an empty string.
  automation.setProperty("PauseData", "ignored");
  EXPECT_EQ(automation.property("PauseData").toString(), "");
  EXPECT_EQ(automation.IsAlive().size(), 19);
}

TEST_F(MainWindowTest, TimersRunAtTheirIntervals) {
  // The intervals are in milliseconds. The reconnect timer stays stopped until it is needed, even
  // after StartTimers.
  EXPECT_EQ(window.Shell().MainTimer().interval(), 1000);
  EXPECT_EQ(window.Shell().HeartBeatTimer().interval(), 60000);
  EXPECT_EQ(window.Shell().PulseTimer().interval(), 200);
  EXPECT_EQ(window.Shell().ReconnectTimer().Interval(), 10000);
  EXPECT_FALSE(window.Shell().ReconnectTimer().IsActive());
  window.Shell().StartTimers();
  EXPECT_TRUE(window.Shell().MainTimer().isActive());
  EXPECT_TRUE(window.Shell().HeartBeatTimer().isActive());
  // The pulse hands the time to its clients and starts itself again; a
  // failing client does not stop the others.
  std::vector<double> pulses;
  // The throwing client is added first. The second client still receiving pulses shows that one
  // failure does not stop the loop over clients.
  window.Shell().AddPulseClient([](double) { throw std::runtime_error("OPC group failed"); });
  window.Shell().AddPulseClient([&](double now) { pulses.push_back(now); });
  EXPECT_TRUE(WaitFor([&] { return pulses.size() >= 2; }));
  EXPECT_GT(pulses[0], 37000.0);  // a date-time after 2001
  EXPECT_TRUE(window.Shell().PulseTimer().isActive());
}

TEST_F(MainWindowTest, ASecondStartRestoresTheMinimisedWindow) {
  window.showMinimized();
  EXPECT_TRUE(window.isMinimized());
  // RestoreMainWindow brings a minimised window back as a normal, visible one.
  window.RestoreMainWindow();
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(window.isVisible());
}

TEST_F(MainWindowTest, ImportCommandRunsTheDialogAndImportsOnOk) {
  const std::string folder = ::testing::TempDir();
  std::ofstream(folder + "qv-window-command.LOG") << "01/02/2003 04:05:06,STN9.WL,2.5\n";
  QTimer::singleShot(20, [&] {
    auto* dialog = qobject_cast<TfrmImportSelect*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // The dialog is given a ".txt" name, while the line was written to the ".LOG" file. The queued
    // STN9 record shows that the ".LOG" file was the one imported.
    dialog->FileNameEdit()->setText(QString::fromStdString(folder + "qv-window-command.txt"));
    dialog->SkipLastUpdateCheck()->setChecked(true);
    dialog->OkButtonClick();
  });
  window.actImportExecute();
  TInputStationSensorBuffer& queue = window.Shell().Pipeline().Input();
  ASSERT_EQ(queue.Count(), 1);
  std::unique_ptr<TInputSensorItem> record;
  ASSERT_TRUE(queue.Pop(record));
  EXPECT_EQ(record->Station, "STN9");
  EXPECT_TRUE(record->SkipLastUpdate);
  // Cancel imports nothing.
  QTimer::singleShot(20, [] { QApplication::activeModalWidget()->close(); });
  // Closing the modal dialog counts as Cancel. The queue was emptied by the pop above, so a count
  // of 0 means nothing was added.
  window.actImportExecute();
  EXPECT_EQ(queue.Count(), 0);
}

TEST_F(MainWindowTest, AboutBoxShowsNameAndVersion) {
  std::string caption, version;
  QTimer::singleShot(20, [&] {
    QWidget* about = QApplication::activeModalWidget();
    // A second timer is not needed, because HelpAbout1Execute returns only after this lambda
    // closes the box.
    ASSERT_NE(about, nullptr);
    caption = about->windowTitle().toStdString();
    version = about->findChild<QLabel*>("VersionLabel")->text().toStdString();
    about->close();
  });
  window.HelpAbout1Execute();
  EXPECT_EQ(caption, "About QV RuraDodud");
  EXPECT_EQ(version, VersionLine(ProductVersion(), FileVersion()));
  // `rfind` from position 0 matches only a prefix, so this checks that the line starts with
  // "Version ".
  EXPECT_EQ(version.rfind("Version ", 0), 0u);
}

TEST_F(MainWindowTest, SetupShutdownAnswersAnOpenExitQuestion) {
  window.show();
  QTimer::singleShot(20, [&] {
    ASSERT_NE(qobject_cast<TExitConfirmation*>(QApplication::activeModalWidget()), nullptr);
    // A shutdown ordered by setup while the question is on screen answers it with OK. The pending
    // `close()` then returns true.
    window.Shell().Control().CloseOnSetupShutdown();
  });
  EXPECT_TRUE(window.close());
  EXPECT_TRUE(window.Shell().IsShutDown());
}

}  // namespace
}  // namespace qv
