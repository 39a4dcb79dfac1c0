/*
 * Tests write a temporary log of a header, 5000 lines of which five have no date, and a last line
 * with two values, then import it through ImportFile with a Recorder observer. They check the
 * number of reports, the mid-way and final counters, the summary text, and a cancellation by the
 * observer.
 */
#include "intake/import_progress.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "intake/log_import.h"
#include "platform/env/posix_env.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class Quiet : public IStatusSink {
 public:
  void AddStatusLine(std::string_view text, TMessageLevel) override { lines.emplace_back(text); }
  int DetailLevel() const override { return kDetailMed; }
  std::vector<std::string> lines;
};

// Keeps every report; cancels at the report `cancel_at` (0: never).
class Recorder : public IImportObserver {
 public:
  bool ImportProgress(const TImportProgress& progress) override {
    reports.push_back(progress);
    // Returning false at the cancel_at-th report asks the import to stop; with cancel_at 1 the
    // first report already cancels.
    return cancel_at == 0 || reports.size() < cancel_at;
  }
  std::vector<TImportProgress> reports;
  size_t cancel_at = 0;
};

class ImportProgressTest : public ::testing::Test {
 protected:
  ImportProgressTest() : queue_(nullptr, event_), intake_(status_, queue_, event_, not_ready_) {
    file_ = fs::temp_directory_path() / ("qv-progress-" + std::to_string(getpid()) + ".LOG");
    std::ofstream out(file_, std::ios::binary);
    out << "Date,Readings\r\n";
    // i % 1000 == 7 hits i = 7, 1007, 2007, 3007 and 4007: five undated lines, while the other
    // 4995 carry one value each.
    for (int i = 0; i < 5000; ++i) {
      out << (i % 1000 == 7 ? "no date\r\n" : "01/02/2003 04:05:06,STN1.WL,1.5\r\n");
    }
    out << "01/02/2003 04:05:07,STN1.WL,1,STN1.TA,2\r\n";
  }
  ~ImportProgressTest() override { fs::remove(file_); }

  fs::path file_;
  Quiet status_;
  TDataAvailableEvent event_;
  TInputStationSensorBuffer queue_;
  std::atomic<bool> not_ready_{false};
  TReadingIntake intake_;
};

TEST_F(ImportProgressTest, ReportsAlongTheWayAndSumsUpAtTheEnd) {
  Recorder recorder;
  const TImportRequest request{file_.string(), true, false};
  EXPECT_EQ(ImportFile(*PosixEnv(), request, rsRtu, intake_, status_, event_, &recorder), 4996);
  // Two reports: one once 4096 lines were read, and the final one.
  ASSERT_EQ(recorder.reports.size(), 2u);
  const TImportProgress& middle = recorder.reports[0];
  EXPECT_EQ(middle.LinesRead, kImportReportLines);
  EXPECT_FALSE(middle.Finished);
  // 4096 of 5002 mostly equal-length lines is about 82 % of the bytes, hence the bounds of 70 and
  // 90.
  EXPECT_GT(middle.Percent(), 70);
  EXPECT_LT(middle.Percent(), 90);
  const TImportProgress& end = recorder.reports[1];
  EXPECT_TRUE(end.Finished);
  EXPECT_FALSE(end.Cancelled);
  EXPECT_EQ(end.Percent(), 100);
  // Lines: header, 5000 and the last make 5002; records: 4995 single values plus the last line's
  // two make 4997.
  EXPECT_EQ(end.LinesRead, 5002u);
  EXPECT_EQ(end.RecordsQueued, 4997u);
  EXPECT_EQ(end.SkippedHeader, 1u);
  EXPECT_EQ(end.SkippedNoDateTime, 5u);
  EXPECT_EQ(end.SkippedErrors, 0u);
  EXPECT_EQ(end.SummaryText(),
            "Import of " + file_.string() +
                " finished: 5002 lines read, 4997 records queued, 6 lines skipped (1 header, 5 "
                "without a date and time, 0 with errors).");
  EXPECT_EQ(queue_.Count(), 4997);
}

TEST_F(ImportProgressTest, AnObserverCancels) {
  Recorder recorder;
  recorder.cancel_at = 1;
  ImportFile(*PosixEnv(), {file_.string(), false, false}, rsRtu, intake_, status_, event_,
             &recorder);
  ASSERT_EQ(recorder.reports.size(), 2u);
  EXPECT_TRUE(recorder.reports[1].Cancelled);
  EXPECT_TRUE(recorder.reports[1].Finished);
  EXPECT_EQ(recorder.reports[1].LinesRead, kImportReportLines);
  // Here the header line counts among the undated ones: of the 4096 lines read, it and the undated
  // lines at i = 7, 1007, 2007, 3007 and 4007 queue nothing, leaving 4090 records.
  EXPECT_EQ(queue_.Count(), static_cast<int>(kImportReportLines) - 6);
  EXPECT_NE(recorder.reports[1].SummaryText().find(" cancelled: 4096 lines read"),
            std::string::npos);
}

TEST(ImportProgressTextTest, PercentOfAnEmptyAndAPartlyReadFile) {
  TImportProgress progress;
  progress.FileName = "a.LOG";
  // A TotalBytes of 0 reads as fully read rather than dividing by zero.
  EXPECT_EQ(progress.Percent(), 100);
  progress.TotalBytes = 1000;
  progress.BytesRead = 399;
  progress.LinesRead = 12;
  EXPECT_EQ(progress.ProgressText(), "Import of a.LOG: 39 % (12 lines read)");
}

}  // namespace
}  // namespace qv
