// The system bus policy of the package on a bus of its own: a dbus-daemon
// with a system-bus configuration that includes the shipped policy file, the
// server running on it as root, and clients run as root and as the user
// nobody (setpriv). Anyone reads; another user cannot change state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <string>

#include "tests/bus_test_support.h"

namespace qv {
namespace {

// This is both the destination of every call and the interface that Call puts in front of a bare
// member name.
constexpr char kName[] = "net.quvanet.QVRuraDodud";
constexpr char kPath[] = "/net/quvanet/QVRuraDodud";

// The default policy of a system bus (method calls denied unless a policy
// allows them; replies and signals allowed), plus the package's file.
QByteArray BusConfig(const QString& socket) {
  // Builds the daemon's configuration. The socket path is spliced into the listen element, so a
  // socket at DIR/bus gives unix:path=DIR/bus. QV_POLICY_FILE, a path macro, is included after the
  // default policy so that its rules add to it.
  return QByteArray(
             R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=)") +
         socket.toUtf8() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Introspectable"/>
  </policy>
  <include>)" +
         QByteArray(QV_POLICY_FILE) + R"(</include>
</busconfig>
)";
}

// Code is the exit code, or -1 when the program did not exit normally, so it never equals 0 then.
// Out is standard output followed by standard error, so an error name is found in either one.
struct TResult {
  int Code = -1;
  std::string Out;
};

// Waits up to 30 seconds. Both streams are read only after the wait, so they are complete for a
// program that finished within it.
TResult RunProgram(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  process.waitForFinished(30000);
  TResult result;
  result.Code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.Out =
      process.readAllStandardOutput().toStdString() + process.readAllStandardError().toStdString();
  return result;
}

// Each test gets its own dbus-daemon and server. SetUp starts the daemon on a socket in a fresh
// temporary directory, then starts the server on that bus and waits until it answers. TearDown
// stops them again.
class BusPolicyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApplication();
    // setpriv can switch to another user only when the test runs as root; otherwise the test is
    // skipped rather than failed.
    if (geteuid() != 0) GTEST_SKIP() << "runs clients as another user: needs root";
    ASSERT_TRUE(dir_.isValid());
    // The user nobody reaches the socket.
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                           QFile::ExeGroup);
    // The socket lives in the temporary directory. dbus-daemon creates it, and its appearance is
    // the sign that the daemon is listening.
    socket_ = dir_.filePath("bus");
    QFile config(dir_.filePath("bus.conf"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(BusConfig(socket_));
    config.close();
    // The daemon's error output goes to the test's own, so a rejected configuration shows up in
    // the test log.
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_.start("dbus-daemon", {"--nofork", "--config-file=" + config.fileName()});
    // WaitUntil's default of 5 seconds bounds the daemon's start.
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(socket_); })) << "no bus";
    address_ = "unix:path=" + socket_;
    server_.setWorkingDirectory(dir_.path());
    // The setup application the server starts joins the same bus, and
    // nothing the server starts holds on to the test's own output.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", address_);
    server_.setProcessEnvironment(env);
    server_.setStandardOutputFile(dir_.filePath("server.out"));
    server_.setStandardErrorFile(dir_.filePath("server.err"));
    // The server is given the same address that every dbus-send in Call uses.
    server_.start(QV_SERVER_PROGRAM, {"--headless", "--bus", address_});
    // IsAlive is polled as root for up to 15 seconds, and root passes the policy. A failure here
    // means the server never answered on the bus, and one more call's output is printed to show
    // why.
    ASSERT_TRUE(WaitUntil([&] { return Call(kRoot, "IsAlive").Code == 0; }, 15000))
        << Call(kRoot, "IsAlive").Out;
  }

  // The server is stopped first, then the daemon it is connected to. Each gets up to 20 seconds
  // after terminate.
  void TearDown() override {
    for (QProcess* process : {&server_, &daemon_}) {
      process->terminate();
      process->waitForFinished(20000);
    }
  }

  // The cache interface's object, below the root path kPath.
  static constexpr const char* kCachePath = "/net/quvanet/QVRuraDodud/Cache";
  // Values for Call's first argument, so call sites read as the user they run as.
  static constexpr bool kRoot = true;
  static constexpr bool kNobody = false;

  // dbus-send of `member` (with its interface unless it names one), as
  // root or as nobody without groups.
  TResult Call(bool as_root, const QString& member, const QStringList& args = {},
               const char* path = kPath) {
    // A member containing a dot is taken as already qualified. IsAlive becomes
    // net.quvanet.QVRuraDodud.IsAlive, while org.freedesktop.DBus.Properties.Get is sent as given.
    const QString full = member.contains('.') ? member : QString(kName) + "." + member;
    // With --print-reply, dbus-send waits for the answer and exits non-zero on an error reply. The
    // error's name, such as AccessDenied, then lands in Out.
    QStringList send = {"--bus=" + address_, "--print-reply", QString("--dest=") + kName, path,
                        full};
    send += args;
    if (as_root) return RunProgram("dbus-send", send);
    // setpriv sets the ids to nobody and nogroup and clears the supplementary groups before
    // running dbus-send, so no group of root carries over to the caller the bus sees.
    return RunProgram(
        "setpriv",
        QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", "dbus-send"} + send);
  }

  QTemporaryDir dir_;
  QString socket_, address_;
  QProcess daemon_, server_;
};

// Three passes in order: reads as nobody, which must succeed; changes as nobody, which the bus
// must refuse; then changes of the same kinds as root, which must succeed.
TEST_F(BusPolicyTest, AnyoneReadsOnlyRootChangesState) {
  // Reading, as nobody.
  EXPECT_EQ(Call(kNobody, "IsAlive").Code, 0) << Call(kNobody, "IsAlive").Out;
  // Property reads go through the standard Properties interface, so the policy has to allow that
  // interface as well as the package's own.
  const TResult status = Call(kNobody, "org.freedesktop.DBus.Properties.Get",
                              {"string:net.quvanet.QVRuraDodud", "string:STATUS"});
  EXPECT_EQ(status.Code, 0) << status.Out;
  const TResult request =
      Call(kNobody, "net.quvanet.QVRuraDodud.DDE.Request",
           {"string:DATA", "string:$HEALTH.STATE", "int32:1"}, "/net/quvanet/QVRuraDodud/DDE");
  EXPECT_EQ(request.Code, 0) << request.Out;
  // Items takes the cache name DATA and Caches takes no argument; the first letter of the member
  // tells the two apart.
  for (const char* member : {"Caches", "Items"}) {
    const TResult read =
        Call(kNobody, QString("net.quvanet.QVRuraDodud.Cache.") + member,
             member[0] == 'I' ? QStringList{"string:DATA"} : QStringList{}, kCachePath);
    EXPECT_EQ(read.Code, 0) << member << ": " << read.Out;
  }
  const TResult snapshot = Call(kNobody, "net.quvanet.QVRuraDodud.Health.Snapshot", {},
                                "/net/quvanet/QVRuraDodud/Health");
  EXPECT_EQ(snapshot.Code, 0) << snapshot.Out;

  // Changing state, as nobody: refused by the bus.
  const struct {
    const char* member;
    QStringList args;
    const char* path;
  } changes[] = {
      {"PauseRuraDodud", {"boolean:true"}, kPath},
      {"AppShutdown", {"string:x"}, kPath},
      {"ResetAllParams", {}, kPath},
      {"ImportFile", {"string:/etc/hostname", "boolean:false", "boolean:false"}, kPath},
      {"SetItemChange", {"string:a", "string:b", "string:c"}, kPath},
      {"org.freedesktop.DBus.Properties.Set",
       {"string:net.quvanet.QVRuraDodud", "string:STATUS", "variant:string:x"},
       kPath},
      {"net.quvanet.QVRuraDodud.DDE.Poke",
       {"string:DATA", "string:X", "int32:1", "string:y"},
       "/net/quvanet/QVRuraDodud/DDE"},
      {"net.quvanet.QVRuraDodud.DDE.Advise",
       {"string:DATA", "string:X", "int32:1", "boolean:true"},
       "/net/quvanet/QVRuraDodud/DDE"},
      {"net.quvanet.QVRuraDodud.Cache.Write",
       {"string:DATA", "string:$STATUS", "string:y"},
       kCachePath},
  };
  // Each change must fail, and fail with AccessDenied. A non-zero code alone could also come from
  // the server rejecting the arguments, which would not show that the bus stopped the call.
  for (const auto& change : changes) {
    const TResult refused = Call(kNobody, change.member, change.args, change.path);
    EXPECT_NE(refused.Code, 0) << change.member;
    EXPECT_NE(refused.Out.find("AccessDenied"), std::string::npos)
        << change.member << ": " << refused.Out;
  }
  // The server must still be running after the refused calls.
  EXPECT_EQ(server_.state(), QProcess::Running);

  // The same change as root goes through.
  const TResult paused = Call(kRoot, "PauseRuraDodud", {"boolean:true"});
  // Root passes the policy for a method of the root interface, a DDE method and a cache write,
  // each of which nobody was refused above.
  EXPECT_EQ(paused.Code, 0) << paused.Out;
  const TResult poke =
      Call(kRoot, "net.quvanet.QVRuraDodud.DDE.Poke",
           {"string:DATA", "string:X", "int32:1", "string:y"}, "/net/quvanet/QVRuraDodud/DDE");
  EXPECT_EQ(poke.Code, 0) << poke.Out;
  const TResult write = Call(kRoot, "net.quvanet.QVRuraDodud.Cache.Write",
                             {"string:DATA", "string:$STATUS", "string:y"}, kCachePath);
  EXPECT_EQ(write.Code, 0) << write.Out;
}

}  // namespace
}  // namespace qv
