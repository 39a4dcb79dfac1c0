// The DDE service of the qvruradodud program on a private bus, driven by
// clients no one here wrote: gdbus call, gdbus introspect, dbus-send, and
// long-lived python3-dbus clients (tests/dde_client.py) that hold advise
// links. Every test runs in a bus of its own (dbus-run-session).
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/bus_test_support.h"
#include "tests/server_fixture.h"

namespace qv {
namespace {

constexpr const char* kName = kOwnBusName.data();
constexpr char kDdePath[] = "/net/quvanet/QVRuraDodud/DDE";
constexpr char kDde[] = "net.quvanet.QVRuraDodud.DDE";

// A decoder in use, readings into daily log files under LOG\.
constexpr char kSetupFile[] = R"(
[General]
DecoderInUse = 1
RtuInUse = 0
[Decoder]
AppName = QVDecode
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
[Values]
SetupLoad = OK
[Station STN1]
Enabled = YES
[Sensor STN1:WL]
Enable = TRUE
)";

// gdbus call of a member of the DDE object, its reply as gdbus prints it.
std::string Gdbus(const QString& member, const QStringList& args) {
  const QString method = member.contains('.') ? member : QString(kDde) + "." + member;
  std::string out =
      RunProgram("gdbus", QStringList{"call", "--session", "--dest", kName, "--object-path",
                                      kDdePath, "--method", method, "--"} +
                              args);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// dbus-send of a member of the DDE object, with --print-reply.
std::string DbusSend(const QString& member, const QStringList& args) {
  return RunProgram("dbus-send",
                    QStringList{"--session", "--print-reply", QString("--dest=") + kName, kDdePath,
                                QString(kDde) + "." + member} +
                        args);
}

// Sets "$STATUS" through the automation object, as any writer of the cache.
void SetStatus(const QString& text) {
  RunProgram("gdbus", {"call", "--session", "--dest", kName, "--object-path",
                       "/net/quvanet/QVRuraDodud", "--method",
                       "org.freedesktop.DBus.Properties.Set", kName, "STATUS", "<'" + text + "'>"});
}

// One python3-dbus client (tests/dde_client.py) as a process of its own.
class TPyClient {
 public:
  TPyClient() {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start("/usr/bin/python3", {QV_DDE_CLIENT});
    const bool named = WaitUntil([&] {
      Read();
      return !name_.empty();
    });
    EXPECT_TRUE(named) << "the python client did not start";
  }
  ~TPyClient() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }

  const std::string& Name() const { return name_; }

  // Sends one command and waits for its reply (JSON text; empty on time-out).
  std::string Call(const QJsonArray& command, int timeout_ms = 30000) {
    const size_t before = replies_.size();
    process_.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + "\n");
    if (!WaitUntil(
            [&] {
              Read();
              return replies_.size() > before;
            },
            timeout_ms)) {
      return std::string();
    }
    return replies_[before];
  }
  // Sends a command without waiting for a reply.
  void Send(const QJsonArray& command) {
    process_.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + "\n");
    process_.waitForBytesWritten(5000);
  }

  // The texts of the AdviseData received on `item` so far (exact spelling).
  std::vector<std::string> Data(const std::string& item) {
    Read();
    std::vector<std::string> texts;
    for (const QJsonArray& data : data_) {
      if (data[1].toString().toStdString() == item)
        texts.push_back(data[3].toString().toStdString());
    }
    return texts;
  }
  // Waits until the last AdviseData on `item` holds `text`.
  bool WaitData(const std::string& item, const std::string& text, int timeout_ms = 10000) {
    return WaitUntil(
        [&] {
          const std::vector<std::string> texts = Data(item);
          return !texts.empty() && texts.back() == text;
        },
        timeout_ms);
  }
  void Forget() { data_.clear(); }
  // Ends the client without a word (SIGKILL): its connection drops.
  void Kill() {
    process_.kill();
    process_.waitForFinished(5000);
  }
  bool Exit() {
    Send({"exit"});
    return process_.waitForFinished(10000);
  }

 private:
  void Read() {
    buffer_ += process_.readAllStandardOutput();
    qsizetype end;
    while ((end = buffer_.indexOf('\n')) >= 0) {
      const QJsonObject line = QJsonDocument::fromJson(buffer_.left(end)).object();
      buffer_.remove(0, end + 1);
      if (line.contains("name")) name_ = line["name"].toString().toStdString();
      if (line.contains("data")) data_.push_back(line["data"].toArray());
      if (line.contains("reply") || line.contains("error")) {
        replies_.push_back(QJsonDocument(line).toJson(QJsonDocument::Compact).toStdString());
      }
    }
  }

  QProcess process_;
  QByteArray buffer_;
  std::string name_;
  std::vector<std::string> replies_;
  std::vector<QJsonArray> data_;
};

// AddressSanitizer keeps freed memory in quarantine (up to 256 MB), so
// there the resident size does not show what the server holds. GCC names
// the sanitizer with a macro, clang with a feature.
#if !defined(__has_feature)
#define __has_feature(x) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
constexpr bool kResidentSizeMeaningful = false;
#else
constexpr bool kResidentSizeMeaningful = true;
#endif

constexpr char kTrue[] = R"({"reply":true})";
constexpr char kFalse[] = R"({"reply":false})";

class DdeServerTest : public TServerTest {
 protected:
  void SetUp() override {
    TServerTest::SetUp();
    if (HasFatalFailure()) return;
    StartWith(kSetupFile, {});
  }
  // Every test ends with a clean stop of the server.
  void TearDown() override {
    if (server_.state() != QProcess::NotRunning) {
      server_.terminate();
      EXPECT_TRUE(server_.waitForFinished(20000));
      EXPECT_EQ(server_.exitStatus(), QProcess::NormalExit) << "the server crashed";
      EXPECT_EQ(server_.exitCode(), 0);
    }
    TServerTest::TearDown();
  }

  bool ServerSays(const std::string& text) const {
    return WaitUntil([&] { return ServerSaid(text); }, 10000);
  }
  // The server's resident memory in kB.
  long ServerRssKb() const {
    QFile status(QString("/proc/%1/status").arg(server_.processId()));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ')[0].toLong();
    }
    return -1;
  }
};

TEST_F(DdeServerTest, SystemTopicServiceAndContract) {
  EXPECT_EQ(Gdbus("Request", {"SYSTEM", "Topics", "1"}), "(true, 'SYSTEM\\tDATA')");
  EXPECT_EQ(Gdbus("Request", {"SYSTEM", "Formats", "1"}), "(true, 'Text')");
  EXPECT_EQ(Gdbus("Request", {"system", "sysitems", "1"}), "(true, 'SysItems\\tTopics\\tFormats')");
  const std::string topics = DbusSend("Request", {"string:SYSTEM", "string:Topics", "int32:1"});
  EXPECT_NE(topics.find("boolean true"), std::string::npos) << topics;
  EXPECT_NE(topics.find("string \"SYSTEM\tDATA\""), std::string::npos) << topics;
  EXPECT_EQ(Gdbus("org.freedesktop.DBus.Properties.Get", {kDde, "Service"}), "(<'QVRuraDodud'>,)");
  const std::string service =
      RunProgram("dbus-send", {"--session", "--print-reply", QString("--dest=") + kName, kDdePath,
                               "org.freedesktop.DBus.Properties.Get", QString("string:") + kDde,
                               "string:Service"});
  EXPECT_NE(service.find("string \"QVRuraDodud\""), std::string::npos) << service;

  const std::string introspection =
      RunProgram("gdbus", {"introspect", "--session", "--dest", kName, "--object-path", kDdePath});
  for (const char* part :
       {"interface net.quvanet.QVRuraDodud.DDE", "readonly s Service = 'QVRuraDodud';",
        "Request(in  s topic,", "out b ack,", "out s text);", "Poke(in  s topic,",
        "Execute(in  s topic,", "in  s command,", "Advise(in  s topic,", "in  b hot,",
        "Unadvise(in  s topic,", "AdviseData(s topic,", "i format,"}) {
    EXPECT_NE(introspection.find(part), std::string::npos) << part << "\n" << introspection;
  }
}

TEST_F(DdeServerTest, RequestsPokesAndExecutesOverTheBus) {
  struct Case {
    QString Member;
    QStringList Args;
    std::string Reply;
  };
  const Case cases[] = {
      {"Poke", {"DATA", "LEVEL", "1", "12.5"}, "(true,)"},
      {"Request", {"DATA", "level", "1"}, "(true, '12.5')"},
      {"Request", {"DATA", "LEVEL", "13"}, "(true, '')"},  // another format: empty
      {"Request", {"DATA", "$STATUS", "2"}, "(true, '')"},
      {"Request", {"SYSTEM", "Topics", "0"}, "(true, '')"},
      {"Request", {"NOPE", "LEVEL", "1"}, "(false, '')"},
      {"Request", {"SYSTEM", "NoSuchItem", "1"}, "(false, '')"},
      {"Request", {"DATA", "NEW.ITEM", "1"}, "(true, '')"},  // created, empty
      {"Poke", {"SYSTEM", "Topics", "1", "x"}, "(false,)"},
      {"Poke", {"DATA", "LEVEL", "1", ""}, "(false,)"},
      {"Poke", {"DATA", "LEVEL", "13", "x"}, "(false,)"},
      {"Poke", {"NOPE", "LEVEL", "1", "x"}, "(false,)"},
      {"Request", {"DATA", "LEVEL", "1"}, "(true, '12.5')"},
      {"Execute", {"DATA", "[Close]"}, "(false,)"},
      {"Execute", {"SYSTEM", "[Open(\"a\",\"b\")][Close()]"}, "(false,)"},
      {"Execute", {"DATA", ""}, "(false,)"},
      {"Execute", {"NOPE", "anything at all"}, "(false,)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Gdbus(c.Member, c.Args), c.Reply)
        << c.Member.toStdString() << " " << c.Args.join(' ').toStdString();
  }
  EXPECT_NE(DbusSend("Execute", {"string:SYSTEM", "string:[Close]"}).find("boolean false"),
            std::string::npos);
  const std::string empty = DbusSend("Request", {"string:DATA", "string:LEVEL", "int32:2"});
  EXPECT_NE(empty.find("boolean true"), std::string::npos) << empty;
  EXPECT_NE(empty.find("string \"\""), std::string::npos) << empty;
}

TEST_F(DdeServerTest, EightBitValuesTravelAsLatin1) {
  // The automation object stores the text's 8-bit form (the degree sign is
  // one byte); the DDE service hands the same text back, and a poked text
  // comes back through the automation object the same way.
  SetStatus("25 °C");
  EXPECT_EQ(Gdbus("Request", {"DATA", "$STATUS", "1"}), "(true, '25 °C')");
  EXPECT_EQ(Gdbus("Poke", {"DATA", "$ERROR", "1", "Öl ±1 ÿ"}), "(true,)");
  EXPECT_EQ(RunProgram("gdbus", {"call", "--session", "--dest", kName, "--object-path",
                                 "/net/quvanet/QVRuraDodud", "--method",
                                 "org.freedesktop.DBus.Properties.Get", kName, "ERROR"}),
            "(<'Öl ±1 ÿ'>,)\n");
  // A name beyond Latin-1 has no 8-bit form and is refused, not mangled.
  EXPECT_EQ(Gdbus("Poke", {"DATA", "温度", "1", "x"}), "(false,)");
  EXPECT_EQ(Gdbus("Request", {"DATA", "??", "1"}), "(true, '')");
}

// The link cases, one after the other on three clients. After each case
// $STATUS changes, then an item every client is linked to hot; when each
// client has that marker, whatever the change sent it has arrived.
TEST_F(DdeServerTest, LinkCases) {
  TPyClient a, b, c;
  std::vector<TPyClient*> clients = {&a, &b, &c};
  for (TPyClient* client : clients) {
    ASSERT_EQ(client->Call({"advise", "DATA", "MARK", 1, true}), kTrue);
  }
  struct Command {
    TPyClient* Client;
    QJsonArray Command;
    std::string Reply;
  };
  // What each client receives on $STATUS: nullptr nothing, "" a warm notice,
  // "*" the new text.
  struct Case {
    const char* Name;
    std::vector<Command> Commands;
    std::vector<const char*> Expect;  // for a, b, c
  };
  const std::vector<Case> cases = {
      {"no links", {}, {nullptr, nullptr, nullptr}},
      {"a hot", {{&a, {"advise", "DATA", "$STATUS", 1, true}, kTrue}}, {"*", nullptr, nullptr}},
      {"a advises again, warm: still one link",
       {{&a, {"advise", "DATA", "$STATUS", 1, false}, kTrue}},
       {"", nullptr, nullptr}},
      {"b hot on the same item",
       {{&b, {"advise", "data", "$STATUS", 1, true}, kTrue}},
       {"", "*", nullptr}},
      {"a unadvises, twice",
       {{&a, {"unadvise", "DATA", "$STATUS", 1}, kTrue},
        {&a, {"unadvise", "DATA", "$STATUS", 1}, kFalse}},
       {nullptr, "*", nullptr}},
      {"c refused on SYSTEM and in format 2",
       {{&c, {"advise", "SYSTEM", "Topics", 1, true}, kFalse},
        {&c, {"advise", "DATA", "$STATUS", 2, true}, kFalse}},
       {nullptr, "*", nullptr}},
  };
  int change = 0;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.Name);
    for (const Command& command : test.Commands) {
      EXPECT_EQ(command.Client->Call(command.Command), command.Reply);
    }
    for (TPyClient* client : clients) client->Forget();
    const std::string text = "change " + std::to_string(++change);
    SetStatus(QString::fromStdString(text));
    EXPECT_EQ(Gdbus("Poke", {"DATA", "MARK", "1", QString::number(change)}), "(true,)");
    for (size_t i = 0; i < clients.size(); ++i) {
      ASSERT_TRUE(clients[i]->WaitData("MARK", std::to_string(change))) << "client " << i;
      const std::vector<std::string> got = clients[i]->Data("$STATUS");
      const std::vector<std::string> got_lower = clients[i]->Data("$status");
      std::vector<std::string> all = got;
      all.insert(all.end(), got_lower.begin(), got_lower.end());
      if (test.Expect[i] == nullptr) {
        EXPECT_TRUE(all.empty()) << "client " << i << " got " << all.size();
      } else {
        const std::string want = std::string(test.Expect[i]) == "*" ? text : "";
        EXPECT_EQ(all, std::vector<std::string>{want}) << "client " << i;
      }
    }
  }

  // A client killed with its links open, and one that exits: their links go
  // with their connections, and the others go on receiving.
  ASSERT_EQ(c.Call({"advise", "DATA", "$STATUS", 1, true}), kTrue);
  const std::string c_name = c.Name();
  c.Kill();
  EXPECT_TRUE(ServerSays("DDE client " + c_name + " left the bus: 2 advise links removed"))
      << ServerOutput();
  SetStatus("after the kill");
  EXPECT_TRUE(b.WaitData("$STATUS", "after the kill"));
  const std::string b_name = b.Name();
  EXPECT_TRUE(b.Exit());
  EXPECT_TRUE(ServerSays("DDE client " + b_name + " left the bus: 2 advise links removed"))
      << ServerOutput();
  // a holds only its marker link now.
  a.Forget();
  SetStatus("nobody on it");
  EXPECT_EQ(Gdbus("Poke", {"DATA", "MARK", "1", "last"}), "(true,)");
  ASSERT_TRUE(a.WaitData("MARK", "last"));
  EXPECT_TRUE(a.Data("$STATUS").empty());
}

TEST_F(DdeServerTest, PushesArriveInTheOrderOfTheChanges) {
  TPyClient watcher, poker;
  ASSERT_EQ(watcher.Call({"advise", "DATA", "SEQ", 1, true}), kTrue);
  ASSERT_EQ(poker.Call({"poke_many", "SEQ", 500}), R"({"reply":500})");
  ASSERT_TRUE(watcher.WaitData("SEQ", "499"));
  const std::vector<std::string> texts = watcher.Data("SEQ");
  ASSERT_EQ(texts.size(), 500u);
  for (int i = 0; i < 500; ++i) EXPECT_EQ(texts[i], std::to_string(i));
}

TEST_F(DdeServerTest, StatusMessagesOfTheWorkerReachLinkedClientsInOrder) {
  TPyClient client;
  ASSERT_EQ(client.Call({"advise", "DATA", "$STATUS", 1, true}), kTrue);
  for (int i = 1; i <= 5; ++i) {
    Publish("$GOESTIMED", QString("01/02/2003 04:05:0%1,STN1.WL,%1.5").arg(i));
  }
  ASSERT_TRUE(WaitUntil([&] { return client.Data("$STATUS").size() >= 5; }, 15000))
      << ServerOutput();
  // Every text arrives as the status log shows it, in the same order.
  PumpFor(500);
  const std::string log = ServerOutput();
  size_t at = 0;
  for (const std::string& text : client.Data("$STATUS")) {
    ASSERT_FALSE(text.empty());
    at = log.find(text, at);
    ASSERT_NE(at, std::string::npos) << "not in the status log in this order: " << text;
  }
}

TEST_F(DdeServerTest, BadInputIsRefusedWithBoundedMemory) {
  const QString huge_name(64 * 1024, 'N');
  struct Case {
    QString Member;
    QStringList Args;
    std::string Reply;
  };
  const Case cases[] = {
      {"Request", {"", "LEVEL", "1"}, "(false, '')"},
      {"Request", {"DATA", "", "1"}, "(false, '')"},
      {"Request", {"DATA", huge_name, "1"}, "(false, '')"},
      {"Request", {"DATA", QString(256, 'N'), "1"}, "(false, '')"},
      {"Request", {"DATA", QString(255, 'N'), "1"}, "(true, '')"},
      {"Request", {"DATA", "TAB\tNAME", "1"}, "(false, '')"},
      {"Request", {"DATA", "LEVEL", "-1"}, "(true, '')"},
      {"Request", {"DATA", "LEVEL", "2147483647"}, "(true, '')"},
      {"Poke", {"DATA", huge_name, "1", "x"}, "(false,)"},
      {"Poke", {"DATA", "LEVEL", "-2147483648", "x"}, "(false,)"},
      {"Advise", {"DATA", huge_name, "1", "true"}, "(false,)"},
      {"Advise", {"NOPE", "LEVEL", "1", "true"}, "(false,)"},
      {"Unadvise", {"DATA", "LEVEL", "1"}, "(false,)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Gdbus(c.Member, c.Args), c.Reply)
        << c.Member.toStdString() << " " << c.Args.join(' ').left(80).toStdString();
  }

  TPyClient client;
  EXPECT_EQ(client.Call({"poke_size", "DATA", "BIG", 1, 1024 * 1024}), kFalse);
  EXPECT_EQ(client.Call({"poke_size", "DATA", "BIG", 1, 4097}), kFalse);
  EXPECT_EQ(client.Call({"poke_size", "DATA", "BIG", 1, 4096}), kTrue);
  // Thousands of links from one client: the first 4096 are kept.
  EXPECT_EQ(client.Call({"advise_many", "A", 5000}, 120000), R"({"reply":4096})");

  // A client that never reads its signals, while another pokes its item
  // over and over: the server stays responsive and its memory bounded.
  TPyClient stalled, poker;
  ASSERT_EQ(stalled.Call({"advise", "DATA", "FLOOD", 1, true}), kTrue);
  ASSERT_EQ(stalled.Call({"stall"}), R"({"reply":"stalled"})");
  ASSERT_EQ(poker.Call({"poke_many", "FLOOD", 2000}), R"({"reply":2000})");
  const long before_kb = ServerRssKb();
  ASSERT_EQ(poker.Call({"poke_many", "FLOOD", 10000}, 120000), R"({"reply":10000})");
  const long after_kb = ServerRssKb();
  std::printf("server memory while a client stalls: %ld kB before, %ld kB after 10000 pokes\n",
              before_kb, after_kb);
  if (kResidentSizeMeaningful) {
    EXPECT_LT(after_kb - before_kb, 16 * 1024) << before_kb << " kB -> " << after_kb << " kB";
  }
  EXPECT_EQ(Gdbus("Request", {"SYSTEM", "Topics", "1"}), "(true, 'SYSTEM\\tDATA')");
  const std::string stalled_name = stalled.Name();
  stalled.Kill();
  EXPECT_TRUE(ServerSays("DDE client " + stalled_name + " left the bus: 1 advise links removed"));
  const std::string client_name = client.Name();
  client.Kill();
  EXPECT_TRUE(ServerSays("DDE client " + client_name + " left the bus: 4096 advise links removed"));
}

}  // namespace
}  // namespace qv
