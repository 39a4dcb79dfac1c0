// The import of a log file of 1,000,000 lines (one reading of three values a
// line) with progress reports, against reading the same file line by line:
// lines per second of each and their ratio. A consumer thread empties the
// input queue as the storage worker would.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "intake/import_progress.h"
#include "intake/input_queue.h"
#include "intake/log_import.h"
#include "intake/reading_intake.h"
#include "platform/env/posix_env.h"

namespace {

constexpr int kLines = 1'000'000;

class QuietLog : public qv::IStatusSink {
 public:
  void AddStatusLine(std::string_view, qv::TMessageLevel) override {}
  int DetailLevel() const override { return qv::kDetailMed; }
};

// Counts the reports; never cancels.
class Reports : public qv::IImportObserver {
 public:
  bool ImportProgress(const qv::TImportProgress&) override {
    ++Count;
    return true;
  }
  int Count = 0;
};

void WriteFile(const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary);
  for (int i = 0; i < kLines; ++i) {
    out << "01/02/2003 04:05:06,STN" << i % 50 << ".WL," << i % 997 << ".5,STN" << i % 50
        << ".TA,12.25,STN" << i % 50 << ".PC,0\r\n";
  }
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The baseline: the file read line by line, nothing done with the lines.
double ReadLines(const std::filesystem::path& file) {
  const auto start = std::chrono::steady_clock::now();
  std::ifstream in(file, std::ios::binary);
  std::string line;
  long lines = 0;
  while (std::getline(in, line)) lines += line.empty() ? 0 : 1;
  const double seconds = Seconds(start);
  return static_cast<double>(lines) / seconds;
}

double Import(const std::filesystem::path& file, int& reports, long& taken) {
  QuietLog log;
  qv::TDataAvailableEvent event;
  qv::TInputStationSensorBuffer queue(nullptr, event);
  std::atomic<bool> not_ready{false};
  std::atomic<bool> stop{false};
  std::atomic<long> popped{0};
  std::thread consumer([&] {
    std::unique_ptr<qv::TInputSensorItem> record;
    while (!stop.load() || queue.HasItems()) {
      if (queue.Pop(record)) {
        ++popped;
      } else {
        event.WaitFor(std::chrono::milliseconds(20));
      }
    }
  });
  qv::TReadingIntake intake(log, queue, event, not_ready);
  Reports observer;
  const auto start = std::chrono::steady_clock::now();
  const int imported = qv::ImportFile(*qv::PosixEnv(), {file.string(), false, false}, qv::rsRtu,
                                      intake, log, event, &observer);
  const double seconds = Seconds(start);
  stop.store(true);
  event.SignalDataAvailable();
  consumer.join();
  reports = observer.Count;
  taken = popped.load();
  return static_cast<double>(imported) / seconds;
}

}  // namespace

int main() {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("qv-bench-import-" + std::to_string(getpid()));
  WriteFile(file);
  const double baseline = ReadLines(file);
  int reports = 0;
  long taken = 0;
  const double import = Import(file, reports, taken);
  std::filesystem::remove(file);
  std::printf("import of %d lines (3 values a line, %d progress reports, %ld records queued)\n",
              kLines, reports, taken);
  std::printf("  import:                   %12.0f lines/s\n", import);
  std::printf("  read line by line (bare): %12.0f lines/s\n", baseline);
  std::printf("  ratio import/bare:        %12.3f\n", import / baseline);
  return 0;
}
