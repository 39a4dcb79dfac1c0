// The pieces every exchange store shares: the UTC offset rule, the numbers
// of readings, and the file set that keeps whole records and rewrites a
// document's trailer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/env/posix_env.h"
#include "storage/exchange/exchange_file_set.h"
#include "storage/exchange/utc_offset.h"
#include "storage/testing/test_folder.h"

namespace qv {
namespace {

// Sets TZ for the test and restores it after.
class TZoneScope {
 public:
  explicit TZoneScope(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TZoneScope() {
    if (old_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", old_.c_str(), 1);
    }
    tzset();
  }

 private:
  std::string old_;
};

TEST(UtcOffset, StationFieldsGiveAFixedOffset) {
  struct Case {
    const char* zone_code;
    std::optional<int> gmt_offset;
    std::optional<int32_t> offset;
  };
  const Case cases[] = {
      {"UTC", std::nullopt, 0},
      {"est", std::nullopt, -5 * 3600},
      {"CEST", 7, 2 * 3600},  // the code wins over GMT_OFFSET
      {"UTC+05:30", std::nullopt, 5 * 3600 + 1800},
      {"GMT-3", std::nullopt, -3 * 3600},
      {"", -6, -6 * 3600},
      {"", 330, 330 * 60},  // beyond 14: minutes
      {"Somewhere", 2, 2 * 3600},
      {"", 0, std::nullopt},  // 0 is what an unset field holds
      {"", std::nullopt, std::nullopt},
      {"UTC+15", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    TExchangeStation station;
    station.TZONE_CODE = c.zone_code;
    station.GMT_OFFSET = c.gmt_offset;
    EXPECT_EQ(StationFixedOffset(station), c.offset) << c.zone_code;
  }
}

// Europe/Berlin goes back from 03:00 CEST to 02:00 CET on 2023-10-29: local
// 02:30 occurs twice. It goes forward on 2023-03-26: 02:30 never occurs.
TEST(UtcOffset, TheSystemZoneTellsTheRepeatedHourApartByOrder) {
  TZoneScope zone("Europe/Berlin");
  const TExchangeStation station;  // no fields: the system's zone
  const TimeValue t0200 = EncodeTimeValue(2023, 10, 29, 2, 0, 0);
  const TimeValue t0230 = EncodeTimeValue(2023, 10, 29, 2, 30, 0);
  const int64_t first_0200 = WallSeconds(t0200) - 7200;
  const int64_t first_0230 = WallSeconds(t0230) - 7200;
  struct Case {
    const char* what;
    TimeValue local;
    std::optional<int64_t> previous;  // the instant of the reading before
    int32_t offset;
  };
  const Case cases[] = {
      {"summer", EncodeTimeValue(2023, 7, 1, 12, 0, 0), std::nullopt, 7200},
      {"winter", EncodeTimeValue(2023, 1, 1, 12, 0, 0), std::nullopt, 3600},
      // Alone, or after an earlier reading: the first (summer) occurrence.
      {"repeated, alone", t0230, std::nullopt, 7200},
      {"repeated, after an earlier reading", t0230, first_0200, 7200},
      // After the first 02:30 itself or a later instant: the second one.
      {"repeated, after its first occurrence", t0200, first_0230, 3600},
      {"repeated, after a later instant", t0230, first_0230 + 60, 3600},
      // The skipped hour takes the offset before the change.
      {"skipped", EncodeTimeValue(2023, 3, 26, 2, 30, 0), std::nullopt, 3600},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LocalTimeOffset(station, c.local, c.previous), c.offset) << c.what;
}

TEST(ExchangeRecord, ReadingNumbers) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"12.5", 12.5},         {" -3 ", -3.0},         {"+1e3", 1000.0},
      {"", std::nullopt},     {"NaN", std::nullopt},  {"nan", std::nullopt},
      {"inf", std::nullopt},  {"-INF", std::nullopt}, {"1,5", std::nullopt},
      {"0x10", std::nullopt}, {"12 V", std::nullopt}, {"1e999", std::nullopt},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(ReadingNumber(text), number) << text;
}

// A line format that writes "value" lines under a "# header" line, and
// refuses the value "bad".
class TLinesFormat : public TExchangeFormat {
 public:
  const char* Name() const override { return "test lines"; }
  const char* DefaultExtension() const override { return ".txt"; }
  bool RecordText(const TExchangeRecord& record, std::string& text, std::string& why) override {
    if (record.Value == "bad") {
      why = "bad is refused";
      return false;
    }
    text = record.Value + "\r\n";
    return true;
  }
  std::string Lead(const TExchangeRecord&, const TAppendPlace& place) override {
    return place.NewFile ? "# header\r\n" : "";
  }
};

// A document format: "[" values "]", each value one line.
class TDocumentFormat : public TLinesFormat {
 public:
  std::string Lead(const TExchangeRecord&, const TAppendPlace& place) override {
    return place.NewFile ? "[\n" : "";
  }
  std::string Trailer(const TExchangeRecord&) override { return "]\n"; }
  bool IsDocument() const override { return true; }
  std::optional<size_t> RecordsEnd(std::string_view tail, bool whole) const override {
    if (tail.empty() && whole) return 0;
    if (tail.size() >= 2 && tail.substr(tail.size() - 2) == "]\n") return tail.size() - 2;
    return whole ? std::nullopt : std::optional<size_t>();
  }
};

std::string Read(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TExchangeRecord Value(const std::string& value) {
  TExchangeRecord record;
  record.Value = value;
  return record;
}

// A file set of at most `max_open` open files on the real file system.
std::unique_ptr<TExchangeFileSet> FileSet(size_t max_open) {
  auto files = std::make_unique<TExchangeFileSet>(max_open);
  files->UseFileEnv(PosixEnv());
  return files;
}

// Appends each of `values` to `name`, each expected to succeed.
void AppendAll(TExchangeFileSet& files, const std::string& name, TExchangeFormat& format,
               std::initializer_list<const char*> values) {
  for (const char* value : values) {
    std::string why;
    EXPECT_TRUE(files.Append(name, format, Value(value), why))
        << name << " " << value << ": " << why;
  }
}

TEST(ExchangeFileSet, LineFilesKeepWholeRecordsOnly) {
  TTestFolder folder("exchange_kit");
  TLinesFormat format;
  std::string why;
  {
    auto files = FileSet(2);
    AppendAll(*files, "OUT\\a.txt", format, {"1"});
    EXPECT_FALSE(files->Append("OUT\\a.txt", format, Value("bad"), why));
    EXPECT_EQ(why, "bad is refused");
    AppendAll(*files, "OUT\\a.txt", format, {"2"});
  }
  EXPECT_EQ(Read("OUT/a.txt"), "# header\r\n1\r\n2\r\n");
  // A crash in the middle of a write left half a record: cut off on open.
  std::ofstream("OUT/a.txt", std::ios::app) << "3";
  auto files = FileSet(2);
  AppendAll(*files, "OUT\\a.txt", format, {"4"});
  EXPECT_EQ(Read("OUT/a.txt"), "# header\r\n1\r\n2\r\n4\r\n");
  // More files than may be open: each is reopened and appended to.
  for (const char* name : {"OUT\\b.txt", "OUT\\c.txt", "OUT\\a.txt", "OUT\\b.txt"})
    AppendAll(*files, name, format, {"5"});
  EXPECT_EQ(files->OpenCount(), 2u);
  EXPECT_EQ(Read("OUT/a.txt"), "# header\r\n1\r\n2\r\n4\r\n5\r\n");
  EXPECT_EQ(Read("OUT/b.txt"), "# header\r\n5\r\n5\r\n");
}

TEST(ExchangeFileSet, ADocumentIsCompleteAfterEveryRecord) {
  TTestFolder folder("exchange_kit");
  TDocumentFormat format;
  {
    auto files = FileSet(4);
    AppendAll(*files, "d.txt", format, {"1"});
    EXPECT_EQ(Read("d.txt"), "[\n1\r\n]\n");
    AppendAll(*files, "d.txt", format, {"2"});
    EXPECT_EQ(Read("d.txt"), "[\n1\r\n2\r\n]\n");
  }
  auto files = FileSet(4);
  AppendAll(*files, "d.txt", format, {"3"});
  EXPECT_EQ(Read("d.txt"), "[\n1\r\n2\r\n3\r\n]\n");
  // A file that does not end as the document does is never appended to.
  files->CloseAll();
  std::ofstream("e.txt") << "[\n1\r\n";
  std::string why;
  EXPECT_FALSE(files->Append("e.txt", format, Value("2"), why));
  EXPECT_EQ(why, "it does not end as a test lines file does");
  EXPECT_EQ(Read("e.txt"), "[\n1\r\n");
}

}  // namespace
}  // namespace qv
