/*
 * Drives the Import dialog without showing it. Each test writes log files into a per-process
 * temporary folder, types a name into the text box and calls the button handlers directly.
 * ShowError is captured into a list so that error texts can be compared exactly.
 */
#include "app/import_select.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLineEdit>
#include <filesystem>
#include <fstream>

#include "platform/env/posix_env.h"

namespace qv {
namespace {

class ImportSelectTest : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(folder); }
  void SetUp() override {
    // One folder per test process: ctest runs the tests of this suite side
    // by side.
    folder = ::testing::TempDir() + "qv-import-select-" + std::to_string(::getpid()) + "/";
    // Removed before it is created, so files left by an aborted run with the same process id
    // cannot make a missing-file test pass.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    dialog.ShowError = [this](const QString& text) { errors.push_back(text.toStdString()); };
  }
  std::string folder;
  // Built on the POSIX environment, so the lookups hit the real temporary folder.
  TfrmImportSelect dialog{*PosixEnv()};
  std::vector<std::string> errors;
};

TEST_F(ImportSelectTest, StartsEmptyWithBothOptionsOff) {
  EXPECT_EQ(dialog.windowTitle(), "Import");
  EXPECT_TRUE(dialog.FileNameEdit()->text().isEmpty());
  EXPECT_FALSE(dialog.IgnoreFirstLineCheck()->isChecked());
  EXPECT_FALSE(dialog.SkipLastUpdateCheck()->isChecked());
  EXPECT_EQ(dialog.SkipLastUpdateCheck()->toolTip(),
            "Do NOT update station Last Update database field");
}

TEST_F(ImportSelectTest, OkTakesTheLogFileOfTheTypedName) {
  // Only the .LOG file exists. Typing "site1.txt" checks that the extension is replaced, not that
  // the typed file is taken.
  std::ofstream(folder + "site1.LOG") << "01/02/2003 04:05:06,STN1.WL,1.5\n";
  dialog.FileNameEdit()->setText(QString::fromStdString(folder + "site1.txt"));
  dialog.IgnoreFirstLineCheck()->setChecked(true);
  dialog.OkButtonClick();
  EXPECT_TRUE(errors.empty());
  // The dialog is never shown, so result() reflects only the accept() made by OkButtonClick.
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.FileNameEdit()->text().toStdString(), folder + "site1.LOG");
  EXPECT_EQ(dialog.Request().FileName, folder + "site1.LOG");
  EXPECT_TRUE(dialog.Request().IgnoreFirstLine);
  EXPECT_FALSE(dialog.Request().SkipLastUpdate);
}

TEST_F(ImportSelectTest, AMissingFileIsNamedAndTheDialogStays) {
  // The typed file exists but is not a log, so the lookup moves to site1.LOG, which is absent. The
  // error names that resolved file, not the typed one.
  std::ofstream(folder + "site1.txt") << "not the log\n";
  dialog.FileNameEdit()->setText(QString::fromStdString(folder + "site1.txt"));
  dialog.OkButtonClick();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], folder + "site1.LOG does not exist.");
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  // A failed OK leaves the default request, whose file name is empty.
  EXPECT_TRUE(dialog.Request().FileName.empty());
  EXPECT_EQ(dialog.FileNameEdit()->text().toStdString(), folder + "site1.LOG");
}

TEST_F(ImportSelectTest, WindowsStyleFoldersAreFound) {
  std::filesystem::create_directories(folder + "data");
  std::ofstream(folder + "data/site2.LOG") << "\n";
  // The name is typed with a backslash separator. The request keeps the name as typed, while the
  // file itself sits under data/.
  dialog.FileNameEdit()->setText(QString::fromStdString(folder + "data\\site2"));
  dialog.OkButtonClick();
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(dialog.Request().FileName, folder + "data\\site2.LOG");
}

// The system's own "yyyymmdd.log" is found on a case-sensitive file
// system, and a "." in a folder name stays where it is.
TEST_F(ImportSelectTest, OwnLogsAndDottedFoldersAreFound) {
  std::filesystem::create_directories(folder + "logs.v2");
  std::ofstream(folder + "logs.v2/20261212.log") << "\n";
  dialog.FileNameEdit()->setText(QString::fromStdString(folder + "logs.v2\\20261212.log"));
  dialog.OkButtonClick();
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Request().FileName, folder + "logs.v2\\20261212.log");
  EXPECT_EQ(dialog.FileNameEdit()->text().toStdString(), folder + "logs.v2\\20261212.log");
}

TEST_F(ImportSelectTest, BrowsingReplacesTheNameOnlyWhenAFileIsChosen) {
  dialog.FileNameEdit()->setText("old.LOG");
  QString offered;
  // The stub records where the file dialog would start and returns empty, like a cancelled dialog.
  dialog.ChooseFile = [&](const QString& current) {
    offered = current;
    return QString();
  };
  dialog.BrowseButtonClick();
  EXPECT_EQ(offered, "old.LOG");
  EXPECT_EQ(dialog.FileNameEdit()->text(), "old.LOG");
  // A second stub answers with a path, which must replace the text.
  dialog.ChooseFile = [](const QString&) { return QString("/logs/new.LOG"); };
  dialog.BrowseButtonClick();
  EXPECT_EQ(dialog.FileNameEdit()->text(), "/logs/new.LOG");
}

}  // namespace
}  // namespace qv
