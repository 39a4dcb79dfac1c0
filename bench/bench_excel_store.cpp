// Rows per second of the spreadsheet store, every row saved durably (a whole
// new archive, temporary file, flush, rename), in data workbooks of 100 and
// of 10,000 rows, and quality rows (open, append, save, close); each beside a
// bare loop that builds the same archive parts with libzip from ready XML
// text and writes them with the same temporary file, flush and rename. The
// store should reach 80 % of the bare rate. On a shared machine compare the
// two under the same load:
//   bench_excel_store --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/env/posix_env.h"
#include "platform/workbook/new_workbook.h"
#include "platform/workbook/ooxml_workbook.h"
#include "storage/files/excel_server.h"
#include "storage/testing/memory_setup_lookup.h"
#include "text/formatter.h"
#include "text/time_value.h"

namespace {

namespace fs = std::filesystem;

const qv::TimeValue kStart = qv::EncodeTimeValue(2003, 12, 31, 0, 0, 0);

fs::path BenchFolder(const std::string& name) {
  fs::path folder =
      fs::temp_directory_path() / ("qv_bench_xl_" + std::to_string(::getpid()) + name);
  fs::remove_all(folder);
  fs::create_directories(folder / "LOG");
  return folder;
}

std::string Tag(int i) { return qv::FormatText("%j", kStart + i * 2); }

std::unique_ptr<qv::TExcelServer> MakeStore(const fs::path& folder) {
  auto lookup = std::make_shared<qv::TMemorySetupLookup>();
  lookup->SetSensor("STN1", "WL", "Enable", "TRUE");
  qv::TRuraDodudGroupSetup setup;
  setup.StoreType = qv::kStoreExcel;
  setup.LogFolder = folder.string() + "/LOG\\";
  static qv::TOoxmlWorkbookProvider workbooks;
  auto context = std::make_shared<qv::TStorageContext>();
  context->Services = {.Env = qv::PosixEnv(), .Workbooks = &workbooks};
  context->Lookup = lookup;
  context->GoesQualityLog = {folder.string() + "/LOG\\", "QLyymmdd.Log"};
  auto store = std::make_unique<qv::TExcelServer>(setup, context);
  store->Prepare();
  std::string error;
  store->Connect("bench", error);
  return store;
}

// The bytes of a data workbook of `rows` rows (a header, then values), as
// the store writes them, made in memory and saved once.
std::string FilledWorkbook(int rows) {
  qv::TOoxmlWorkbookProvider provider;
  auto book = provider.Create();
  std::string error;
  book->AppendRow(0, {"DATE_TIME", "STN1.WL"}, error);
  for (int i = 0; i < rows - 2; ++i) book->AppendRow(0, {Tag(i), "12.5"}, error);
  const fs::path folder = BenchFolder("_fill");
  const std::string path = (folder / "filled.xlsx").string();
  book->Save(qv::PosixEnv(), path, error);
  std::string bytes;
  qv::PosixEnv()->ReadWholeFile(path, bytes);
  fs::remove_all(folder);
  return bytes;
}

// The store: one StoreDataValue per iteration. Every 100 rows the workbook
// goes back to its starting size, outside the timing.
void BM_ExcelDataRow(benchmark::State& state) {
  const std::string start = FilledWorkbook(static_cast<int>(state.range(0)));
  const fs::path folder = BenchFolder("_store");
  const std::string path = (folder / "LOG/20031231.log").string();
  qv::PosixEnv()->WriteFileAtomic(path, start);
  auto store = MakeStore(folder);
  std::string info, error;
  int i = 0;
  for (auto _ : state) {
    if (!store->StoreDataValue("STN1", "WL", "$GOESRANDOM", Tag(i), "12.5", false, info, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    if (++i % 100 == 0) {
      state.PauseTiming();
      store->Disconnect();
      qv::PosixEnv()->WriteFileAtomic(path, start);
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
  fs::remove_all(folder);
}
BENCHMARK(BM_ExcelDataRow)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same parts zipped from ready texts: the sheet XML grows by one row
// string per iteration.
std::string BareArchive(const std::vector<qv::TZipPart>& parts) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(nullptr, 0, 1, &error);
  zip_t* zip = zip_open_from_source(source, ZIP_TRUNCATE, &error);
  zip_source_keep(source);
  for (const qv::TZipPart& part : parts) {
    zip_int64_t index =
        zip_file_add(zip, part.first.c_str(),
                     zip_source_buffer(zip, part.second.data(), part.second.size(), 0), 0);
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
  }
  zip_close(zip);
  std::string out;
  zip_stat_t stat;
  zip_source_open(source);
  zip_source_stat(source, &stat);
  out.resize(stat.size);
  zip_source_read(source, out.data(), stat.size);
  zip_source_close(source);
  zip_source_free(source);
  return out;
}

std::string RowXml(int row) {
  const std::string r = std::to_string(row);
  return "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"inlineStr\"><is><t>" + Tag(row) +
         "</t></is></c><c r=\"B" + r + "\" t=\"inlineStr\"><is><t>12.5</t></is></c></row>";
}

std::vector<qv::TZipPart> BareParts(int rows, std::string& rows_xml) {
  rows_xml.clear();
  for (int row = 2; row <= rows; ++row) rows_xml += RowXml(row);
  return qv::NewWorkbookParts();
}

void SetSheet(std::vector<qv::TZipPart>& parts, const std::string& rows_xml) {
  parts[4].second =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<sheetData>" +
      rows_xml + "</sheetData></worksheet>";
}

void BM_BareDataRow(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const fs::path folder = BenchFolder("_bare");
  const std::string path = (folder / "LOG/20031231.log").string();
  std::string start_xml;
  std::vector<qv::TZipPart> parts = BareParts(rows, start_xml);
  std::string rows_xml = start_xml;
  int i = 0;
  for (auto _ : state) {
    rows_xml += RowXml(rows + 1 + i % 100);
    SetSheet(parts, rows_xml);
    qv::PosixEnv()->WriteFileAtomic(path, BareArchive(parts));
    if (++i % 100 == 0) rows_xml = start_xml;
  }
  state.SetItemsProcessed(state.iterations());
  fs::remove_all(folder);
}
BENCHMARK(BM_BareDataRow)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Quality rows: the store opens, appends, saves and closes its workbook for
// every text; the bare loop reads the file, then zips and writes the parts.
void BM_ExcelQualityRow(benchmark::State& state) {
  const fs::path folder = BenchFolder("_quality");
  auto store = MakeStore(folder);
  std::string info, error;
  int i = 0;
  for (auto _ : state) {
    if (!store->StoreGoesQuality("STN1", "$GOESQUALITY", Tag(0), "STN1,12,OK,-3.5,", info, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    if (++i % 100 == 0) {
      state.PauseTiming();
      fs::remove(folder / "LOG/QL031231.Log");
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
  fs::remove_all(folder);
}
BENCHMARK(BM_ExcelQualityRow)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareQualityRow(benchmark::State& state) {
  const fs::path folder = BenchFolder("_bare_quality");
  const std::string path = (folder / "LOG/QL031231.Log").string();
  std::vector<qv::TZipPart> parts = qv::NewWorkbookParts();
  std::string rows_xml, bytes;
  int i = 0;
  for (auto _ : state) {
    qv::PosixEnv()->ReadWholeFile(path, bytes);
    const std::string r = std::to_string(2 + i % 100);
    rows_xml += "<row r=\"" + r + "\">";
    for (const char* field : {"STN1", "12", "OK", "-3.5"}) {
      rows_xml += std::string("<c t=\"inlineStr\"><is><t>") + field + "</t></is></c>";
    }
    rows_xml += "</row>";
    SetSheet(parts, rows_xml);
    qv::PosixEnv()->WriteFileAtomic(path, BareArchive(parts));
    if (++i % 100 == 0) rows_xml.clear();
  }
  state.SetItemsProcessed(state.iterations());
  fs::remove_all(folder);
}
BENCHMARK(BM_BareQualityRow)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
