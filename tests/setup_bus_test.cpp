// The setup stand-in on a real bus: called by clients no one here wrote
// (dbus-send, gdbus), and by the system's setup client from the main thread
// and from a worker thread.
#include <thread>

#include "setup/storage_option_setup.h"
#include "tests/bus_test_support.h"

namespace qv {
namespace {

// The setup file each test writes before starting setup: a data server whose option list holds
// LOG1 and whose PrimaryName is QVLog, the LOG1 storage option record, and sensor STN1:WL with a
// round-off time of 00:15:00; the replies below are searched for these values.
constexpr char kSetupFile[] =
    "[DataServer]\nOptionList = LOG1\nPrimaryName = QVLog\n"
    "[StorageOption LOG1]\nEnabled = TRUE\nStoreType = 3\nDatabaseName = QVLog\n"
    "Password = 0HDfOwrUxhEzaF4EPvb/17pXnASt0iAmx37EWSk4\n"
    "[Sensor STN1:WL]\nEnable = TRUE\nRoundOffTime = 00:15:00\n";

using SetupBusTest = FamilyBusTest;

TEST_F(SetupBusTest, DbusSendReadsValuesAndRecords) {
  WriteSetupFile(kSetupFile);
  StartSetup();
  // The shared head of every dbus-send call here: session bus, printed reply, destination and
  // object path; each call appends its method name and arguments.
  const QStringList call = {"--session", "--print-reply", "--dest=net.quvanet.QVSetup",
                            "/net/quvanet/QVSetup"};
  int code = -1;
  // The single argument joins section and key with a comma, so the reply carries the RoundOffTime
  // written for STN1:WL in the setup file.
  std::string value = RunProgram(
      "dbus-send",
      call + QStringList{"net.quvanet.QVSetup.SetupValue", "string:Sensor:STN1:WL,RoundOffTime"},
      &code);
  EXPECT_EQ(code, 0);
  EXPECT_NE(value.find("string \"00:15:00\""), std::string::npos) << value;

  // A sensor the setup file lacks is answered with the text "ERROR" in the reply, not with a bus
  // error.
  std::string absent = RunProgram("dbus-send", call + QStringList{"net.quvanet.QVSetup.SetupValue",
                                                                  "string:Sensor:X:Y,Enable"});
  EXPECT_NE(absent.find("string \"ERROR\""), std::string::npos) << absent;

  // The record's fields print as variants, so the test finds LOG1 from OptionList and QVLog from
  // PrimaryName among them.
  std::string record =
      RunProgram("dbus-send", call + QStringList{"net.quvanet.QVSetup.DataServerSetup"});
  EXPECT_NE(record.find("variant          string \"LOG1\""), std::string::npos) << record;
  EXPECT_NE(record.find("variant          string \"QVLog\""), std::string::npos) << record;
}

TEST_F(SetupBusTest, GdbusReadsStorageOptionsAndIdentity) {
  WriteSetupFile(kSetupFile);
  StartSetup();
  // --method comes last so each call appends only the method name and its arguments.
  const QStringList call = {"call",          "--session",
                            "--dest",        "net.quvanet.QVSetup",
                            "--object-path", "/net/quvanet/QVSetup",
                            "--method"};
  std::string option =
      RunProgram("gdbus", call + QStringList{"net.quvanet.QVSetup.StorageOptionSetup", "LOG1"});
  // gdbus prints variant strings as <'...'>; the LOG1 record shows its Password and its Enabled
  // flag as <true>.
  EXPECT_NE(option.find("<'0HDfOwrUxhEzaF4EPvb/17pXnASt0iAmx37EWSk4'>"), std::string::npos)
      << option;
  EXPECT_NE(option.find("<true>"), std::string::npos) << option;
  std::string unknown =
      RunProgram("gdbus", call + QStringList{"net.quvanet.QVSetup.StorageOptionSetup", "NOPE"});
  // An unknown option is answered with an empty variant array rather than an error.
  EXPECT_NE(unknown.find("@av []"), std::string::npos) << unknown;
  // The Identity reply is matched against three fixed identifiers in this order.
  std::string identity = RunProgram("gdbus", call + QStringList{"net.quvanet.QVSetup.Identity"});
  EXPECT_NE(identity.find("'{D2D4F389-2B66-4B0C-91BC-4B759D5CEBFD}', "
                          "'{2849C8ED-3A55-4F9D-AFDE-BBFD64221914}', "
                          "'{149E4365-B895-4183-974E-C4F3E612A67E}'"),
            std::string::npos)
      << identity;
}

TEST_F(SetupBusTest, MainThreadClientFetchesRecordsOverTheBus) {
  WriteSetupFile(kSetupFile);
  StartSetup();
  // Params() goes over the bus only after ConnectSetup has found the running application.
  ASSERT_TRUE(control_->ConnectSetup());
  TSetupParams& params = control_->Params();
  TDataServerSetup data_server;
  EXPECT_TRUE(params.GetDataServerSetup(data_server));
  EXPECT_EQ(data_server.OptionList, "LOG1");
  TRuraDodudGroupSetup option;
  ASSERT_TRUE(params.GetRuraDodudGroupSetup("LOG1", option));
  EXPECT_TRUE(option.Enabled);
  EXPECT_EQ(option.Password, "0HDfOwrUxhEzaF4EPvb/17pXnASt0iAmx37EWSk4");
  // A failed lookup still resets the record, so the Enabled set by the LOG1 lookup above reads
  // false afterwards.
  EXPECT_FALSE(params.GetRuraDodudGroupSetup("NOPE", option));
  EXPECT_FALSE(option.Enabled);
  TMuxSetup mux;
  EXPECT_FALSE(params.GetMuxSetup("", mux));  // no multiplexer: the null record

  // The connected application went away: the main thread's calls fail.
  RunProgram("qvsetup", {"--quit"});
  // WaitUntil polls until the bus no longer reports the application, so the calls below meet a
  // peer that is gone rather than one still closing.
  ASSERT_TRUE(WaitUntil([&] { return !bus_->IsRunning(TFamilyApp::kSetup); }));
  std::string value;
  EXPECT_FALSE(params.AskSetupValue("SetupLoad", value));
  EXPECT_FALSE(params.GetDataServerSetup(data_server));
  // The failed fetch replaces the record read earlier: PrimaryName is QVAccess, not QVLog from the
  // file.
  EXPECT_EQ(data_server.PrimaryName, "QVAccess");
}

// No ConnectSetup here: each call from the worker looks up whatever setup application runs at that
// moment.
TEST_F(SetupBusTest, WorkerThreadLooksUpWhateverSetupApplicationRuns) {
  WriteSetupFile(kSetupFile);
  TSetupParams& params = control_->Params();
  std::string round_off = "unset";
  // Starting at true shows that the call wrote false itself.
  bool enabled = true;
  // Joining before the checks makes the thread's writes to round_off and enabled visible to them.
  std::thread([&] {
    round_off = params.GetSetupParam("Sensor", "STN1", "WL", "00:00:00", "RoundOffTime");
    enabled = params.GetSetupBool("Sensor", "STN1", "WL", false, "Enable");
  }).join();
  EXPECT_EQ(round_off, "");  // none runs: an empty text, not the default
  EXPECT_FALSE(enabled);

  // The same params object now finds the started application without any reconnect.
  StartSetup();
  std::thread([&] {
    round_off = params.GetSetupParam("Sensor", "STN1", "WL", "00:00:00", "RoundOffTime");
    enabled = params.GetSetupBool("Sensor", "STN1", "WL", false, "Enable");
  }).join();
  EXPECT_EQ(round_off, "00:15:00");
  EXPECT_TRUE(enabled);
}

}  // namespace
}  // namespace qv
