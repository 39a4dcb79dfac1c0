// qvacq: stand-in of the family's acquisition applications. Plays one of
// them (--as, or the name it was started by: qvdecode, qvrtu, ...), owns its
// bus name, records subscriptions and publishes readings from a file,
// standard input or a generator. Sends its Shutdown signal when it ends.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <csignal>
#include <cstdio>

#include "acquisition_adaptor.h"
#include "acquisition_control_adaptor.h"
#include "platform/bus/bus_connection.h"
#include "platform/bus/bus_names.h"
#include "platform/signals/unix_signal_bridge.h"
#include "text/family_programs.h"
#include "tools/acquisition_service.h"
#include "tools/bus_watch.h"
#include "tools/reading_source.h"

namespace {

using qv::TFamilyApp;

void Print(const QString& text) {
  std::fprintf(stderr, "qvacq: %s\n", text.toLocal8Bit().constData());
}

// The application to play: --as, else the program's own name.
bool ChooseApp(const QCommandLineParser& args, TFamilyApp& app) {
  QString word = args.value("as");
  if (word.isEmpty()) {
    word = QFileInfo(QCoreApplication::arguments().value(0)).fileName();
    if (word.startsWith(QLatin1String("qv"), Qt::CaseInsensitive)) word = word.mid(2);
  }
  return qv::AcquisitionAppByWord(word, app);
}

// The tag of the application's data readings: the first it is subscribed to
// ("$GOESTIMED" for the decoders, "$REALTIME" for the others).
QString DefaultDataType(TFamilyApp app) {
  const std::string_view tag = qv::FamilyAppIdentity(app).Tags.front();
  return QString::fromLatin1(tag.data(), static_cast<qsizetype>(tag.size()));
}

// Publishes the readings of a source at a rate, once someone subscribed.
class Publisher : public QObject {
 public:
  Publisher(qv::TAcquisitionService& service, std::unique_ptr<qv::TReadingSource> source,
            double rate, bool all, bool stay, QDBusConnection bus, std::FILE* sent)
      : service_(service),
        source_(std::move(source)),
        rate_(rate),
        all_(all),
        stay_(stay),
        bus_(bus),
        sent_(sent) {
    connect(&tick_, &QTimer::timeout, this, [this] { Tick(); });
    tick_.start(kPaceMs);
  }
  // Sends Shutdown and ends the program once the signal has left.
  void Finish() {
    if (finished_) return;
    finished_ = true;
    tick_.stop();
    emit service_.Shutdown();
    // A round trip on the same connection: everything sent before it has
    // reached the bus when it returns.
    bus_.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    if (sent_) std::fflush(sent_);
    Print(QStringLiteral("published %1 readings, skipped %2 not subscribed")
              .arg(published_)
              .arg(skipped_));
    QCoreApplication::quit();
  }

 private:
  // As fast as possible, the timer fires at every turn of the event loop
  // while readings come; a tick that found none waits a pace step instead,
  // so that a source with nothing at hand (standard input left open) costs
  // no processor.
  void Tick() {
    const bool busy = PublishDue();
    tick_.setInterval(rate_ <= 0 && busy ? 0 : kPaceMs);
  }
  // Publishes what is due now; true when it took a reading from the source.
  bool PublishDue() {
    if (!source_) return false;
    if (!all_ && !service_.HasSubscriptions()) return false;
    // A client subscribes one tag per call: publishing starts a moment after
    // the first subscription, so that the client's others are in place.
    if (!all_) {
      if (!subscribed_.isValid()) subscribed_.start();
      if (subscribed_.elapsed() < kSubscriptionGraceMs) return false;
    }
    if (!clock_.isValid()) clock_.start();
    const long long before = published_ + skipped_;
    long long budget =
        rate_ > 0 ? static_cast<long long>(rate_ * clock_.elapsed() / 1000.0) - before : 500;
    QString data_type, text;
    for (; budget > 0 && source_->Next(data_type, text); --budget) {
      if (all_ || service_.IsSubscribed(data_type)) {
        service_.PublishReading(data_type, text);
        ++published_;
        Record(data_type, text);
      } else {
        ++skipped_;
      }
    }
    if (source_->AtEnd() && !stay_) Finish();
    if (source_->AtEnd()) source_.reset();
    return published_ + skipped_ > before;
  }

  // Keeps the line of a reading just published in the --sent file, so that
  // what was sent can be told from what was read but never sent.
  void Record(const QString& data_type, const QString& text) {
    if (!sent_) return;
    std::fprintf(sent_, "%s %s\n", data_type.toUtf8().constData(), text.toUtf8().constData());
  }

  qv::TAcquisitionService& service_;
  std::unique_ptr<qv::TReadingSource> source_;
  static constexpr qint64 kSubscriptionGraceMs = 500;
  // The timer's step while pacing a rate or waiting for readings.
  static constexpr int kPaceMs = 5;
  QElapsedTimer subscribed_;
  const double rate_;
  const bool all_;
  const bool stay_;
  QDBusConnection bus_;
  std::FILE* const sent_;
  QTimer tick_;
  QElapsedTimer clock_;
  long long published_ = 0;
  long long skipped_ = 0;
  bool finished_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("qvacq");
  QCommandLineParser args;
  args.setApplicationDescription(
      "Stand-in of a Quvanet acquisition application (docs/stand-ins.md). Owns the\n"
      "application's bus name, records subscriptions and publishes readings. Readings\n"
      "are lines \"TAG TEXT\", e.g. \"$GOESTIMED 01/02/2003 04:05:06,STN1.WL,12.5\".\n"
      "Without a reading source it waits for commands until it is ended.");
  args.addHelpOption();
  args.addOptions({
      {"as", "Application to play: decode, mdecode, rtu, mbrtu, calc, alarm.", "app"},
      {"bus", "Bus to use: session (default), system or an address.", "bus", "session"},
      {"file", "Publish the readings of this file.", "path"},
      {"stdin", "Publish the readings read from standard input."},
      {"generate", "Publish generated readings."},
      {"stations", "Generator: number of stations.", "n", "1"},
      {"first-station", "Generator: number of the first station (STNn).", "n", "1"},
      {"sensors", "Generator: sensors per reading.", "n", "1"},
      {"count", "Generator: number of readings, 0 endless.", "n", "0"},
      {"rate", "Readings per second, 0 as fast as possible.", "n", "0"},
      {"tag", "Data type tag of lines without one and of generated readings.", "tag"},
      {"all", "Publish every reading at once, subscribed or not."},
      {"stay", "Keep running when the readings are exhausted."},
      {"sent", "Write each reading published to this file, a line \"TAG TEXT\" each.", "path"},
  });
  args.process(app);

  TFamilyApp played = TFamilyApp::kDecode;
  if (!ChooseApp(args, played)) {
    Print("say which application to play with --as");
    return 2;
  }
  QString error;
  QDBusConnection bus = qv::OpenFamilyBus(args.value("bus"), error);
  if (!bus.isConnected()) {
    Print(error);
    return 1;
  }
  const QString name = qv::FamilyBusName(played);
  if (qv::NameOwned(bus, name)) {
    Print(QStringLiteral("%1 is owned already: the application runs; this copy ends").arg(name));
    return 1;
  }
  const QString data_type = args.isSet("tag") ? args.value("tag") : DefaultDataType(played);
  std::unique_ptr<qv::TReadingSource> source;
  if (args.isSet("file")) {
    source = qv::MakeFileSource(args.value("file"), data_type, error);
    if (!source) {
      Print(error);
      return 1;
    }
  } else if (args.isSet("stdin")) {
    source = qv::MakeStdinSource(data_type);
  } else if (args.isSet("generate")) {
    source = qv::MakeGeneratorSource(
        data_type, args.value("stations").toInt(), args.value("sensors").toInt(),
        args.value("count").toLongLong(), args.value("first-station").toLongLong());
  }

  auto* service = new qv::TAcquisitionService(played, &app);
  new TAcquisitionAdaptor(service);
  new TAcquisitionControlAdaptor(service);
  if (!bus.registerObject(qv::BusObjectPath(name), service) || !bus.registerService(name)) {
    Print(QStringLiteral("cannot own %1 (is it running already?)").arg(name));
    return 1;
  }
  std::FILE* sent = nullptr;
  if (args.isSet("sent")) {
    sent = std::fopen(args.value("sent").toLocal8Bit().constData(), "w");
    if (!sent) {
      Print(QStringLiteral("cannot write %1").arg(args.value("sent")));
      return 1;
    }
  }
  const bool stay = args.isSet("stay") || !source;
  Publisher publisher(*service, std::move(source), args.value("rate").toDouble(), args.isSet("all"),
                      stay, bus, sent);
  QObject::connect(
      service, &qv::TAcquisitionService::QuitRequested, &publisher,
      [&publisher] { publisher.Finish(); }, Qt::QueuedConnection);
  qv::TUnixSignalBridge signals_bridge({SIGINT, SIGTERM, SIGHUP});
  QObject::connect(&signals_bridge, &qv::TUnixSignalBridge::Arrived, &publisher,
                   [&publisher] { publisher.Finish(); });
  qv::WatchBusConnection(bus, [] { QCoreApplication::quit(); });
  const int rc = QCoreApplication::exec();
  if (sent) std::fclose(sent);
  return rc;
}
