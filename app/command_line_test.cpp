/*
 * Tests ParseCommandLine and DisplayAvailable with table-driven cases. Each case parses into a
 * fresh TCommandLine and then checks the fields it concerns. Refusal cases check the false result,
 * some also check that the error is non-empty, and the HTTP cases check that it names the switch.
 * Together the tests cover the three prefixes, case-insensitive names, values given after "=" or
 * as the next argument, the range ends of numeric options, and stray or malformed arguments.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// One accepted command line and the fields it must produce. StopDrainSeconds is not listed, and
// the loop checks that it keeps its default of 10.
struct ParseCase {
  std::vector<std::string> args;
  TStartAction action;
  bool headless;
  int detail;
  std::string status_log;
  std::string bus;
};

TEST(CommandLineTest, ReadsSwitchesInEveryForm) {
  // Covers upper and lower case, the "/", "-" and "--" prefixes, a value with a blank, and values
  // containing "=" or ":" that must reach the field whole.
  const std::vector<ParseCase> cases = {
      {{}, TStartAction::kRun, false, kDetailMed, "", ""},
      {{"/REGSERVER"}, TStartAction::kRegister, false, kDetailMed, "", ""},
      {{"/regserver"}, TStartAction::kRegister, false, kDetailMed, "", ""},
      {{"--register"}, TStartAction::kRegister, false, kDetailMed, "", ""},
      {{"/UNREGSERVER"}, TStartAction::kUnregister, false, kDetailMed, "", ""},
      {{"-unregister"}, TStartAction::kUnregister, false, kDetailMed, "", ""},
      {{"--help"}, TStartAction::kHelp, false, kDetailMed, "", ""},
      {{"--headless"}, TStartAction::kRun, true, kDetailMed, "", ""},
      {{"--detail", "low"}, TStartAction::kRun, false, kDetailLow, "", ""},
      {{"--detail=HIGH"}, TStartAction::kRun, false, kDetailHigh, "", ""},
      {{"--detail", "Med", "--headless"}, TStartAction::kRun, true, kDetailMed, "", ""},
      {{"--status-log", "/var/log/qv status.log"},
       TStartAction::kRun,
       false,
       kDetailMed,
       "/var/log/qv status.log",
       ""},
      {{"--status-log=a=b.log"}, TStartAction::kRun, false, kDetailMed, "a=b.log", ""},
      {{"--bus", "system"}, TStartAction::kRun, false, kDetailMed, "", "system"},
      {{"--bus=unix:path=/run/x"}, TStartAction::kRun, false, kDetailMed, "", "unix:path=/run/x"},
  };
  for (const ParseCase& c : cases) {
    TCommandLine line;
    std::string error;
    // ASSERT ends the test at the first refused case, printing its error, so the field checks
    // never run on a refused line.
    ASSERT_TRUE(ParseCommandLine(c.args, line, error)) << error;
    EXPECT_EQ(line.Action, c.action);
    EXPECT_EQ(line.Headless, c.headless);
    EXPECT_EQ(line.DetailLevel, c.detail);
    EXPECT_EQ(line.StatusLogFile, c.status_log);
    EXPECT_EQ(line.Bus, c.bus);
    EXPECT_EQ(line.StopDrainSeconds, 10);
  }
}

TEST(CommandLineTest, StopDrainTakesSeconds) {
  // Both range ends, 0 and 3600, must be accepted, in all three value forms.
  const std::pair<std::vector<std::string>, int> good[] = {
      {{"--stop-drain", "0"}, 0}, {{"--stop-drain=30"}, 30}, {{"/STOP-DRAIN", "3600"}, 3600}};
  for (const auto& [args, seconds] : good) {
    TCommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(args, line, error)) << error;
    EXPECT_EQ(line.StopDrainSeconds, seconds);
  }
  // A missing value, a sign, one past the top and a non-digit are each refused. "-1" is consumed
  // as the value, not read as a switch.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--stop-drain"},
                                             {"--stop-drain", "-1"},
                                             {"--stop-drain", "3601"},
                                             {"--stop-drain=x"}}) {
    TCommandLine line;
    std::string error;
    // args.back() identifies the failing case in the message.
    EXPECT_FALSE(ParseCommandLine(args, line, error)) << args.back();
  }
}

TEST(CommandLineTest, JournalSwitches) {
  struct Case {
    std::vector<std::string> args;
    bool journal;
    std::string folder;
    int megabytes;
  };
  // The empty line shows the defaults, and --no-journal leaves the folder and size at theirs.
  const std::vector<Case> good = {
      {{}, true, "journal", 64},
      {{"--no-journal"}, false, "journal", 64},
      {{"--journal", "/var/lib/qv/journal", "--journal-size", "512"},
       true,
       "/var/lib/qv/journal",
       512},
      {{"--journal-size=1"}, true, "journal", 1},
  };
  for (const Case& c : good) {
    TCommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(c.args, line, error)) << error;
    EXPECT_EQ(line.Journal, c.journal);
    EXPECT_EQ(line.JournalFolder, c.folder);
    EXPECT_EQ(line.JournalSizeMB, c.megabytes);
  }
  // "--no-journal=yes" fails because a flag given a value becomes an unknown switch.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--journal"},
                                             {"--journal-size", "0"},
                                             {"--journal-size", "65537"},
                                             {"--journal-size=x"},
                                             {"--no-journal=yes"}}) {
    TCommandLine line;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(args, line, error)) << args.back();
  }
}

TEST(CommandLineTest, StatusJsonAndStaleThreshold) {
  TCommandLine line;
  std::string error;
  // The bus value "system" is consumed as --bus's value, so the status action stays.
  ASSERT_TRUE(ParseCommandLine({"--status", "--bus", "system"}, line, error)) << error;
  EXPECT_EQ(line.Action, TStartAction::kStatus);
  EXPECT_FALSE(line.Json);
  TCommandLine json;
  ASSERT_TRUE(ParseCommandLine({"--json"}, json, error)) << error;
  EXPECT_EQ(json.Action, TStartAction::kStatus);
  EXPECT_TRUE(json.Json);
  TCommandLine stale;
  ASSERT_TRUE(ParseCommandLine({"--stale-after=7200"}, stale, error)) << error;
  EXPECT_EQ(stale.StaleSeconds, 7200);
  EXPECT_EQ(stale.Action, TStartAction::kRun);
  // "--stale-after=" gives an empty value, which WholeNumberByText refuses.
  for (const char* bad : {"--stale-after=604801", "--stale-after=-5", "--stale-after="}) {
    TCommandLine refused;
    EXPECT_FALSE(ParseCommandLine({bad}, refused, error)) << bad;
  }
}

TEST(CommandLineTest, HttpTakesAnAddressAndAPort) {
  // An IPv6 address comes back without its brackets.
  const std::pair<std::vector<std::string>, std::pair<std::string, uint16_t>> good[] = {
      {{}, {"127.0.0.1", 0}},
      {{"--http", "9477"}, {"127.0.0.1", 9477}},
      {{"--http=0.0.0.0:9477"}, {"0.0.0.0", 9477}},
      {{"--http", "[::1]:9100"}, {"::1", 9100}},
  };
  for (const auto& [args, where] : good) {
    TCommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(args, line, error)) << error;
    EXPECT_EQ(line.HttpAddress, where.first);
    EXPECT_EQ(line.HttpPort, where.second);
  }
  // Each refusal must mention --http: a missing value, an empty one, a host name, and a port above
  // 65535.
  for (const char* bad : {"--http", "--http=", "--http=host.example:80", "--http=70000"}) {
    TCommandLine line;
    std::string error;
    EXPECT_FALSE(ParseCommandLine({bad}, line, error)) << bad;
    EXPECT_NE(error.find("--http"), std::string::npos) << bad;
  }
}

TEST(CommandLineTest, PrintReadingsIsAFlag) {
  TCommandLine line;
  std::string error;
  EXPECT_FALSE(line.PrintReadings);
  ASSERT_TRUE(ParseCommandLine({"--headless", "--print-readings"}, line, error)) << error;
  EXPECT_TRUE(line.PrintReadings);
  // Reuses the line already parsed; only the false result is checked here.
  EXPECT_FALSE(ParseCommandLine({"--print-readings=yes"}, line, error));
}

TEST(CommandLineTest, RefusesWrongCommandLines) {
  // Includes "-", which SwitchName treats as a bare prefix and so as a stray argument, and
  // "--detail=", an empty value.
  const std::vector<std::vector<std::string>> cases = {
      {"--detail"},      {"--detail", "loud"},
      {"--detail="},     {"--status-log"},
      {"--bus"},         {"--bogus"},
      {"stray"},         {"--headless=yes"},
      {"--status-log="}, {"-"},
  };
  for (const auto& args : cases) {
    TCommandLine line;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(args, line, error)) << args[0];
    EXPECT_FALSE(error.empty()) << args[0];
  }
}

TEST(CommandLineTest, AWindowNeedsADisplay) {
  // Each variable is tried alone, and any one non-empty value is enough.
  EXPECT_FALSE(DisplayAvailable("", "", ""));
  EXPECT_TRUE(DisplayAvailable(":0", "", ""));
  EXPECT_TRUE(DisplayAvailable("", "wayland-0", ""));
  EXPECT_TRUE(DisplayAvailable("", "", "offscreen"));
}

}  // namespace
}  // namespace qv
