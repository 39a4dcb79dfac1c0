// The health dock of the main window (offscreen platform): the charts' data,
// the station table, the window's elements in place, a screenshot; and an
// import of 1,000,000 lines with its progress dialog, cancelled.
#include "app/health_panel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QLineSeries>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/main_window.h"
#include "app/platform_services.h"
#include "app/testing/shell_options.h"
#include "platform/bus/qt_family_bus.h"

namespace qv {
namespace {

// Two stations; the fifth field shows up as Readings today (42 and 7) and the last one marks DAM4
// as stale.
THealthReport Report() {
  THealthReport report;
  report.Stations = {{"CREEK1", 1'800'000'000, 60, 180, 42, false},
                     {"DAM4", 1'799'990'000, 60, 180, 7, true}};
  return report;
}

// 121 points one second apart: re-based on the last, point 0 lies at −120 s, that is −2 minutes,
// point 60 shows 100 stored per second and point 120 a queue of 360.
THealthHistory History() {
  THealthHistory history;
  // 100 values stored in each second, the queue growing by 3 a second.
  for (int s = 0; s <= 120; ++s) history.Add(1'800'000'000 + s, 100u * s, 3 * s);
  return history;
}

TEST(HealthPanelTest, ChartsAndStationTableShowTheData) {
  THealthPanel panel;
  panel.ShowHealth(Report(), History());
  QLineSeries* stored = panel.StoredSeries();
  ASSERT_EQ(stored->count(), 121);
  EXPECT_DOUBLE_EQ(stored->at(120).x(), 0.0);  // now, at the right edge
  EXPECT_DOUBLE_EQ(stored->at(0).x(), -2.0);   // two minutes ago
  EXPECT_DOUBLE_EQ(stored->at(60).y(), 100.0);
  EXPECT_DOUBLE_EQ(panel.QueueSeries()->at(120).y(), 360.0);
  QTableWidget* table = panel.StationTable();
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->item(0, 0)->text(), "CREEK1");
  EXPECT_EQ(table->item(0, 2)->text(), "42");
  EXPECT_EQ(table->item(1, 0)->text(), "DAM4");
  EXPECT_EQ(table->item(1, 0)->foreground().color(), QColor(Qt::red));
  EXPECT_NE(table->item(0, 0)->foreground().color(), QColor(Qt::red));
}

class WindowHealthTest : public ::testing::Test {
 protected:
  // The bus is built on a connection name that was never connected, so the window runs without a
  // real D-Bus; platform is declared before window and so exists when window's initializer uses
  // it.
  WindowHealthTest()
      : bus(QDBusConnection(QStringLiteral("qv-no-bus"))),
        window(bus, ShellOptionsOn(platform.Services())) {}
  TPlatformServices platform;
  TQtFamilyBus bus;
  TfrmRuraDodudMain window;
};

TEST_F(WindowHealthTest, DockBesideTheStatusLogFedByTheShell) {
  window.show();
  auto* dock = window.findChild<QDockWidget*>("HealthDock");
  ASSERT_NE(dock, nullptr);
  auto* log = window.findChild<QPlainTextEdit*>("StatusMemo");
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(log->isVisible());
  EXPECT_EQ(window.dockWidgetArea(dock), Qt::RightDockWidgetArea);
  // Readings of two stations arrive; the shell's tick feeds the panel.
  TInputStationSensorBuffer& queue = window.Shell().Pipeline().Input();
  // Three pushes from two stations, CREEK1 twice, so the table shows 2 rows, CREEK1 with 2
  // readings, and the sampled queue depth is 3.
  for (const char* station : {"CREEK1", "CREEK1", "WEIR5"}) {
    queue.Push(std::make_unique<TInputSensorItem>(station, "1.5", rkData, rsDecode, 100,
                                                  "$GOESTIMED", "WL", false));
  }
  // The tick is called directly instead of waiting for the publisher's timer; one tick adds
  // exactly one history point, hence a count of 1.
  window.Shell().Health().Tick();
  QTableWidget* table = window.HealthPanel().StationTable();
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->item(0, 0)->text(), "CREEK1");
  EXPECT_EQ(table->item(0, 2)->text(), "2");
  EXPECT_EQ(window.HealthPanel().QueueSeries()->count(), 1);
  EXPECT_DOUBLE_EQ(window.HealthPanel().QueueSeries()->at(0).y(), 3.0);
  std::string depth;
  // The tick also writes the health items into the cache, so the same depth can be read back as a
  // text item.
  window.Shell().Cache()->GetItemValue("$HEALTH.QUEUE.DEPTH", depth);
  EXPECT_EQ(depth, "3");

  // The picture of the window; QV_SCREENSHOT names where to keep it.
  window.HealthPanel().ShowHealth(Report(), History());
  QApplication::processEvents();
  const QPixmap shot = window.grab();
  EXPECT_FALSE(shot.isNull());
  const char* keep = std::getenv("QV_SCREENSHOT");
  // Without QV_SCREENSHOT the picture goes to a per-process temporary file that is deleted once
  // the save has been checked.
  const QString path =
      keep != nullptr ? QString(keep)
                      : QString::fromStdString((std::filesystem::temp_directory_path() /
                                                ("qv-window-" + std::to_string(getpid()) + ".png"))
                                                   .string());
  EXPECT_TRUE(shot.save(path, "PNG"));
  if (keep == nullptr) std::filesystem::remove(path.toStdString());
}

TEST_F(WindowHealthTest, AMillionLineImportShowsProgressAndCancels) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("qv-million-" + std::to_string(getpid()) + ".LOG");
  {
    std::ofstream out(file, std::ios::binary);
    // The lines cycle through 50 stations and end in CRLF; binary mode writes those endings
    // unchanged on every platform.
    for (int i = 0; i < 1'000'000; ++i) out << "01/02/2003 04:05:06,STN" << i % 50 << ".WL,1.5\r\n";
  }
  window.show();
  TInputStationSensorBuffer& queue = window.Shell().Pipeline().Input();
  // Stands in for the worker; counts the events handled during the import.
  int ticks = 0;
  int highest_value = 0;
  bool cancelled = false;
  QTimer consumer;
  consumer.setInterval(5);
  // Every 5 ms the timer empties the input queue as a worker would; it only runs if ImportFile
  // keeps handling events while its dialog is up, which the tick count checks.
  QObject::connect(&consumer, &QTimer::timeout, [&] {
    ++ticks;
    std::unique_ptr<TInputSensorItem> record;
    while (queue.Pop(record)) {
    }
    auto* dialog = window.findChild<QProgressDialog*>("ImportProgress");
    if (dialog == nullptr) return;
    highest_value = std::max(highest_value, dialog->value());
    // Clicks Cancel once the dialog reaches 30; the flag stops a second click on later ticks while
    // the dialog is still closing.
    if (!cancelled && dialog->value() >= 30) {
      cancelled = true;
      QPushButton* cancel = dialog->findChild<QPushButton*>();
      ASSERT_NE(cancel, nullptr);
      EXPECT_EQ(cancel->text(), "Cancel");
      cancel->click();
    }
  });
  consumer.start();
  // ImportFile returns only when the import ends, here through the cancel, so the timer is stopped
  // right afterwards.
  window.Shell().ImportFile({file.string(), false, false});
  consumer.stop();
  std::filesystem::remove(file);

  EXPECT_TRUE(cancelled);
  EXPECT_GE(highest_value, 30);
  EXPECT_GT(ticks, 5);
  // After the cancel the dialog is gone, the log keeps the 10 % and 20 % progress lines written
  // before the click, and it shows a cancelled line instead of a finished one.
  EXPECT_EQ(window.findChild<QProgressDialog*>("ImportProgress"), nullptr);
  const QString log = window.findChild<QPlainTextEdit*>("StatusMemo")->toPlainText();
  EXPECT_TRUE(log.contains(": 10 % (")) << log.toStdString();
  EXPECT_TRUE(log.contains(": 20 % (")) << log.toStdString();
  EXPECT_TRUE(log.contains(" cancelled: ")) << log.toStdString();
  EXPECT_FALSE(log.contains(" finished: ")) << log.toStdString();
}

}  // namespace
}  // namespace qv
