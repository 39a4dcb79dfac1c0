#include "tools/setup_file.h"

#include <gtest/gtest.h>

#include "setup/setup_records.h"
#include "setup/storage_option_setup.h"

namespace qv {
namespace {

constexpr std::string_view kSetup = R"(# a small installation
[General]
DayDataFolder = DATA\
DecoderInUse = 1

[DataServer]
OptionList = LOG1,OFF
PrimaryName = QVLog

[StorageOption LOG1]
Enabled = TRUE
StoreType = 3
DatabaseName = QVLog
Password = "  spaced  "

[StorageOption OFF]
Enabled = FALSE

[Mux]
AppName = QVMux

[ZLink]
Answer = null

[Values]
SetupLoad = LOADING
; keys may hold colons and commas
Sensor:STN1:TA,IsText = FALSE

[Sensor STN1:WL]
Enable = TRUE
RoundOffTime = 00:15:00

[Station STN1]
Enabled = YES
)";

TEST(SetupFileTest, ServesRecordsFromTheFile) {
  TSetupFile file;
  std::string error;
  ASSERT_TRUE(file.Parse(kSetup, "test", error)) << error;

  TGeneralSetup general;
  ASSERT_TRUE(RecordFromArray(*file.Record(TSetupMethod::kGeneralSetup, ""), general));
  EXPECT_EQ(general.DayDataFolder, "DATA\\");
  EXPECT_EQ(general.DecoderInUse, 1);
  EXPECT_EQ(general.Long26, 998877);

  TDataServerSetup data_server;
  ASSERT_TRUE(RecordFromArray(*file.Record(TSetupMethod::kDataServerSetup, ""), data_server));
  EXPECT_EQ(data_server.OptionList, "LOG1,OFF");
  EXPECT_EQ(data_server.PrimaryName, "QVLog");

  TRuraDodudGroupSetup option;
  auto answer = file.Record(TSetupMethod::kRuraDodudGroupSetup, "log1");
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(RecordFromArray(*answer, "LOG1", 0, option));
  EXPECT_TRUE(option.Enabled);
  EXPECT_EQ(option.StoreType, 3);
  EXPECT_EQ(option.OptionKey, "LOG1");
  EXPECT_EQ(option.Password, "  spaced  ");
  EXPECT_FALSE(file.Record(TSetupMethod::kRuraDodudGroupSetup, "NOPE").has_value());

  TMuxSetup mux;
  ASSERT_TRUE(RecordFromArray(*file.Record(TSetupMethod::kMuxSetup, "any"), mux));
  EXPECT_EQ(mux.AppName, "QVMux");
  EXPECT_FALSE(file.Record(TSetupMethod::kZLinkSetup, "").has_value());
  EXPECT_TRUE(file.Record(TSetupMethod::kDecoderSetup, "").has_value());  // defaults
}

TEST(SetupFileTest, ServesSingleValuesIgnoringCase) {
  TSetupFile file;
  std::string error;
  ASSERT_TRUE(file.Parse(kSetup, "test", error)) << error;
  EXPECT_EQ(file.Value("SetupLoad"), "LOADING");
  EXPECT_EQ(file.Value("Sensor:STN1:WL,Enable"), "TRUE");
  EXPECT_EQ(file.Value("SENSOR:stn1:wl,roundofftime"), "00:15:00");
  EXPECT_EQ(file.Value("Sensor:STN1:TA,IsText"), "FALSE");
  EXPECT_EQ(file.Value("STATION:STN1,Enabled"), "YES");
  EXPECT_EQ(file.Value("Sensor:STN1:XX,Enable"), "ERROR");
  file.SetValue("Sensor:STN1:XX,Enable", "TRUE");
  EXPECT_EQ(file.Value("Sensor:STN1:XX,Enable"), "TRUE");
}

TEST(SetupFileTest, AnEmptyFileServesDefaultsAndIsLoaded) {
  TSetupFile file;
  std::string error;
  ASSERT_TRUE(file.Parse("", "empty", error));
  EXPECT_EQ(file.Value("SetupLoad"), "OK");
  TDataServerSetup data_server;
  ASSERT_TRUE(RecordFromArray(*file.Record(TSetupMethod::kDataServerSetup, ""), data_server));
  EXPECT_EQ(data_server.PrimaryName, "QVAccess");
}

TEST(SetupFileTest, FaultsNameTheLineAndKeepTheSetup) {
  struct Case {
    std::string_view Text;
    std::string_view Message;
  };
  const Case cases[] = {
      {"[General]\nNoSuchField = 1\n", "f:2: no field \"NoSuchField\""},
      {"[General]\nDecoderInUse = many\n", "f:2: no field \"DecoderInUse\" takes"},
      {"[Nowhere]\n", "f:1: unknown section [Nowhere]"},
      {"[StorageOption]\n", "f:1: unknown section"},
      {"[General\n", "f:1: a section header ends with ]"},
      {"Key = 1\n", "f:1: a value before the first section"},
      {"[Values]\n\njust words\n", "f:3: a line reads name = value"},
  };
  for (const Case& c : cases) {
    TSetupFile file;
    file.SetValue("SetupLoad", "kept");
    std::string error;
    EXPECT_FALSE(file.Parse(c.Text, "f", error)) << c.Text;
    EXPECT_EQ(error.substr(0, c.Message.size()), c.Message) << error;
    EXPECT_EQ(file.Value("SetupLoad"), "kept");
  }
}

TEST(SetupFileTest, TheDocumentedExampleLoads) {
  TSetupFile file;
  std::string error;
  ASSERT_TRUE(file.Load(QV_SOURCE_DIR "/docs/qvsetup-example.ini", error)) << error;
  TDataServerSetup data_server;
  ASSERT_TRUE(RecordFromArray(*file.Record(TSetupMethod::kDataServerSetup, ""), data_server));
  EXPECT_FALSE(data_server.OptionList.empty());
}

}  // namespace
}  // namespace qv
