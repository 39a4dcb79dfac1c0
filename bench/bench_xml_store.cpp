// Elements per second appended by the XML store (TXMLServer::StoreDataValue,
// storage filter answered from memory, every element written in place before
// the root's end tag) to documents that already hold 1,000 and 100,000
// elements, against two bare loops: the same element formatted with one
// template and written with the end tag in one positioned write (the same
// bytes and system calls as the store), and the log store's bare loop (the
// reading formatted as a log line, appended and flushed: a fifth of the
// bytes). The two document sizes should give close figures (an append does
// not grow with the document), and the store should reach 80 % of the bare
// element write. On a shared machine:
//   bench_xml_store --benchmark_repetitions=8 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/store_bench_setup.h"
#include "platform/xml/pugi_xml_document_check.h"
#include "storage/files/xml_server.h"
#include "storage/testing/memory_setup_lookup.h"

namespace {

using namespace qv::bench;

// A document of `count` elements as the store writes them.
void WriteDocument(const fs::path& path, int64_t count) {
  std::ofstream out(path, std::ios::binary);
  out << "<?xml version=\"1.0\"?>\r\n<QV_DATA>\r\n";
  for (int64_t i = 0; i < count; ++i) {
    out << "<DATA><STATION_ID>STN1</STATION_ID><SENSORNAME>WL</SENSORNAME><TIME_TAG>12/31/2003 "
           "00:00:00</TIME_TAG><SOURCE>R</SOURCE><VALUE>"
        << i << "</VALUE></DATA>\r\n";
  }
  out << "</QV_DATA>\r\n";
}

void BM_XmlStoreAppend(benchmark::State& state) {
  static const qv::TPugiXmlDocumentCheck xml_check;
  const fs::path folder = BenchFolder("_xml" + std::to_string(state.range(0)));
  fs::create_directories(folder / "LOG");
  WriteDocument(folder / "LOG" / "20031231.xml", state.range(0));
  auto lookup = std::make_shared<qv::TMemorySetupLookup>();
  lookup->SetSensor("STN1", "WL", "Enable", "TRUE");
  qv::TRuraDodudGroupSetup setup;
  setup.StoreType = qv::kStoreXml;
  setup.FileNamePicture = "yyyymmdd.xml";
  setup.LogFolder = folder.string() + "/LOG\\";
  qv::TXMLServer store(setup, qv::MakeContext(lookup, {.XmlCheck = &xml_check}));
  store.Prepare();
  std::string error;
  store.Connect("bench", error);
  // The document is read and checked once, before the timed appends.
  std::string info;
  if (!store.StoreDataValue("STN1", "WL", "$GOESRANDOM", DayTags()[0], "12.5", false, info,
                            error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  StoreReadings(state, store);
  store.Disconnect();
  fs::remove_all(folder);
}
BENCHMARK(BM_XmlStoreAppend)->Arg(1000)->Arg(100000);

// The store's work without the store: each reading's element formatted with
// one template and written, the root's end tag after it, at the end tag's
// place in one positioned write.
void BM_BareElementWrite(benchmark::State& state) {
  const fs::path folder = BenchFolder("_bare_xml");
  const fs::path path = folder / "20031231.xml";
  WriteDocument(path, 0);
  const int file = ::open(path.c_str(), O_WRONLY);
  const std::string_view end_tag = "</QV_DATA>\r\n";
  off_t at = static_cast<off_t>(fs::file_size(path) - end_tag.size());
  const std::vector<qv::TimeValue> times = DayTimes();
  const std::string station = "STN1", sensor = "WL", source = "R", value = "12.5";
  size_t i = 0;
  for (auto _ : state) {
    const std::string element = qv::FormatText(
        "<DATA><STATION_ID>%p</STATION_ID><SENSORNAME>%p</SENSORNAME><TIME_TAG>%j</TIME_TAG>"
        "<SOURCE>%p</SOURCE><VALUE>%p</VALUE></DATA>\r\n</QV_DATA>\r\n",
        station, sensor, times[i], source, value);
    if (::pwrite(file, element.data(), element.size(), at) !=
        static_cast<ssize_t>(element.size())) {
      state.SkipWithError("write failed");
      break;
    }
    at += static_cast<off_t>(element.size() - end_tag.size());
    i = (i + 1) % times.size();
  }
  state.SetItemsProcessed(state.iterations());
  ::close(file);
  fs::remove_all(folder);
}
BENCHMARK(BM_BareElementWrite);

void BM_BareFormatAppendFlush(benchmark::State& state) { BareFormatAppendFlush(state); }
BENCHMARK(BM_BareFormatAppendFlush);

}  // namespace

BENCHMARK_MAIN();
