// The qvruradodud program with a day data file option beside the qvdat
// tool, both as real processes on real files: the server holds every .DAT it
// has open, qvdat refuses such a file and the server goes on storing into
// it; once the server has stopped, qvdat changes the file. The setup
// stand-in and a decoder stand-in run on a private bus (dbus-run-session).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <string>

#include "tests/server_fixture.h"
#include "text/time_value.h"

namespace qv {
namespace {

// A decoder in use; readings into the day data files STN1 of DATA\, whose
// file list also names a damaged file and holds an empty entry.
constexpr char kSetupFile[] = R"(
[General]
DayDataFolder = DATA\
DecoderInUse = 1
RtuInUse = 0
[Decoder]
AppName = QVDecode
[DataServer]
OptionList = DAT1
PrimaryName = QVDat
[StorageOption DAT1]
OptionNumber = 1
Enabled = TRUE
StoreType = 1
DatabaseName = QVDat
FileStoreName = DATA\
AuxText1 = BAD,,STN1
TimedSensors = *
RealtimeSensors = *
[Values]
SetupLoad = OK
[Station STN1]
Enabled = YES
[Sensor STN1:WL]
Enable = TRUE
)";

constexpr char kDefinition[] = "\"STN1\",12/31/2003,00:00:00,00:15:00,NO,STN1.WL,2";
constexpr char kHeld[] = "the file is held by a running server";

class DatfileServerTest : public TServerTest {
 protected:
  void SetUp() override {
    TServerTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(QDir(dir_.path()).mkdir("DATA"));
    QFile bad(Data("BAD.DAT"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a day data file");
    bad.close();
    int code = -1;
    const std::string built = Qvdat({"build", "STN1", kDefinition}, code);
    ASSERT_EQ(code, 0) << built;
    StartWith(kSetupFile, {});
  }

  QString Data(const QString& name) const { return dir_.filePath("DATA/" + name); }
  std::string Qvdat(const QStringList& args, int& code) {
    return RunProgram(QV_QVDAT_PROGRAM, QStringList{"--folder", dir_.filePath("DATA")} + args,
                      &code);
  }
  // The file as the independent reader sees it (JSON).
  std::string Dump() {
    int code = -1;
    return RunProgram("python3", {QV_DATFILE_READER, "dump", Data("STN1.DAT")}, &code);
  }
  std::string Bytes(const QString& name) const {
    QFile file(Data(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
  }

  // Publishes a reading of STN1.WL and waits until the server reports it
  // stored.
  bool Stored(const std::string& time, const std::string& value, const std::string& shown) {
    Publish(QString::fromStdString(time + ",STN1.WL," + value));
    return WaitUntil(
        [&] {
          return ServerSaid("Inserted value: \"STN1.WL\" for " + time + " is \"" + shown + "\"");
        },
        20000);
  }
};

TEST_F(DatfileServerTest, QvdatLeavesAFileTheServerHoldsAndChangesItOnceTheServerStopped) {
  // The damaged file is named in the status log; the empty entry does not
  // keep STN1 from being opened.
  EXPECT_TRUE(ServerSaid("Error 604: Unable to read header from file DATA\\BAD.DAT"))
      << ServerOutput();
  ASSERT_TRUE(Stored("12/31/2003 00:15:00", "1.5", "1.50")) << ServerOutput();
  const std::string before = Bytes("STN1.DAT");
  const QStringList commands[] = {
      {"start", "STN1", "12/30/2003"},
      {"archive", "STN1", "12/31/2003 01:00:00"},
      {"recreate", "STN1", "\"STN1\",12/31/2003,00:00:00,00:05:00,NO,STN1.WL,2"},
      {"build", "STN1", kDefinition},
      {"show", "STN1"},
      {"read", "STN1", "12/31/2003 00:00:00,12/31/2003 01:00:00"},
  };
  for (const QStringList& command : commands) {
    int code = -1;
    const std::string said = Qvdat(command, code);
    EXPECT_EQ(code, 1) << command.join(' ').toStdString() << ": " << said;
    EXPECT_NE(said.find(kHeld), std::string::npos)
        << command.join(' ').toStdString() << ": " << said;
    EXPECT_EQ(Bytes("STN1.DAT"), before) << command.join(' ').toStdString();
  }
  EXPECT_FALSE(QFile::exists(Data("STN1.OLD")));
  EXPECT_FALSE(QFile::exists(Data("STN1.NEW")));
  // The server goes on storing into the file on disk.
  ASSERT_TRUE(Stored("12/31/2003 00:30:00", "2.5", "2.50")) << ServerOutput();
  std::string dump = Dump();
  EXPECT_NE(dump.find("\"records\": [[null], [1.5], [2.5]]"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"start_day\": " + std::to_string(EncodeDayNumber(2003, 12, 31))),
            std::string::npos)
      << dump;

  StopServer();
  int code = -1;
  const std::string said = Qvdat({"start", "STN1", "12/30/2003"}, code);
  EXPECT_EQ(code, 0) << said;
  dump = Dump();
  EXPECT_NE(dump.find("\"start_day\": " + std::to_string(EncodeDayNumber(2003, 12, 30))),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("[null], [1.5], [2.5]]"), std::string::npos) << dump;
  const std::string archived = Qvdat({"archive", "STN1", "12/31/2003"}, code);
  EXPECT_EQ(code, 0) << archived;
  EXPECT_TRUE(QFile::exists(Data("STN1.OLD")));
}

}  // namespace
}  // namespace qv
