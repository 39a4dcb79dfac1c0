/*
 * Checks which status lines a headless runner prints to its output file across detail levels and
 * the print-readings switch, while the status log file must receive every line in every case. Each
 * case builds a fresh runner on a new temporary file and reads the printed text back only after
 * the runner is destroyed.
 */
#include "app/headless_runner.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/platform_services.h"
#include "app/testing/shell_options.h"
#include "control/testing/fake_family_bus.h"

namespace qv {
namespace {

// Flushes and rewinds first, because the runner wrote through this same FILE and the read position
// is still at its end.
std::string Contents(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[4096];
  size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, read);
  return text;
}

std::string FileContents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One QCoreApplication serves the whole test process and is made on the first call; the static
// argc and argv outlive it as Qt requires.
QCoreApplication& Application() {
  static int argc = 1;
  static char name[] = "app_tests";
  static char* argv[] = {name};
  static QCoreApplication application(argc, argv);
  return application;
}

struct LevelCase {
  int detail;
  bool print_readings;
  TMessageLevel level;
  bool printed;
};

// Standard output is the service's journal: the lines about single readings
// reach it only at High or when asked for; everything else always does.
TEST(HeadlessRunnerTest, StandardOutputLeavesOutReadingLinesBelowHigh) {
  Application();
  // Only mlReadingInfo depends on the settings: it is printed at kDetailHigh or with
  // print_readings set, while every other level is printed even at kDetailLow.
  const LevelCase cases[] = {
      {kDetailLow, false, mlReadingInfo, false}, {kDetailMed, false, mlReadingInfo, false},
      {kDetailHigh, false, mlReadingInfo, true}, {kDetailLow, true, mlReadingInfo, true},
      {kDetailLow, false, mlInformation, true},  {kDetailLow, false, mlError, true},
      {kDetailLow, false, mlHeadline, true},
  };
  for (const LevelCase& c : cases) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    TFakeFamilyBus bus;
    const std::string log = ::testing::TempDir() + "headless_levels.log";
    // Removes the log of the previous case so that the final check can only find this case's line.
    std::remove(log.c_str());
    {
      TPlatformServices platform;
      THeadlessRunner runner(bus, ShellOptionsOn(platform.Services()), out);
      runner.SetPrintReadings(c.print_readings);
      TAppShell& shell = runner.Shell();
      shell.SetDetailLevel(c.detail);
      std::string error;
      ASSERT_TRUE(shell.StartStatusLogging(log, error)) << error;
      // The worker's way: through the output buffer and the drain.
      shell.Pipeline().Output().Push("Inserted or updated STN1.WL", c.level);
      shell.DrainOutputBuffer(false);
      shell.StopStatusLogging();
    }
    const std::string printed = Contents(out);
    std::fclose(out);
    EXPECT_EQ(printed.find("Inserted or updated STN1.WL") != std::string::npos, c.printed)
        << "detail " << c.detail << " level " << int(c.level) << ":\n"
        << printed;
    // The status log file keeps every line.
    EXPECT_NE(FileContents(log).find("Inserted or updated STN1.WL"), std::string::npos);
  }
}

}  // namespace
}  // namespace qv
