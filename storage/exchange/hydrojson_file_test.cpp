#include "storage/exchange/hydrojson_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/env/posix_env.h"
#include "storage/exchange/hydrojson_writer.h"
#include "storage/exchange/testing/awkward_series.h"
#include "storage/exchange/testing/document_readers.h"
#include "storage/testing/test_folder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

std::string Time(int minute) {
  return "2026-04-25T" + std::string(minute / 60 < 10 ? "0" : "") + std::to_string(minute / 60) +
         ":" + (minute % 60 < 10 ? "0" : "") + std::to_string(minute % 60) + ":00+02:00";
}

// Three series of two stations, their readings interleaved as a station's
// messages bring them: the expected document grows in `expected`.
class HydroJsonFileTest : public ::testing::Test {
 protected:
  std::vector<TExchangeSeries> expected_ = {
      WaterLevel({}),
      {"STN2", "Q", "", "m3/s", {}, {}, {}},
      {"STN1", "RAIN", "Upper Weir", "mm", 47.25, 8.5, {}},
  };

  // Appends reading `i` (of series i % 3) to `file` and to `expected_`.
  void AppendReading(THydroJsonFile& file, int i) {
    TExchangeSeries& series = expected_[i % 3];
    TExchangePoint point = NumberAt(Time(i), i * 0.5);
    if (i % 7 == 0) point.Quality = "Q\"" + std::to_string(i);
    series.Points.push_back(point);
    std::string error;
    ASSERT_TRUE(file.Append(series, point, error)) << error;
  }

  std::string ExpectedReading() {
    EXPECT_TRUE(WriteWholeFile("expected.json", HydroJsonDocument(expected_)));
    const TReaderOutput read = ReadHydroJson("expected.json");
    EXPECT_TRUE(read.Ok) << read.Text;
    return read.Text;
  }
};

// The file is a whole document after every point, and in the end the same
// document (to a reader) as one written in one piece.
TEST_F(HydroJsonFileTest, WholeAfterEveryPoint) {
  TTestFolder folder("hydrojson_file");
  THydroJsonFile file;
  std::string error;
  ASSERT_TRUE(file.Open("day.json", *PosixEnv(), error)) << error;
  std::vector<std::string> snapshots = {"empty.json"};
  fs::copy_file("day.json", snapshots.back());
  for (int i = 0; i < 150; ++i) {
    AppendReading(file, i);
    snapshots.push_back("after" + std::to_string(i) + ".json");
    fs::copy_file("day.json", snapshots.back());
  }
  EXPECT_GT(file.Rewrites(), 3u);  // the room ran out, and was made again
  EXPECT_LT(file.Rewrites(), 20u);
  const TReaderOutput all = ReadHydroJsonFiles(snapshots);
  ASSERT_TRUE(all.Ok) << all.Text;
  EXPECT_EQ(ReadHydroJson("day.json").Text, ExpectedReading());
  const TReaderOutput jq = JqSeriesCounts("day.json");
  EXPECT_EQ(jq.Text, "STN1.WL 50\nSTN1.RAIN 50\nSTN2.Q 50\n");
}

// A file opened again goes on where it stood.
TEST_F(HydroJsonFileTest, OpenedAgainGoesOn) {
  TTestFolder folder("hydrojson_file");
  std::string error;
  for (int round = 0; round < 3; ++round) {
    THydroJsonFile file;
    ASSERT_TRUE(file.Open("day.json", *PosixEnv(), error)) << error;
    for (int i = round * 20; i < round * 20 + 20; ++i) AppendReading(file, i);
  }
  EXPECT_EQ(ReadHydroJson("day.json").Text, ExpectedReading());
}

// A file that is not a document of this shape is refused and kept as it is.
TEST_F(HydroJsonFileTest, ForeignFileIsLeftAlone) {
  TTestFolder folder("hydrojson_file");
  for (const std::string content :
       {"[1, 2]", "{\"STN1\": {\"name\": \"x\"}}", "{\"STN1\": {\"timeseries\": {\"WL\": 3}}}",
        "{\"STN1\": ", "not json"}) {
    SCOPED_TRACE(content);
    ASSERT_TRUE(WriteWholeFile("other.json", content));
    THydroJsonFile file;
    std::string error;
    EXPECT_FALSE(file.Open("other.json", *PosixEnv(), error));
    EXPECT_NE(error.find("other.json"), std::string::npos) << error;
    std::string after;
    ASSERT_TRUE(PosixEnv()->ReadWholeFile("other.json", after));
    EXPECT_EQ(after, content);
  }
}

// Fails every whole-file write: a rewrite then fails.
class NoRewriteEnv : public TEnvWrapper {
 public:
  NoRewriteEnv() : TEnvWrapper(PosixEnv()) {}
  bool WriteFileAtomic(const std::string&, std::string_view) override { return false; }
};

// A rewrite that fails leaves the document as it was, and says so.
TEST_F(HydroJsonFileTest, FailedRewriteKeepsTheDocument) {
  TTestFolder folder("hydrojson_file");
  std::string error;
  {
    THydroJsonFile file;
    ASSERT_TRUE(file.Open("day.json", *PosixEnv(), error)) << error;
    AppendReading(file, 0);
  }
  std::string before;
  ASSERT_TRUE(PosixEnv()->ReadWholeFile("day.json", before));
  NoRewriteEnv env;
  THydroJsonFile file;
  EXPECT_FALSE(file.Open("day.json", env, error));
  EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
  std::string after;
  ASSERT_TRUE(PosixEnv()->ReadWholeFile("day.json", after));
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace qv
