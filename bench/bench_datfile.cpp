// Day data files against bare loops doing the same record I/O in the same
// run:
//  - values written per second (TDataFile::WriteValue into a 20-sensor
//    quarter-hour file, a month of records) beside pread + pwrite of the
//    record for every value;
//  - text lines per second of ReadFileData over a month beside pread of each
//    record and the same line formatting;
//  - RecreateDataFile MB/s beside a bare copy of the file.
// Compare ratios under the same load:
//   bench_datfile --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/store_bench_setup.h"
#include "platform/env/posix_env.h"
#include "storage/files/data_file.h"
#include "storage/files/file_server.h"
#include "text/formatter.h"

namespace {

using namespace qv::bench;

constexpr int kSensors = 20;
constexpr int kRecords = 30 * 96;  // a month of quarter hours
constexpr int kHeader = 180 + 50 * kSensors;
constexpr int kRecord = 4 * kSensors;

std::string Definition() {
  std::string text = "\"S\",12/31/2003,00:00:00,00:15:00,NO";
  for (int i = 0; i < kSensors; ++i) text += ",S.N" + std::to_string(i) + ",2";
  return text;
}

const qv::TimeValue kStart = qv::EncodeTimeValue(2003, 12, 31, 0, 0, 0);

// A month of values in every sensor.
void FillMonth(qv::TDataFile& file) {
  for (int r = 0; r < kRecords; ++r) {
    std::vector<float> values(kSensors);
    for (int s = 0; s < kSensors; ++s) values[s] = static_cast<float>(r + s) / 4;
    file.WriteRecord(kStart + 900 * r, values);
  }
}

// "S.DAT" in `folder` with a month of values, closed again.
void WriteMonthFile(const fs::path& folder) {
  qv::TDataFile file(qv::PosixEnv(), (folder / "S.DAT").string(), "S");
  file.Build(Definition());
  file.Open();
  FillMonth(file);
}

// The day data store of a new bench folder, connected, its file "S" holding
// a month; the folder goes with it.
struct TMonthStore {
  explicit TMonthStore(const std::string& name)
      : Folder(BenchFolder(name)), Context(MakeContext(Folder)), Store(Setup(), Context) {
    std::string error;
    Store.Connect("bench", error);
    Store.OpenDataFile("S", Definition(), true);
    FillMonth(*Store.FindFile(Context->DataFolder + "\\S.DAT"));
  }
  ~TMonthStore() {
    Store.Disconnect();
    fs::remove_all(Folder);
  }

  static std::shared_ptr<qv::TStorageContext> MakeContext(const fs::path& folder) {
    auto context = std::make_shared<qv::TStorageContext>();
    context->Services.Env = qv::PosixEnv();
    context->DataFolder = folder.string();
    return context;
  }
  static qv::TRuraDodudGroupSetup Setup() {
    qv::TRuraDodudGroupSetup setup;
    setup.StoreType = qv::kStoreVardex;
    return setup;
  }

  fs::path Folder;
  std::shared_ptr<qv::TStorageContext> Context;
  qv::TFileServer Store;
};

void BM_DataFileWriteValue(benchmark::State& state) {
  const fs::path folder = BenchFolder("_dat_write");
  qv::TDataFile file(qv::PosixEnv(), (folder / "S.DAT").string(), "S");
  file.Build(Definition());
  file.Open();
  std::string info, error;
  int64_t i = 0;
  for (auto _ : state) {
    const int record = static_cast<int>((i / kSensors) % kRecords);
    const int sensor = static_cast<int>(i % kSensors);
    if (!file.WriteValue("S", kStart + 900 * record, true, sensor + 1, 1.5f, info, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
  file.Close();
  fs::remove_all(folder);
}
BENCHMARK(BM_DataFileWriteValue);

// The same I/O by hand: a new record is written whole, an existing one is
// read, changed in one value and written back.
void BM_BareRecordPreadPwrite(benchmark::State& state) {
  const fs::path folder = BenchFolder("_dat_bare_write");
  const int fd = ::open((folder / "S.DAT").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  std::string header(kHeader, '\0');
  if (::pwrite(fd, header.data(), header.size(), 0) != kHeader)
    state.SkipWithError("pwrite failed");
  int64_t size = kHeader;
  char record[kRecord];
  const float value = 1.5f;
  int64_t i = 0;
  for (auto _ : state) {
    const int r = static_cast<int>((i / kSensors) % kRecords);
    const int s = static_cast<int>(i % kSensors);
    const int64_t offset = kHeader + static_cast<int64_t>(r) * kRecord;
    if (offset >= size) {
      std::memset(record, 0xFF, kRecord);
    } else if (::pread(fd, record, kRecord, offset) != kRecord) {
      state.SkipWithError("pread failed");
      break;
    }
    std::memcpy(record + 4 * s, &value, 4);
    if (::pwrite(fd, record, kRecord, offset) != kRecord) {
      state.SkipWithError("pwrite failed");
      break;
    }
    if (offset + kRecord > size) size = offset + kRecord;
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
  ::close(fd);
  fs::remove_all(folder);
}
BENCHMARK(BM_BareRecordPreadPwrite);

void BM_ReadFileDataLines(benchmark::State& state) {
  TMonthStore month("_dat_read");
  std::string info, error;
  int64_t lines = 0;
  const std::string request = "12/31/2003 00:00:00,01/29/2004 23:45:00";
  for (auto _ : state) {
    qv::TTransferRequest transfer;
    if (!month.Store.ReadFileData("S", request, transfer, info, error)) {
      state.SkipWithError("read failed");
      break;
    }
    for (char c : transfer.Buffer) lines += c == '\n';
    --lines;  // the heading
  }
  state.SetItemsProcessed(lines);
}
BENCHMARK(BM_ReadFileDataLines);

// The same lines by hand: pread one record per line and format its time and
// values with the same formatter.
void BM_BarePreadLines(benchmark::State& state) {
  const fs::path folder = BenchFolder("_dat_bare_read");
  WriteMonthFile(folder);
  const int fd = ::open((folder / "S.DAT").c_str(), O_RDONLY);
  int64_t lines = 0;
  for (auto _ : state) {
    std::string out = "DATE/TIME";
    for (int s = 0; s < kSensors; ++s) qv::AppendFormat(out, "%P", "S.N" + std::to_string(s));
    out += "\r\n";
    char record[kRecord];
    for (int r = 0; r < kRecords && out.size() < 60000; ++r) {
      if (::pread(fd, record, kRecord, kHeader + static_cast<int64_t>(r) * kRecord) != kRecord) {
        state.SkipWithError("pread failed");
        return;
      }
      qv::AppendFormat(out, "%j", kStart + 900 * r);
      for (int s = 0; s < kSensors; ++s) {
        float v;
        std::memcpy(&v, record + 4 * s, 4);
        out += ',';
        qv::AppendFormat(out, "%1.*r", 2, static_cast<double>(v));
      }
      out += "\r\n";
      ++lines;
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(lines);
  ::close(fd);
  fs::remove_all(folder);
}
BENCHMARK(BM_BarePreadLines);

void BM_RecreateDataFile(benchmark::State& state) {
  TMonthStore month("_dat_recreate");
  const int64_t bytes = fs::file_size(month.Folder / "S.DAT");
  for (auto _ : state) {
    if (!month.Store.RecreateDataFile("S", Definition())) {
      state.SkipWithError("rebuild failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_RecreateDataFile);

// A bare copy of the same file with the flushes RecreateDataFile makes: the
// new file is made durable empty first (the file, then its folder), then
// filled in 64 KB pieces, flushed and renamed over the old one.
void BM_BareFileCopy(benchmark::State& state) {
  const fs::path folder = BenchFolder("_dat_copy");
  WriteMonthFile(folder);
  const int64_t bytes = fs::file_size(folder / "S.DAT");
  std::string buffer(65536, '\0');
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  for (auto _ : state) {
    const int in = ::open((folder / "S.DAT").c_str(), O_RDONLY);
    const int out = ::open((folder / "S.NEW").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = in >= 0 && out >= 0 && ::fsync(out) == 0 && ::fsync(dir) == 0;
    ssize_t n;
    while (ok && (n = ::read(in, buffer.data(), buffer.size())) > 0)
      ok = ::write(out, buffer.data(), n) == n;
    ok = ok && ::fdatasync(out) == 0;
    ::close(out);
    ::close(in);
    ok = ok && ::rename((folder / "S.NEW").c_str(), (folder / "S.DAT").c_str()) == 0;
    if (!ok) {
      state.SkipWithError("copy failed");
      break;
    }
  }
  ::close(dir);
  state.SetBytesProcessed(state.iterations() * bytes);
  fs::remove_all(folder);
}
BENCHMARK(BM_BareFileCopy);

}  // namespace

BENCHMARK_MAIN();
