// A fresh folder for the running test, the working folder while it lives,
// so that the relative folders of setup records ("LOG\") land in it, and
// an env whose clock stands at 04/25/2026 09:30:00 (`kNow`), for the dated
// names shown in messages. Tests only.
#ifndef QV_STORAGE_TESTING_TEST_FOLDER_H_
#define QV_STORAGE_TESTING_TEST_FOLDER_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "env/testing/faulty_env.h"
#include "platform/env/posix_env.h"
#include "text/time_value.h"

namespace qv {

class TTestFolder {
 public:
  // `prefix` names the folder ("qv_<prefix>_<pid>_<test>") under the
  // system's temporary folder.
  explicit TTestFolder(const std::string& prefix) {
    previous_ = std::filesystem::current_path();
    path_ = std::filesystem::temp_directory_path() /
            ("qv_" + prefix + "_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    std::filesystem::current_path(path_);
    root_ = std::filesystem::current_path().generic_string() + "/";
    env_.Clock = kNow;
  }
  ~TTestFolder() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(path_);
  }
  TTestFolder(const TTestFolder&) = delete;
  TTestFolder& operator=(const TTestFolder&) = delete;

  static inline const TimeValue kNow = EncodeTimeValue(2026, 4, 25, 9, 30, 0);

  const std::filesystem::path& Path() const { return path_; }
  // The real file system, with the clock at kNow.
  TFaultyEnv* Env() const { return &env_; }
  // The folder as names are compared from the root: absolute, links
  // resolved, with a "/" at the end.
  const std::string& Root() const { return root_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
  std::string root_;
  mutable TFaultyEnv env_{PosixEnv()};
};

}  // namespace qv

#endif  // QV_STORAGE_TESTING_TEST_FOLDER_H_
