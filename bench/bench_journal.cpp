// Figures of the intake journal, each beside a bare baseline of the same
// run: readings per second from the intake through the worker into a log
// option with the journal against the same pipeline without it; the flush
// window (from an append to its group on disk) against a bare write and
// fdatasync of the same size; and the readings in flight at a kill -9 of a
// process appending at a steady rate (median and maximum of 20 kills)
// against the bound the flush window sets.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "intake/journal/intake_journal.h"
#include "intake/reading_intake.h"
#include "intake/source_ids.h"
#include "intake/work_thread.h"
#include "platform/env/posix_env.h"
#include "storage/files/log_server.h"
#include "storage/testing/memory_setup_lookup.h"
#include "text/formatter.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The readings in each pipeline run. The run ends once the counting store has seen this many
// values.
constexpr int kFlood = 60000;
// The number of child processes killed, each giving one in-flight figure.
constexpr int kKills = 20;
constexpr int kKillRate = 10000;  // readings a second appended by the killed process
// The source id given to the intake and to every journal append.
constexpr std::string_view kDecoder = "{5CADF17C-25A5-49F9-A72B-1BE35D6D85BD}";

// Sorts a copy and picks the value at index p × (n − 1), truncated. With 20 values, 0.5 picks
// index 9, the lower median; with 3 values it picks index 1; 1.0 picks the maximum. The vector
// must not be empty.
double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

class QuietStatus : public qv::IStatusSink {
 public:
  void AddStatusLine(std::string_view, qv::TMessageLevel) override {}
  int DetailLevel() const override { return qv::kDetailMed; }
};

// Counts the values the log option stored.
class CountingLogServer : public qv::TLOGServer {
 public:
  CountingLogServer(const qv::TRuraDodudGroupSetup& setup, qv::TStorageContextPtr context,
                    std::atomic<int>* stored)
      : TLOGServer(setup, std::move(context)), stored_(stored) {}
  bool StoreDataValue(const std::string& Station, const std::string& Sensor,
                      const std::string& DataType, const std::string& TimeTag,
                      const std::string& Value, bool IsText, std::string& InfoText,
                      std::string& ErrorText) override {
    const bool ok = TLOGServer::StoreDataValue(Station, Sensor, DataType, TimeTag, Value, IsText,
                                               InfoText, ErrorText);
    // Counted whether or not the store succeeded, so PipelineRate's wait still ends after kFlood
    // calls.
    stored_->fetch_add(1);
    return ok;
  }

 private:
  std::atomic<int>* stored_;
};

// Empties the output buffer as the main thread would.
class Drainer {
 public:
  // done_ and output_ are declared before thread_, so both exist before the thread starts popping.
  // The thread empties the buffer, then sleeps 1 ms, until told to stop.
  Drainer()
      : output_([this](std::chrono::milliseconds) { return true; }), thread_([this] {
          std::string text;
          qv::TMessageLevel level;
          while (!done_) {
            while (output_.Pop(text, level)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~Drainer() {
    done_ = true;
    thread_.join();
  }
  qv::TOutputBuffer& Output() { return output_; }

 private:
  std::atomic<bool> done_{false};
  qv::TOutputBuffer output_;
  std::thread thread_;
};

// Readings per second from the intake to the stored line, with or without
// the journal.
double PipelineRate(const fs::path& root, bool journal_on, int round) {
  // Each round and mode gets its own folder, so no run sees another's log files or journal
  // segments.
  const fs::path folder = root / ("run" + std::to_string(round) + (journal_on ? "j" : "n"));
  fs::create_directories(folder / "log");
  auto lookup = std::make_shared<qv::TMemorySetupLookup>();
  lookup->SetSensor("STN1", "WL", "Enable", "TRUE");
  std::atomic<int> stored{0};
  qv::TRuraDodudGroups groups;
  qv::TRuraDodudGroupSetup setup;
  setup.Enabled = true;
  setup.StoreType = qv::kStoreLogger;
  setup.DatabaseName = "LOG0";
  setup.LogFolder = (folder / "log").string() + "/";
  auto item = std::make_unique<qv::TRuraDodudGroupItem>();
  item->Setup = setup;
  item->Store = std::make_unique<CountingLogServer>(setup, qv::MakeContext(lookup), &stored);
  groups.Add(std::move(item));
  groups.PrimaryName = "LOG0";
  std::string info, error;
  groups.ConnectAll("bench", info, error);

  // The journal is built in both modes but opened only when journal_on; Close is called in either
  // case.
  qv::TJournalOptions options;

  options.Env = qv::PosixEnv();
  options.Folder = (folder / "journal").string();
  qv::TIntakeJournal journal(options);
  std::vector<qv::TJournalNotice> notices;
  if (journal_on) journal.Open(notices);

  qv::TDataAvailableEvent event;
  qv::TInputStationSensorBuffer input(nullptr, event);
  Drainer drainer;
  qv::TWorkerShared shared;
  qv::TWorkerContext wc;
  wc.Clock = qv::PosixEnv();
  wc.Input = &input;
  wc.Output = &drainer.Output();
  wc.DataAvailable = &event;
  wc.Groups = &groups;
  wc.Shared = &shared;
  wc.Lookup = lookup;
  // Only with the journal does the worker get a checkpoint target and the intake an append target;
  // without it, both paths skip the journal.
  wc.Checkpoint = journal_on ? &journal : nullptr;
  qv::TWorkThread worker(wc);
  worker.Start();
  QuietStatus status;
  std::atomic<bool> not_ready{false};
  qv::TReadingIntake intake(status, input, event, not_ready);
  if (journal_on) intake.SetJournal(&journal);

  // Time tags step one second per reading and wrap after 86,400 within one day. The value is the
  // reading's index.
  const qv::TimeValue day = qv::EncodeTimeValue(2003, 12, 31, 0, 0, 0);
  const auto start = Clock::now();
  for (int i = 0; i < kFlood; ++i) {
    intake.IntakeReading(std::string(kDecoder), "$GOESTIMED",
                         qv::FormatText("%j,STN1.WL,%i", day + i % 86400, i));
  }
  while (stored.load() < kFlood) std::this_thread::sleep_for(std::chrono::microseconds(200));
  // The time covers both the intake loop and the wait until every reading is stored, so it
  // measures end-to-end throughput.
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // The worker is stopped before the journal is closed, because the worker holds it as its
  // checkpoint.
  worker.Stop();
  journal.Close();
  return kFlood / seconds;
}

// Microseconds from an append to its group on disk, at a steady rate.
std::vector<double> FlushWindow(const fs::path& root) {
  qv::TJournalOptions options;
  options.Env = qv::PosixEnv();
  options.Folder = (root / "window").string();
  qv::TIntakeJournal journal(options);
  std::vector<qv::TJournalNotice> notices;
  journal.Open(notices);
  constexpr int kEvents = 4000;
  // Indexed 1 to kEvents, with slot 0 unused. Durable sequence n is taken to be the n-th append.
  std::vector<Clock::time_point> appended(kEvents + 1), durable(kEvents + 1);
  std::atomic<bool> done{false};
  // Polls the durable sequence every 50 µs and stamps every newly durable event with that poll's
  // time. The figures therefore carry up to one poll interval of delay.
  std::thread watcher([&] {
    uint64_t seen = 0;
    while (!done) {
      const uint64_t now = journal.DurableSequence();
      // The seen < kEvents bound keeps the index inside the arrays.
      for (; seen < now && seen < kEvents; ++seen) durable[seen + 1] = Clock::now();
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  qv::TJournalNotice notice;
  auto next = Clock::now();
  for (int i = 1; i <= kEvents; ++i) {
    std::this_thread::sleep_until(next);
    // 1,000,000 / 10,000 gives 100 µs between appends. next advances from the schedule, not from
    // now, so a late wake-up does not lower the rate.
    next += std::chrono::microseconds(1000000 / kKillRate);
    appended[static_cast<size_t>(i)] = Clock::now();
    journal.Append(kDecoder, "$GOESTIMED", "12/31/2003 00:00:00,STN1.WL," + std::to_string(i),
                   notice);
  }
  // Waits up to 5 s for the last append to be durable. The extra 5 ms lets the watcher record the
  // final events before it stops.
  journal.WaitDurable(kEvents, std::chrono::seconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  done = true;
  watcher.join();
  journal.Close();
  std::vector<double> micros;
  for (int i = 1; i <= kEvents; ++i) {
    micros.push_back(std::chrono::duration<double, std::micro>(durable[static_cast<size_t>(i)] -
                                                               appended[static_cast<size_t>(i)])
                         .count());
  }
  return micros;
}

// Microseconds of a bare write of a group's size and its fdatasync.
double BareSync(const fs::path& root) {
  const int fd = ::open((root / "bare").c_str(), O_CREAT | O_WRONLY | O_APPEND, 0644);
  // 100 × 100 gives 10,000 bytes, the 10 KB the report names.
  const std::string group(100 * 100, 'x');  // about 100 readings
  std::vector<double> micros;
  // 200 write-and-fdatasync pairs, and the median is returned. A failed write ends the loop early.
  for (int i = 0; i < 200; ++i) {
    const auto start = Clock::now();
    if (::write(fd, group.data(), group.size()) < 0) break;
    ::fdatasync(fd);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  ::close(fd);
  return Percentile(micros, 0.5);
}

// A child appends at kKillRate until it is killed; the count it appended
// against the events its journal holds on disk.
int InFlightAtAKill(const fs::path& root, int kill, std::mt19937& random) {
  const fs::path folder = root / ("kill" + std::to_string(kill));
  // The counter lives in an anonymous shared mapping, so the parent still reads the child's writes
  // after fork.
  auto* appended = static_cast<std::atomic<long>*>(mmap(nullptr, sizeof(std::atomic<long>),
                                                        PROT_READ | PROT_WRITE,
                                                        MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  new (appended) std::atomic<long>(0);
  const pid_t child = fork();
  // The child loops forever and leaves only by SIGKILL, so no code after the loop ever runs in it.
  if (child == 0) {
    qv::TJournalOptions options;
    options.Env = qv::PosixEnv();
    options.Folder = folder.string();
    qv::TIntakeJournal journal(options);
    std::vector<qv::TJournalNotice> notices;
    journal.Open(notices);
    qv::TJournalNotice notice;
    auto next = Clock::now();
    for (long i = 1;; ++i) {
      std::this_thread::sleep_until(next);
      next += std::chrono::microseconds(1000000 / kKillRate);
      journal.Append(kDecoder, "$GOESTIMED", "12/31/2003 00:00:00,STN1.WL," + std::to_string(i),
                     notice);
      // Stored after Append returns, so the counter counts appends that completed.
      appended->store(i);
    }
  }
  while (appended->load() < 500) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 80));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // Read after waitpid, once the child is gone, so the count is final.
  const long sent = appended->load();
  munmap(appended, sizeof(std::atomic<long>));
  long on_disk = 0;
  // Counts the events in every .qvj segment. For example, 1,500 appended against 1,460 on disk
  // gives 40 in flight.
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".qvj") continue;
    std::string bytes(fs::file_size(entry.path()), '\0');
    std::FILE* file = std::fopen(entry.path().c_str(), "rb");
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    on_disk += static_cast<long>(qv::ScanJournalSegment(bytes).Events.size());
  }
  return static_cast<int>(sent - on_disk);
}

// The ratio is figure / baseline in percent.
void Row(const char* label, double figure, double baseline, const char* unit) {
  std::printf("%-48s %12.1f %12.1f %8.0f%%  %s\n", label, figure, baseline,
              100.0 * figure / baseline, unit);
}

}  // namespace

int main() {
  const fs::path root =
      fs::temp_directory_path() / ("qv_bench_journal_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  // The kills first, while this process has no other thread to fork with.
  std::mt19937 random(20261213);
  std::vector<double> in_flight;
  for (int kill = 0; kill < kKills; ++kill)
    in_flight.push_back(InFlightAtAKill(root, kill, random));

  std::vector<double> with, without;
  // Rounds alternate without and with the journal, and the median of three is reported for each.
  for (int round = 0; round < 3; ++round) {
    without.push_back(PipelineRate(root, false, round));
    with.push_back(PipelineRate(root, true, round));
  }
  const std::vector<double> window = FlushWindow(root);
  const double bare_sync = BareSync(root);

  std::printf("%-48s %12s %12s %9s\n", "figure", "measured", "baseline", "ratio");
  Row("readings/s intake->log option, with the journal", Percentile(with, 0.5),
      Percentile(without, 0.5), "baseline: the same pipeline without it (median of 3)");
  Row("flush window median, us (append -> on disk)", Percentile(window, 0.5), bare_sync,
      "baseline: a bare write + fdatasync of 10 KB");
  Row("flush window p99, us", Percentile(window, 0.99), bare_sync, "");
  Row("flush window max, us", Percentile(window, 1.0), bare_sync, "");
  // At 10,000 readings a second, a 10 ms window gives a bound of 100 readings.
  const double bound = kKillRate * 0.010;
  Row("readings in flight at a kill -9, median of 20", Percentile(in_flight, 0.5), bound,
      "baseline: rate x 10 ms window");
  Row("readings in flight at a kill -9, max of 20", Percentile(in_flight, 1.0), bound, "");
  std::printf("(kills and flush window at %d appends/s; pipeline: a flood of %d readings)\n",
              kKillRate, kFlood);
  fs::remove_all(root);
  return 0;
}
