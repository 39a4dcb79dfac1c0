#include "platform/env/posix_env.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "env/env.h"
#include "env/line_reader.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class FileEnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qv_file_env_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    ASSERT_TRUE(env_->CreateFolders((dir_ / "a" / "b").string()));
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / "a" / "b" / name).string(); }

  fs::path dir_;
  TEnv* env_ = PosixEnv();
};

TEST_F(FileEnvTest, AtomicWriteReplacesAndLeavesNoTemporary) {
  const std::string path = Path("x.bin");
  ASSERT_TRUE(env_->WriteFileAtomic(path, "old"));
  ASSERT_TRUE(env_->WriteFileAtomic(path, std::string("new\0data", 8)));
  std::string content;
  ASSERT_TRUE(env_->ReadWholeFile(path, content));
  EXPECT_EQ(content, std::string("new\0data", 8));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "a" / "b"), fs::directory_iterator()), 1);
}

TEST_F(FileEnvTest, AtomicWriteIntoMissingFolderFailsAndKeepsNothing) {
  EXPECT_FALSE(env_->WriteFileAtomic((dir_ / "missing" / "x").string(), "data"));
  EXPECT_FALSE(env_->Exists((dir_ / "missing").string()));
}

TEST_F(FileEnvTest, RandomFileReadsWritesAndTruncates) {
  auto file = env_->OpenRandom(Path("r.dat"), true);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->WriteAt(4, "abcd"));
  EXPECT_EQ(file->Size(), 8);
  std::string out;
  ASSERT_TRUE(file->ReadAt(2, 10, out));
  EXPECT_EQ(out, std::string("\0\0abcd", 6));
  ASSERT_TRUE(file->Truncate(5));
  EXPECT_EQ(file->Size(), 5);
  EXPECT_TRUE(file->Sync());
  EXPECT_TRUE(file->Close());
  EXPECT_EQ(env_->OpenRandom(Path("none.dat"), false), nullptr);
}

// The size of one open follows what a second open of the same file wrote
// or cut meanwhile (a log line goes after another writer's lines), and
// asking for it leaves reads and writes at their offsets.
TEST_F(FileEnvTest, SizeFollowsAnotherOpenOfTheSameFile) {
  auto mine = env_->OpenRandom(Path("shared.log"), true);
  auto other = env_->OpenRandom(Path("shared.log"), false);
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(mine->WriteAt(0, "one\r\n"));
  EXPECT_EQ(other->Size(), 5);
  ASSERT_TRUE(other->WriteAt(5, "two\r\n"));
  EXPECT_EQ(mine->Size(), 10);
  ASSERT_TRUE(mine->WriteAt(static_cast<uint64_t>(mine->Size()), "three\r\n"));
  ASSERT_TRUE(other->Truncate(7));
  EXPECT_EQ(mine->Size(), 7);
  std::string out;
  ASSERT_TRUE(mine->ReadAt(2, 4, out));
  EXPECT_EQ(out, "e\r\nt");
  ASSERT_TRUE(mine->WriteAt(1, "N"));
  ASSERT_TRUE(env_->ReadWholeFile(Path("shared.log"), out));
  EXPECT_EQ(out, "oNe\r\ntw");
}

// Appends go after what another open of the file wrote meanwhile; one that
// fails part way (here at the process's file size limit) leaves no part of
// its text behind.
TEST_F(FileEnvTest, AppendGoesToTheEndAndLeavesNoPartOfAFailedText) {
  auto mine = env_->OpenRandom(Path("append.log"), true);
  auto other = env_->OpenRandom(Path("append.log"), false);
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(mine->Append("one\r\n"));
  ASSERT_TRUE(other->Append("two\r\n"));
  ASSERT_TRUE(mine->Append("three\r\n"));
  std::string out;
  ASSERT_TRUE(env_->ReadWholeFile(Path("append.log"), out));
  EXPECT_EQ(out, "one\r\ntwo\r\nthree\r\n");

  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = before;
  limited.rlim_cur = 20;  // the next line would end at 22
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const bool appended = mine->Append("four\r\n");
  const bool whole_refused = other->Append("0123456789\r\n");
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(appended);
  EXPECT_FALSE(whole_refused);
  ASSERT_TRUE(env_->ReadWholeFile(Path("append.log"), out));
  EXPECT_EQ(out, "one\r\ntwo\r\nthree\r\n");
  ASSERT_TRUE(other->Append("four\r\n"));
  ASSERT_TRUE(env_->ReadWholeFile(Path("append.log"), out));
  EXPECT_EQ(out, "one\r\ntwo\r\nthree\r\nfour\r\n");
}

// A wrapper that fails every atomic write shows the seam the stores' fault
// tests rely on: the target is untouched.
TEST_F(FileEnvTest, WrapperInjectsFaults) {
  struct FailingWrites : TEnvWrapper {
    using TEnvWrapper::TEnvWrapper;
    bool WriteFileAtomic(const std::string&, std::string_view) override { return false; }
  } failing(env_);
  const std::string path = Path("w.bin");
  ASSERT_TRUE(env_->WriteFileAtomic(path, "kept"));
  EXPECT_FALSE(failing.WriteFileAtomic(path, "lost"));
  std::string content;
  ASSERT_TRUE(failing.ReadWholeFile(path, content));
  EXPECT_EQ(content, "kept");
  EXPECT_TRUE(failing.Remove(path));
  EXPECT_FALSE(failing.Exists(path));
  EXPECT_TRUE(failing.Remove(path));  // a missing file is no failure
}

// The clock reads local time: the fields of the host's local time now.
TEST_F(FileEnvTest, ClockReadsLocalTime) {
  const std::time_t before = std::time(nullptr);
  const TimeValue now = env_->Now();
  std::tm local{};
  localtime_r(&before, &local);
  const TimeValue expected = EncodeTimeValue(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                             local.tm_hour, local.tm_min, local.tm_sec);
  EXPECT_GE(now, expected);
  EXPECT_LE(now, expected + 5);
}

// A file opened for reading gives its bytes and refuses writes; the line
// reader hands out its lines as std::getline would, across read chunks.
TEST_F(FileEnvTest, LinesOfAFileOpenedForReading) {
  struct Case {
    std::string content;
    std::vector<std::string> lines;
  };
  const std::string wide(70 * 1024, 'w');  // longer than a read chunk
  const std::vector<Case> cases = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb", {"a\r", "b"}},
      {"\n\nc\n", {"", "", "c"}},
      {wide + "\n" + wide, {wide, wide}},
  };
  for (const Case& c : cases) {
    const std::string path = Path("lines.txt");
    ASSERT_TRUE(env_->WriteFileAtomic(path, c.content));
    std::unique_ptr<TRandomFile> file = env_->OpenForReading(path);
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->WriteAt(0, "x"));
    TLineReader reader(*file);
    std::vector<std::string> lines;
    std::string line;
    while (reader.Next(line)) lines.push_back(line);
    EXPECT_EQ(lines, c.lines) << c.content.substr(0, 20);
  }
  EXPECT_EQ(env_->OpenForReading(Path("missing.txt")), nullptr);
}

// Paths are made absolute and their links resolved.
TEST_F(FileEnvTest, AbsolutePathResolvesLinks) {
  fs::create_directory_symlink(dir_ / "a" / "b", dir_ / "link");
  const std::string real = fs::canonical(dir_ / "a" / "b").string();
  EXPECT_EQ(env_->AbsolutePath((dir_ / "link").string()), real);
  EXPECT_EQ(env_->AbsolutePath((dir_ / "link" / "none.log").string()), real + "/none.log");
  EXPECT_EQ(env_->AbsolutePath((dir_ / "a" / "." / "b" / "..").string()),
            fs::canonical(dir_ / "a").string());
}

// The lock is held by one open of a file: a second open, here or in another
// process, is refused until the first is closed, and the lock goes with the
// file when it is renamed over another name.
TEST_F(FileEnvTest, ALockIsHeldByOneOpenUntilItIsClosed) {
  const std::string path = Path("l.bin");
  const std::string moved = Path("m.bin");
  ASSERT_TRUE(env_->WriteFileAtomic(path, "data"));
  auto first = env_->OpenRandom(path, false);
  auto second = env_->OpenRandom(path, false);
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->TryLock());
  EXPECT_TRUE(first->TryLock());  // taking it again is no conflict
  EXPECT_FALSE(second->TryLock());
  const std::string flock_held = "flock -n " + path + " true";
  EXPECT_NE(std::system(flock_held.c_str()), 0);
  ASSERT_TRUE(env_->Rename(path, moved));
  auto third = env_->OpenRandom(moved, false);
  ASSERT_TRUE(third);
  EXPECT_FALSE(third->TryLock());
  EXPECT_TRUE(first->Close());
  EXPECT_TRUE(second->TryLock());
  EXPECT_FALSE(third->TryLock());
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Resident pages of this process, from /proc/self/statm.
long ResidentKb() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return -1;
  long size = 0, resident = -1;
  if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2) resident = -1;
  std::fclose(statm);
  return resident < 0 ? -1 : resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The shape of a drained backlog: many small blocks allocated by one
// thread and freed by another, save the last, which pins the heap's top so
// that no free trims it on its own.
TEST(ReleaseFreeMemoryTest, GivesTheFreedPagesOfABacklogBack) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocator keeps its own pages";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "the sanitizers' allocator keeps its own pages";
#endif
#endif
  constexpr int kBlocks = 200000;  // some 60 MB of 300-byte blocks
  std::vector<char*> blocks(kBlocks);
  std::thread([&] {
    for (char*& block : blocks) {
      block = static_cast<char*>(std::malloc(300));
      std::memset(block, 1, 300);
    }
  }).join();
  const long filled = ResidentKb();
  for (int i = 0; i + 1 < kBlocks; ++i) std::free(blocks[i]);
  const long freed = ResidentKb();
  PosixEnv()->ReleaseFreeMemory();
  const long released = ResidentKb();
  std::free(blocks.back());
  ASSERT_GT(filled, 0);
  // Freeing alone keeps the pages; the release gives most of them back.
  EXPECT_GT(freed, filled - 20 * 1024) << "filled " << filled << " kB";
  EXPECT_LT(released, freed - 40 * 1024) << "freed " << freed << " kB";
}

}  // namespace
}  // namespace qv
