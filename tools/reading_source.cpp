#include "tools/reading_source.h"

#include <QDateTime>
#include <QFile>
#include <QTextStream>
#include <iostream>
#include <string>

namespace qv {
namespace {

class FileSource : public TReadingSource {
 public:
  explicit FileSource(std::deque<std::pair<QString, QString>> readings)
      : readings_(std::move(readings)) {}
  bool Next(QString& data_type, QString& text) override {
    if (readings_.empty()) return false;
    std::tie(data_type, text) = readings_.front();
    readings_.pop_front();
    return true;
  }
  bool AtEnd() const override { return readings_.empty(); }

 private:
  std::deque<std::pair<QString, QString>> readings_;
};

// Reads standard input on a thread of its own, so the event loop never waits.
class StdinSource : public TReadingSource {
 public:
  explicit StdinSource(QString default_type) : default_type_(std::move(default_type)) {
    // Detached: a blocked read must not keep the program from ending. The
    // thread holds its own references, never the source.
    std::thread(ReadAll, state_, default_type_).detach();
  }
  bool Next(QString& data_type, QString& text) override {
    std::lock_guard<std::mutex> lock(state_->Mutex);
    if (state_->Lines.empty()) return false;
    std::tie(data_type, text) = state_->Lines.front();
    state_->Lines.pop_front();
    return true;
  }
  bool AtEnd() const override {
    std::lock_guard<std::mutex> lock(state_->Mutex);
    return state_->Ended && state_->Lines.empty();
  }

 private:
  struct State {
    std::mutex Mutex;
    // State below is protected by mutex.
    std::deque<std::pair<QString, QString>> Lines;
    bool Ended = false;
  };
  static void ReadAll(std::shared_ptr<State> state, QString type) {
    std::string line;
    while (std::getline(std::cin, line)) {
      QString data_type, text;
      if (!ParseReadingLine(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())),
                            type, data_type, text)) {
        continue;
      }
      std::lock_guard<std::mutex> lock(state->Mutex);
      state->Lines.emplace_back(data_type, text);
    }
    std::lock_guard<std::mutex> lock(state->Mutex);
    state->Ended = true;
  }

  const QString default_type_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

class GeneratorSource : public TReadingSource {
 public:
  GeneratorSource(QString data_type, int stations, int sensors, long long count,
                  long long first_station)
      : data_type_(std::move(data_type)),
        stations_(stations < 1 ? 1 : stations),
        sensors_(sensors < 1 ? 1 : sensors),
        count_(count),
        first_station_(first_station < 1 ? 1 : first_station) {}
  bool Next(QString& data_type, QString& text) override {
    if (AtEnd()) return false;
    data_type = data_type_;
    text = QDateTime::currentDateTime().toString(QStringLiteral("MM/dd/yyyy hh:mm:ss"));
    const long long station = made_ % stations_ + first_station_;
    for (int sensor = 1; sensor <= sensors_; ++sensor) {
      const long long tenths = (made_ * 7 + sensor * 13) % 10000;
      text += QStringLiteral(",STN%1.S%2,%3.%4")
                  .arg(station)
                  .arg(sensor)
                  .arg(tenths / 10)
                  .arg(tenths % 10);
    }
    ++made_;
    return true;
  }
  bool AtEnd() const override { return count_ > 0 && made_ >= count_; }

 private:
  const QString data_type_;
  const int stations_;
  const int sensors_;
  const long long count_;
  const long long first_station_;
  long long made_ = 0;
};

}  // namespace

bool ParseReadingLine(const QString& line, const QString& default_type, QString& data_type,
                      QString& text) {
  QString trimmed = line.trimmed();
  if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'))) return false;
  if (!trimmed.startsWith(QLatin1Char('$'))) {
    data_type = default_type;
    text = trimmed;
    return true;
  }
  qsizetype blank = trimmed.indexOf(QLatin1Char(' '));
  data_type = blank < 0 ? trimmed : trimmed.left(blank);
  text = blank < 0 ? QString() : trimmed.mid(blank + 1).trimmed();
  return true;
}

std::unique_ptr<TReadingSource> MakeFileSource(const QString& path, const QString& default_type,
                                               QString& error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    error = path + QStringLiteral(": ") + file.errorString();
    return nullptr;
  }
  std::deque<std::pair<QString, QString>> readings;
  while (!file.atEnd()) {
    QString data_type, text;
    if (ParseReadingLine(QString::fromLatin1(file.readLine()), default_type, data_type, text)) {
      readings.emplace_back(data_type, text);
    }
  }
  return std::make_unique<FileSource>(std::move(readings));
}

std::unique_ptr<TReadingSource> MakeStdinSource(const QString& default_type) {
  return std::make_unique<StdinSource>(default_type);
}

std::unique_ptr<TReadingSource> MakeGeneratorSource(const QString& data_type, int stations,
                                                    int sensors, long long count,
                                                    long long first_station) {
  return std::make_unique<GeneratorSource>(data_type, stations, sensors, count, first_station);
}

}  // namespace qv
