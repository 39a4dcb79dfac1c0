/*
 * Tests the data file class three ways: against a header written out byte by byte, against an
 * independent Python reader and writer run through a shell pipe, and through a wrapping
 * environment that fails writes or renames. The fixture gives each test its own temporary folder.
 * Most tests build a three-sensor quarter-hour file through Built, write and read single values
 * through Write and Read, and then check the bytes or the reader's dump. Later tests cover slot
 * placement, block transfer, moving the start, archiving to .OLD files, and the lock against other
 * opens. The last test checks that a failed rewrite leaves either the old file or the new one
 * whole.
 */
#include "storage/files/data_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "env/testing/random_file_wrapper.h"
#include "platform/env/posix_env.h"
#include "text/date_templates.h"
#include "text/formatter.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Wraps EncodeTimeValue so that test times read as calendar dates; hour, minute and second default
// to midnight.
TimeValue At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return EncodeTimeValue(year, month, day, hour, minute, second);
}

// Reads the whole file in binary so that header bytes and 0xFF fill compare exactly; a file that
// cannot be opened gives an empty string.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces the whole content of the file, which is how the tests plant damaged headers.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Output of a shell command (the independent Python reader).
std::string RunCommand(const std::string& command) {
  std::string out;
  // popen runs the command through the shell; if it cannot start, the empty output is returned and
  // the caller's substring checks then fail.
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  // Reads until fread returns 0 and appends only the bytes actually read, so output of any length
  // is collected.
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

std::string Reader() {
  return std::string("python3 ") + QV_SOURCE_DIR + "/tests/datfile_reader.py";
}

// Three sensors with 2, 1 and 3 right digits at a 15 minute interval from midnight of 12/31/2003.
// Records are 3 × 4 = 12 bytes, and a day of 96 records is 1152 bytes, the sizes the golden header
// holds.
const char kThreeSensors[] =
    "\"STN1\",12/31/2003,00:00:00,00:15:00,NO,STN1.WL,2,STN1.RAIN,1,STN1.Q,3";

// Gives each test a fresh folder and collects the info and error text of the value calls in info_
// and error_.
class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the process id and the test name, so concurrent runs and separate
    // tests do not share files; it is removed first in case an aborted run left it behind.
    folder_ = fs::temp_directory_path() /
              ("qv_dat_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Full path of a file in the test folder; the default is the main station file.
  std::string Name(const std::string& file = "STN1.DAT") const { return (folder_ / file).string(); }

  // A built and opened file of `definition`.
  std::unique_ptr<TDataFile> Built(const std::string& definition = kThreeSensors,
                                   const std::string& file = "STN1.DAT") {
    // Build creates the file from the definition and Open opens it. EXPECT is used rather than
    // ASSERT because gtest's ASSERT cannot be used in a function that returns a value, so a failed
    // build still returns the object and the test fails at its later checks.
    auto data = std::make_unique<TDataFile>(PosixEnv(), Name(file), file);
    EXPECT_TRUE(data->Build(definition)) << data->TakeMessages();
    EXPECT_TRUE(data->Open()) << data->TakeMessages();
    return data;
  }

  bool Write(TDataFile& data, TimeValue t, int sensor, float value) {
    // Writes one value under the name "S"; the text of a success goes to info_ and that of a
    // failure to error_.
    return data.WriteValue("S", t, false, sensor, value, info_, error_);
  }
  float Read(TDataFile& data, TimeValue t, int sensor) {
    float value = 0;
    // value starts at 0, so a failed read is recorded as a test failure and yields 0.
    EXPECT_TRUE(data.ReadValue("S", t, false, sensor, value, info_, error_));
    return value;
  }
  std::string Dump(const std::string& file = "STN1.DAT") {
    // Runs the Python reader's dump mode; tests search its output for fragments such as
    // "\"header_size\": 330" rather than parsing it.
    return RunCommand(Reader() + " dump " + Name(file));
  }

  fs::path folder_;
  std::string info_;
  std::string error_;
};

// The header of three sensors at a quarter hour, byte by byte as the
// layout gives it (written out by hand, not produced by the code).
std::string GoldenHeader() {
  // The fixed part is 180 zero bytes; the station name follows the version and signature and
  // relies on the zeros already there for its padding.
  std::string h(180, '\0');
  const unsigned char fixed[] = {0x01, 0x01,             // version 257
                                 0x01, 0x20,             // signature 8193
                                 'S',  'T',  'N', '1'};  // station (zero-padded to 32)
  for (size_t i = 0; i < sizeof fixed; ++i) h[i] = static_cast<char>(fixed[i]);
  // Fields go in from offset 36, so the flag ends up at 58 and bytes 59 to 179 stay zero.
  const unsigned char fields[] = {0x1B, 0x1B,              // 36: start day 6939 (12/31/2003)
                                  0x00, 0x00, 0x00, 0x00,  // 38: time offset 0
                                  0x84, 0x03, 0x00, 0x00,  // 42: interval 900
                                  0x4A, 0x01, 0x00, 0x00,  // 46: header size 330
                                  0x0C, 0x00,              // 50: record size 12
                                  0x80, 0x04, 0x00, 0x00,  // 52: day size 1152
                                  0x03, 0x00,              // 56: sensor count 3
                                  0x00};                   // 58: end-of-interval flag
  for (size_t i = 0; i < sizeof fields; ++i) h[36 + i] = static_cast<char>(fields[i]);
  // Each sensor entry is 50 bytes: station part at 0, sensor part at 32 and digit count at 48, so
  // three entries make the header 180 + 3 × 50 = 330 bytes.
  auto entry = [](const char* first, const char* second, unsigned char digits) {
    std::string e(50, '\0');
    e.replace(0, std::string(first).size(), first);
    e.replace(32, std::string(second).size(), second);
    e[48] = static_cast<char>(digits);
    return e;
  };
  return h + entry("STN1", "WL", 2) + entry("STN1", "RAIN", 1) + entry("STN1", "Q", 3);
}

// Beside the bytes, the accessors must agree with the header and the Python reader must decode the
// same sizes and start day, so the layout is checked from both sides.
TEST_F(DataFileTest, BuildWritesTheGoldenHeaderByteForByte) {
  auto data = Built();
  EXPECT_EQ(ReadBytes(Name()), GoldenHeader());
  EXPECT_EQ(data->HeaderSize(), 330);
  EXPECT_EQ(data->RecordSize(), 12);
  EXPECT_EQ(data->DaySize(), 1152);
  EXPECT_EQ(data->StartTime(), At(2003, 12, 31));
  // With no records yet, the end time equals the start time.
  EXPECT_EQ(data->EndTime(), At(2003, 12, 31));
  ASSERT_EQ(data->Sensors().size(), 3u);
  EXPECT_EQ(data->Sensors()[1].Name, "STN1.RAIN");
  EXPECT_EQ(data->Sensors()[1].RightDigits, 1);
  EXPECT_EQ(data->Sensors()[2].Number, 3);
  const std::string dump = Dump();
  EXPECT_NE(dump.find("\"header_size\": 330"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"day_size\": 1152"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"start_day\": 6939"), std::string::npos) << dump;
}

// A 40-character station is cut to 31 characters, and a sensor name's parts to 31 and 15
// characters, each one short of its 32- or 16-byte field in an entry.
TEST_F(DataFileTest, LongNamesAreCutToTheirFields) {
  auto data = Built("\"" + std::string(40, 'A') + "\",12/31/2003,00:00:00,01:00:00,NO," +
                    std::string(35, 'B') + "." + std::string(20, 'C') + ",2");
  EXPECT_EQ(data->StationName(), std::string(31, 'A'));
  EXPECT_EQ(data->Sensors()[0].Name, std::string(31, 'B') + "." + std::string(15, 'C'));
  const std::string dump = Dump();
  EXPECT_NE(dump.find("\"station\": \"" + std::string(31, 'A') + "\""), std::string::npos);
}

struct SlotCase {
  const char* definition;
  TimeValue tag;
  TimeValue slot;
};

// Without end of interval, a tag falls to the start of its interval (10:14:59 → 10:00). With it, a
// tag on a boundary belongs to the interval it closes (10:15 → 10:00), and one second later to the
// next (10:15:01 → 10:15). An offset of -1 h moves the slot an hour later (00:30 → 01:30).
TEST_F(DataFileTest, SlotOfPlacesTagsByIntervalFlagAndOffset) {
  const std::string head = "\"S\",12/31/2003,";
  const SlotCase cases[] = {
      {"00:00:00,00:15:00,NO,S.A,1", At(2003, 12, 31, 10, 14, 59), At(2003, 12, 31, 10)},
      {"00:00:00,00:15:00,NO,S.A,1", At(2003, 12, 31, 10), At(2003, 12, 31, 10)},
      {"00:00:00,00:15:00,YES,S.A,1", At(2003, 12, 31, 10, 15), At(2003, 12, 31, 10)},
      {"00:00:00,00:15:00,YES,S.A,1", At(2003, 12, 31, 10, 15, 1), At(2003, 12, 31, 10, 15)},
      {"-01:00:00,00:15:00,NO,S.A,1", At(2003, 12, 31, 0, 30), At(2003, 12, 31, 1, 30)},
  };
  for (const SlotCase& c : cases) {
    auto data = Built(head + c.definition);
    // Compared as formatted text so that a failure shows readable times.
    EXPECT_EQ(FormatText("%j", data->SlotOf(c.tag)), FormatText("%j", c.slot)) << c.definition;
  }
  auto eoi = Built(head + "00:00:00,00:15:00,YES,S.A,1");
  // RealTimeOf undoes SlotOf for an end-of-interval file: the 10:15 tag goes to slot 10:00 and
  // comes back as 10:15.
  EXPECT_EQ(eoi->RealTimeOf(eoi->SlotOf(At(2003, 12, 31, 10, 15))), At(2003, 12, 31, 10, 15));
}

TEST_F(DataFileTest, ValuesLandInTheirRecordsAsTheReaderSeesThem) {
  auto data = Built();
  ASSERT_TRUE(Write(*data, At(2003, 12, 31, 0, 15), 1, 1.5f)) << error_;
  EXPECT_EQ(info_, "Inserted value: \"S\" for 12/31/2003 00:15:00 is \"1.50\"");
  ASSERT_TRUE(Write(*data, At(2003, 12, 31, 0, 15), 3, 7.25f));
  ASSERT_TRUE(Write(*data, At(2003, 12, 31, 0, 15), 2, 2.5f));  // sensor 2 alone
  // Writing at 00:15 creates record 0 (00:00, all missing) and record 1, so the file is the header
  // plus two 12-byte records, and the end moves to 00:30, one interval past the last record.
  EXPECT_EQ(data->FileSize(), 330 + 2 * 12);
  EXPECT_EQ(data->EndTime(), At(2003, 12, 31, 0, 30));
  const std::string dump = Dump();
  // Sensor 2 was written last yet lands in the middle column: values are placed by sensor number,
  // not by order of writing.
  EXPECT_NE(dump.find("\"records\": [[null, null, null], [1.5, 2.5, 7.25]]"), std::string::npos)
      << dump;
  EXPECT_EQ(Read(*data, At(2003, 12, 31, 0, 15), 3), 7.25f);
  EXPECT_TRUE(IsMissing(Read(*data, At(2003, 12, 31), 1)));
  // A read past the end returns the missing value rather than failing.
  EXPECT_TRUE(IsMissing(Read(*data, At(2004, 1, 5), 1)));  // beyond the end
}

// Each value's text names its own time and value, also when the values of
// one time come in a row and when the date and time separators change.
TEST_F(DataFileTest, InfoTextOfEveryValueNamesItsTimeAndValue) {
  struct InfoCase {
    TimeValue time;
    int sensor;
    float value;
    char date_separator;
    char time_separator;
    const char* info;
  };
  // All cases go into one file, so several values of 00:15 and 00:30 are written one after
  // another. The 00:20 tag reports its slot time, 00:15. Values print with two decimals in fixed
  // notation, and the missing value prints as an empty string.
  const InfoCase cases[] = {
      {At(2003, 12, 31, 0, 15), 1, 1.5f, '/', ':', "12/31/2003 00:15:00 is \"1.50\""},
      {At(2003, 12, 31, 0, 15), 2, -0.125f, '/', ':', "12/31/2003 00:15:00 is \"-0.12\""},
      {At(2003, 12, 31, 0, 20), 3, 7.005f, '/', ':', "12/31/2003 00:15:00 is \"7.01\""},
      {At(2003, 12, 31, 0, 30), 1, 2.0f, '/', ':', "12/31/2003 00:30:00 is \"2.00\""},
      {At(2003, 12, 31, 0, 30), 2, 9.999f, '-', '.', "12-31-2003 00.30.00 is \"10.00\""},
      {At(2003, 12, 31, 0, 30), 3, 0.5f, '/', ':', "12/31/2003 00:30:00 is \"0.50\""},
      {At(2003, 12, 31, 0, 15), 1, 1e7f, '/', ':', "12/31/2003 00:15:00 is \"10000000.00\""},
      {At(2003, 12, 31, 0, 15), 2, -3e38f, '/', ':',
       "12/31/2003 00:15:00 is \"-300000000549775575777803994281145270272.00\""},
      {At(2003, 12, 31, 0, 15), 3, MissingValue(), '/', ':', "12/31/2003 00:15:00 is \"\""},
  };
  auto data = Built();
  for (const InfoCase& c : cases) {
    // Separators are reset before the assertion, so a failing case cannot leave the changed
    // separators in place for later cases and tests.
    SetDateTimeSeparators(c.date_separator, c.time_separator);
    const bool written = Write(*data, c.time, c.sensor, c.value);
    SetDateTimeSeparators('/', ':');
    ASSERT_TRUE(written) << error_;
    EXPECT_EQ(info_, std::string("Inserted value: \"S\" for ") + c.info);
  }
}

TEST_F(DataFileTest, AValueTwoDaysPastTheEndAppendsTwoDaysOfMissingRecords) {
  auto data = Built();
  ASSERT_TRUE(Write(*data, At(2003, 12, 31), 1, 1.0f));
  ASSERT_TRUE(Write(*data, At(2004, 1, 2), 2, 9.0f));
  // A value at 00:00 on 01/02 appends the rest of 12/31 and all of 01/01 as missing, then its own
  // record: 330 + 2 × 1152 + 12 bytes.
  EXPECT_EQ(data->FileSize(), 330 + 2 * 1152 + 12);
  const std::string bytes = ReadBytes(Name());
  // Every byte between the first record and the new one is 0xFF, which reads back as missing.
  EXPECT_EQ(bytes.substr(330 + 12, 2 * 1152 - 12), std::string(2 * 1152 - 12, '\xFF'));
  EXPECT_TRUE(IsMissing(Read(*data, At(2004, 1, 1, 12), 2)));
  EXPECT_EQ(Read(*data, At(2004, 1, 2), 2), 9.0f);
  // The Python reader finds the file ending on a whole record.
  EXPECT_NE(Dump().find("\"trailing_bytes\": 0"), std::string::npos);
}

TEST_F(DataFileTest, FilesWrittenByTheIndependentWriterAreRead) {
  const std::string desc =
      R"({"station":"PY","start_day":6939,"interval":3600,"time_offset":-3600,)"
      R"("end_of_interval":1,"sensors":[{"name":"PY.A","digits":2},{"name":"PY.B","digits":0}],)"
      R"("records":[[1.25,null],[null,3.0]]})";
  // The Python writer creates this file, so Open is tested on bytes this code did not produce;
  // single quotes hand the JSON to the shell as one argument.
  RunCommand(Reader() + " write " + Name("PY.DAT") + " '" + desc + "'");
  TDataFile data(PosixEnv(), Name("PY.DAT"), "PY");
  ASSERT_TRUE(data.Open()) << data.TakeMessages();
  EXPECT_EQ(data.StationName(), "PY");
  EXPECT_EQ(data.Interval(), 3600);
  EXPECT_EQ(data.TimeOffset(), -3600);
  EXPECT_TRUE(data.EndOfInterval());
  // Two one-hour records from midnight of 12/31 put the end at 02:00.
  EXPECT_EQ(data.EndTime(), At(2003, 12, 31, 2));
  float value = 0;
  ASSERT_TRUE(data.ReadValue("PY.A", At(2003, 12, 31), true, 1, value, info_, error_));
  EXPECT_EQ(value, 1.25f);
  // Slot 01:00 is reported at 01:00 - 1 h + 1 h.
  ASSERT_TRUE(data.ReadValue("PY.B", At(2003, 12, 31, 1), false, 2, value, info_, error_));
  EXPECT_EQ(value, 3.0f);
}

struct HostileCase {
  const char* what;
  size_t at;
  std::string bytes;  // written over the golden header at `at`
  size_t keep;        // the file is cut to this length (0: whole)
};

TEST_F(DataFileTest, ADamagedOrHostileHeaderIsRefusedWith604) {
  // Each case overwrites one field of the golden header with a value out of range or at odds with
  // the other fields, or else truncates the file. Every case must fail Open with the same 604
  // message and leave the object closed.
  const HostileCase cases[] = {
      {"signature", 2, std::string("\x02\x20", 2), 0},
      {"interval 0", 42, std::string("\0\0\0\0", 4), 0},
      {"interval negative", 42, std::string("\xF0\xFF\xFF\xFF", 4), 0},
      {"start day past 2038", 36, std::string("\x00\x80", 2), 0},
      {"no sensors", 56, std::string("\0\0", 2), 0},
      {"1024 sensors", 56, std::string("\x00\x04", 2), 0},
      {"header size", 46, std::string("\x4B\x01\0\0", 4), 0},
      {"record size", 50, std::string("\x10\x00", 2), 0},
      {"day size", 52, std::string("\x81\x04\0\0", 4), 0},
      {"shorter than its header", 0, "", 300},
      {"shorter than 180 bytes", 0, "", 100},
  };
  for (const HostileCase& c : cases) {
    std::string bytes = GoldenHeader();
    bytes.replace(c.at, c.bytes.size(), c.bytes);
    // A keep of 0 leaves the length unchanged.
    if (c.keep != 0) bytes.resize(c.keep);
    WriteBytes(Name("BAD.DAT"), bytes);
    TDataFile data(PosixEnv(), Name("BAD.DAT"), "BAD");
    EXPECT_FALSE(data.Open()) << c.what;
    EXPECT_FALSE(data.IsOpen()) << c.what;
    EXPECT_EQ(data.TakeMessages(), "Error 604: Unable to read header from file " + Name("BAD.DAT"))
        << c.what;
  }
}

TEST_F(DataFileTest, BuildRefusesADefinitionOutsideTheLimitsWith102) {
  std::string many = "\"S\",12/31/2003,00:00:00,00:15:00,NO";
  // 1024 sensors, one more than the 1023 that the write test builds without error.
  for (int i = 0; i < 1024; ++i) many += ",S.N" + std::to_string(i) + ",1";
  // Refused: a zero or negative interval, no sensors, too many sensors, and start dates that are
  // not a valid month/day/year.
  const std::string cases[] = {
      "\"S\",12/31/2003,00:00:00,00:00:00,NO,S.A,1",
      "\"S\",12/31/2003,00:00:00,-00:15:00,NO,S.A,1",
      "\"S\",12/31/2003,00:00:00,00:15:00,NO",
      many,
      // Start dates that are no month/day/year (the scanner would carry
      // 31/12/2003 into July 2005).
      "\"S\",31/12/2003,00:00:00,00:15:00,NO,S.A,1",
      "\"S\",13/01/2004,00:00:00,00:15:00,NO,S.A,1",
      "\"S\", 02/30/2004,00:00:00,00:15:00,NO,S.A,1",
      "\"S\",00/10/2004,00:00:00,00:15:00,NO,S.A,1",
      "\"S\",12/00/2003,00:00:00,00:15:00,NO,S.A,1",
      "\"S\",12/31,00:00:00,00:15:00,NO,S.A,1",
  };
  for (const std::string& definition : cases) {
    TDataFile data(PosixEnv(), Name("NEW.DAT"), "NEW");
    EXPECT_FALSE(data.Build(definition)) << definition.substr(0, 60);
    EXPECT_EQ(data.TakeMessages(), "Error 102: Unable to create " + Name("NEW.DAT"));
    // A refused definition creates no file at all.
    EXPECT_FALSE(fs::exists(Name("NEW.DAT")));
  }
  // Dates of the calendar, written any way the scanner reads, and words.
  for (const char* date : {"2/29/2004", " 12/31/2003", "TODAY", "yesterday"}) {
    TDataFile data(PosixEnv(), Name("NEW.DAT"), "NEW");
    EXPECT_TRUE(data.Build(FormatText("\"S\",%p,00:00:00,00:15:00,NO,S.A,1", date))) << date;
  }
}

TEST_F(DataFileTest, WritesThatWouldWrapOrFillTheDiskFailWith609) {
  auto data = Built();
  // Before the start: nothing is written and the write fails.
  EXPECT_FALSE(Write(*data, At(2003, 12, 30, 12), 1, 1.0f));
  EXPECT_EQ(error_, "Error 609: Unable to insert data into \"" + Name() +
                        "\" for \"S\" for 12/30/2003 12:00:00");
  // Far past the end: refused instead of appending years of records.
  EXPECT_FALSE(Write(*data, At(2005, 6, 1), 1, 1.0f));
  // Neither refused write changed the file, which still holds only the header.
  EXPECT_EQ(data->FileSize(), 330);
  // 1023 sensors every second: a week later lies past 2^31 - 1 bytes.
  std::string wide = "\"W\",12/31/2003,00:00:00,00:00:01,NO";
  // 1023 sensors make 4092-byte records; at one per second a day is 86400 × 4092 = 353,548,800
  // bytes, so a week passes 2^31 - 1.
  for (int i = 0; i < 1023; ++i) wide += ",W.N" + std::to_string(i) + ",1";
  auto big = Built(wide, "WIDE.DAT");
  EXPECT_FALSE(Write(*big, At(2004, 1, 7), 1, 1.0f));
  // The size is the header alone, 180 + 50 per sensor, so nothing was appended.
  EXPECT_EQ(fs::file_size(Name("WIDE.DAT")), 180u + 50u * 1023u);
  // A day ahead in that file is 353 MB: more than one write may add.
  EXPECT_FALSE(Write(*big, At(2004, 1, 1), 1, 1.0f));
  EXPECT_EQ(fs::file_size(Name("WIDE.DAT")), 180u + 50u * 1023u);
  // A block before the start fails as well.
  EXPECT_FALSE(data->WriteBlock(At(2003, 12, 30), "1,2,3"));
}

TEST_F(DataFileTest, BlocksAreWrittenAndReadAsWholeRecords) {
  auto data = Built();
  ASSERT_TRUE(data->WriteBlock(At(2003, 12, 31, 0, 15), "1,2,3,4,x\r\n6,7"));
  // Seven numbers fill records 1 and 2 and the first value of record 3;
  // the rest of record 3 stays missing.
  EXPECT_NE(Dump().find("\"records\": [[null, null, null], [1.0, 2.0, 3.0], [4.0, null, 6.0], "
                        "[7.0, null, null]]"),
            std::string::npos)
      << Dump();
  std::string buffer;
  ASSERT_TRUE(data->ReadBlock(At(2003, 12, 31, 0, 15), At(2003, 12, 31, 0, 30), buffer));
  // A 4-byte prefix plus the two 12-byte records of 00:15 and 00:30; the prefix is zero when the
  // range is read in full.
  ASSERT_EQ(buffer.size(), 4u + 24u);
  EXPECT_EQ(buffer.substr(0, 4), std::string(4, '\0'));
  // Byte 342 is 330 + 12, the start of record 1 (00:15).
  EXPECT_EQ(buffer.substr(4), ReadBytes(Name()).substr(342, 24));
  // A range longer than 4096 bytes comes in pieces: the prefix is the
  // real time of the first record not read.
  for (int i = 0; i < 400; ++i) Write(*data, At(2003, 12, 31) + 900 * i, 1, 1.0f);
  ASSERT_TRUE(data->ReadBlock(At(2003, 12, 31), At(2004, 1, 4), buffer));
  // 4096 bytes hold 341 records of 12 bytes (4092 bytes); a 342nd would need 4104.
  EXPECT_EQ(buffer.size(), 4u + 341u * 12u);
  // The prefix is decoded as a little-endian 32-bit value.
  const uint32_t next = static_cast<uint8_t>(buffer[0]) | static_cast<uint8_t>(buffer[1]) << 8 |
                        static_cast<uint8_t>(buffer[2]) << 16 |
                        static_cast<uint32_t>(static_cast<uint8_t>(buffer[3])) << 24;
  EXPECT_EQ(static_cast<TimeValue>(next), At(2003, 12, 31) + 341 * 900);
}

TEST_F(DataFileTest, SetStartMovesTheStartBothWays) {
  auto data = Built();
  // Values 10, 11 and 12 go in at 06:00 of 12/31, 01/01 and 01/02.
  for (int day = 0; day < 3; ++day) Write(*data, At(2003, 12, 31 + day, 6), 1, 10.0f + day);
  ASSERT_TRUE(data->SetStart(At(2004, 1, 1, 13)));
  // A start inside a day is taken back to midnight of that day.
  EXPECT_EQ(data->StartTime(), At(2004, 1, 1));
  // One full day (01/01) plus 01/02 up to 06:00, which is record 24, so 25 records.
  EXPECT_EQ(data->FileSize(), 330 + 1152 + 25 * 12);
  EXPECT_EQ(Read(*data, At(2004, 1, 1, 6), 1), 11.0f);
  EXPECT_EQ(Read(*data, At(2004, 1, 2, 6), 1), 12.0f);
  // Moving back a day puts a day of missing records before 01/01; the 12/31 data dropped by the
  // first move does not come back.
  ASSERT_TRUE(data->SetStart(At(2003, 12, 30)));
  EXPECT_EQ(data->StartTime(), At(2003, 12, 30));
  EXPECT_EQ(Read(*data, At(2004, 1, 2, 6), 1), 12.0f);
  EXPECT_TRUE(IsMissing(Read(*data, At(2003, 12, 31, 6), 1)));
  EXPECT_NE(Dump().find("\"start_day\": 6938"), std::string::npos);
  // No .tmp file may be left beside the data file after the moves.
  EXPECT_FALSE(fs::exists(Name() + ".tmp"));
}

TEST_F(DataFileTest, ALongIntervalMovesTheStartWithoutLooping) {
  auto data = Built("\"S\",12/31/2003,00:00:00,48:00:00,NO,S.A,1");
  ASSERT_TRUE(Write(*data, At(2004, 1, 4), 1, 4.0f));
  EXPECT_FALSE(data->SetStart(At(2003, 12, 30)));  // a shift of no whole record
  // 01/02 is exactly one 48-hour record after 12/31, so this move is whole.
  EXPECT_TRUE(data->SetStart(At(2004, 1, 2)));
  EXPECT_EQ(data->StartTime(), At(2004, 1, 2));
  EXPECT_EQ(Read(*data, At(2004, 1, 4), 1), 4.0f);
}

// A record's place is its time: a start moved by part of an interval would
// move every record to another time, so it is refused and nothing changes.
TEST_F(DataFileTest, AStartMovedByPartOfARecordIsRefused) {
  struct MoveCase {
    const char* interval;
    TimeValue to;
    bool moves;
  };
  // With 36-hour records, only shifts of 72 hours (12/28 or 01/03) are whole. With 7-hour records,
  // 01/07 is 168 = 24 × 7 hours on, while 01/02 is 48 hours on and not a multiple. 15 minutes
  // divides any whole day.
  const MoveCase cases[] = {
      {"36:00:00", At(2003, 12, 30), false}, {"36:00:00", At(2004, 1, 1), false},
      {"36:00:00", At(2004, 1, 3), true},    {"36:00:00", At(2003, 12, 28), true},
      {"07:00:00", At(2004, 1, 2), false},   {"07:00:00", At(2004, 1, 7), true},
      {"00:15:00", At(2003, 12, 30), true},
  };
  for (const MoveCase& c : cases) {
    // The archive is deleted for each case, so the check that a refused move wrote no archive is
    // not spoiled by an earlier case.
    fs::remove(Name("LONG.OLD"));
    auto data = Built(FormatText("\"S\",12/31/2003,00:00:00,%p,NO,S.A,1", c.interval), "LONG.DAT");
    ASSERT_TRUE(Write(*data, At(2004, 1, 9), 1, 9.0f));
    data->TakeMessages();
    const std::string before = ReadBytes(Name("LONG.DAT"));
    const std::string what = std::string(c.interval) + " to " + FormatText("%j", c.to);
    // Archive moves forward only (an earlier start leaves the file as it is).
    const bool forward = c.to > At(2003, 12, 31);
    if (forward) {
      EXPECT_EQ(data->Archive(c.to), c.moves) << what;
    }
    EXPECT_EQ(data->SetStart(c.to), c.moves) << what;
    if (c.moves) {
      EXPECT_EQ(data->StartTime(), c.to) << what;
      EXPECT_EQ(Read(*data, At(2004, 1, 9), 1), 9.0f) << what;
      continue;
    }
    EXPECT_EQ(ReadBytes(Name("LONG.DAT")), before) << what;
    EXPECT_FALSE(fs::exists(Name("LONG.OLD"))) << what;
    EXPECT_EQ(data->StartTime(), At(2003, 12, 31)) << what;
    std::string expected = FormatText(
        "Unable to move the start of %p to %j: the move is not a whole number of "
        "records of %p",
        Name("LONG.DAT"), c.to, c.interval);
    // Archive and SetStart each report the refusal, so a forward move leaves the message twice,
    // joined by CR LF.
    if (forward) expected += "\r\n" + expected;
    EXPECT_EQ(data->TakeMessages(), expected) << what;
  }
  // A file without records has no record to misplace.
  auto empty = Built("\"S\",12/31/2003,00:00:00,36:00:00,NO,S.A,1", "EMPTY.DAT");
  EXPECT_TRUE(empty->SetStart(At(2003, 12, 30)));
  EXPECT_EQ(empty->StartTime(), At(2003, 12, 30));
}

// The lock of an open file keeps every other open of it out: another
// object (here, or in another process such as qvdat) is refused with a
// message, and neither builds over it nor reads it; the lock stays through
// a move of the start, which renames a new file over the old one.
TEST_F(DataFileTest, AnOpenFileIsHeldAgainstEveryOtherOpen) {
  auto data = Built();
  ASSERT_TRUE(Write(*data, At(2003, 12, 31, 1), 1, 1.0f));
  const std::string held = "Unable to open " + Name() + ": the file is held by a running server";
  const std::string before = ReadBytes(Name());
  TDataFile other(PosixEnv(), Name(), "STN1");
  // While data holds the lock, the second object is refused for Open and for Build alike, with the
  // same message, and the bytes stay as they were.
  EXPECT_FALSE(other.Open());
  EXPECT_EQ(other.TakeMessages(), held);
  EXPECT_FALSE(other.Build(kThreeSensors));
  EXPECT_EQ(other.TakeMessages(), held);
  EXPECT_EQ(ReadBytes(Name()), before);
  // flock -n exits nonzero when it cannot take the lock at once, so the lock is seen from another
  // process too.
  EXPECT_NE(std::system(("flock -n " + Name() + " true").c_str()), 0);
  ASSERT_TRUE(data->SetStart(At(2003, 12, 30)));
  ASSERT_TRUE(data->Archive(At(2003, 12, 31)));
  EXPECT_FALSE(other.Open());
  EXPECT_NE(std::system(("flock -n " + Name() + " true").c_str()), 0);
  ASSERT_TRUE(data->Close());
  // Close releases the lock; the other object then opens and reads the value written before the
  // moves.
  EXPECT_TRUE(other.Open()) << other.TakeMessages();
  EXPECT_EQ(Read(other, At(2003, 12, 31, 1), 1), 1.0f);
}

TEST_F(DataFileTest, ArchiveCopiesTheDaysBeforeTheNewStart) {
  auto data = Built();
  // Sensor 2 gets 1 to 5 at 01:00 of five days, 12/31 to 01/04.
  for (int day = 0; day < 5; ++day) Write(*data, At(2003, 12, 31 + day, 1), 2, 1.0f + day);
  const std::string before = ReadBytes(Name());
  ASSERT_TRUE(data->Archive(At(2004, 1, 3)));
  const std::string archive = ReadBytes(Name("STN1.OLD"));
  // The archive is the old file's first 330 + 3 × 1152 bytes, its header and the days 12/31, 01/01
  // and 01/02, unchanged.
  EXPECT_EQ(archive, before.substr(0, 330 + 3 * 1152));
  EXPECT_EQ(data->StartTime(), At(2004, 1, 3));
  // The file keeps the records from 01/03 on, directly after its header.
  EXPECT_EQ(ReadBytes(Name()).substr(330), before.substr(330 + 3 * 1152));
  EXPECT_EQ(Read(*data, At(2004, 1, 4, 1), 2), 5.0f);
  // Nothing after the new start: false, nothing changed.
  EXPECT_FALSE(data->Archive(At(2004, 2, 1)));
  EXPECT_EQ(data->StartTime(), At(2004, 1, 3));
}

TEST_F(DataFileTest, ArchiveExtendsAnArchiveThatEndsWhereTheFileStarts) {
  auto data = Built();
  for (int day = 0; day < 6; ++day) Write(*data, At(2003, 12, 31 + day, 1), 1, 1.0f + day);
  ASSERT_TRUE(data->Archive(At(2004, 1, 1)));
  // The second archive starts where the first ends (01/01), so it is appended to STN1.OLD, which
  // then spans 12/31 to 01/03.
  ASSERT_TRUE(data->Archive(At(2004, 1, 3)));
  TDataFile archive(PosixEnv(), Name("STN1.OLD"), "OLD");
  ASSERT_TRUE(archive.Open());
  EXPECT_EQ(archive.StartTime(), At(2003, 12, 31));
  EXPECT_EQ(archive.EndTime(), At(2004, 1, 3));
  float value = 0;
  for (int day = 0; day < 3; ++day) {
    archive.ReadValue("S", At(2003, 12, 31 + day, 1), false, 1, value, info_, error_);
    EXPECT_EQ(value, 1.0f + day) << day;
  }
  // An archive that does not continue where the file starts is kept under
  // a name of its own.
  ASSERT_TRUE(data->SetStart(At(2004, 1, 4)));
  ASSERT_TRUE(data->Archive(At(2004, 1, 5)));
  // The three-day archive ends up as STN1-1.OLD, while STN1.OLD holds the one new day, 01/04.
  EXPECT_TRUE(fs::exists(Name("STN1-1.OLD")));
  EXPECT_EQ(ReadBytes(Name("STN1-1.OLD")).size(), 330u + 3 * 1152u);
  EXPECT_EQ(ReadBytes(Name("STN1.OLD")).size(), 330u + 1152u);
}

// Fails every file write after the first `writes_left`, and optionally the
// rename: a crash or a full disk at any point of a rewrite.
class FailingEnv : public TEnvWrapper {
 public:
  FailingEnv(int writes_left, bool fail_rename)
      : TEnvWrapper(PosixEnv()), writes_left_(writes_left), fail_rename_(fail_rename) {}

  // Counts down the writes_left_ it shares with the environment, so the limit spans every file
  // opened through it.
  class File : public TRandomFileWrapper {
   public:
    File(std::unique_ptr<TRandomFile> inner, int* left)
        : TRandomFileWrapper(std::move(inner)), left_(left) {}
    // With no writes left, a write fails without touching the file. The write that uses up the
    // last one stores the first half of its data and then fails, a torn write. Example:
    // writes_left 2 lets one write through whole and tears the second.
    bool WriteAt(uint64_t o, std::string_view d) override {
      if (*left_ <= 0) return false;
      --*left_;
      if (*left_ == 0) return Target().WriteAt(o, d.substr(0, d.size() / 2)) && false;
      return Target().WriteAt(o, d);
    }

   private:
    int* left_;
  };

  // Every opened file is wrapped; a failed open passes through as null.
  std::unique_ptr<TRandomFile> OpenRandom(const std::string& path, bool create) override {
    auto inner = TEnvWrapper::OpenRandom(path, create);
    if (inner == nullptr) return nullptr;
    return std::make_unique<File>(std::move(inner), &writes_left_);
  }
  // With fail_rename, every rename reports failure without renaming.
  bool Rename(const std::string& from, const std::string& to) override {
    return !fail_rename_ && TEnvWrapper::Rename(from, to);
  }

 private:
  int writes_left_;
  bool fail_rename_;
};

TEST_F(DataFileTest, ACrashInSetStartLeavesTheOldOrTheNewFile) {
  struct Fault {
    int writes_left;
    bool fail_rename;
  };
  // In turn: the first write fails outright, the first, second or third write is torn, or all
  // writes pass and the rename fails.
  const Fault faults[] = {{0, false}, {1, false}, {2, false}, {3, false}, {1000, true}};
  // Thirty days of 96 quarter hours.
  const int kRecords = 30 * 96;
  for (const Fault& fault : faults) {
    {
      // The block destroys the file object, and with it the lock, before the failing environment
      // opens the file.
      auto data = Built();
      // Thirty days of records: the move copies two 16 KB pieces.
      for (int i = 0; i < kRecords; ++i) Write(*data, At(2003, 12, 31) + 900 * i, 1, float(i));
    }
    // Declared outside the next block so that it outlives the data file writing through it.
    FailingEnv env(fault.writes_left, fault.fail_rename);
    {
      TDataFile data(&env, Name(), "STN1");
      ASSERT_TRUE(data.Open());
      EXPECT_FALSE(data.SetStart(At(2004, 1, 2))) << fault.writes_left;
    }
    TDataFile check(PosixEnv(), Name(), "STN1");
    ASSERT_TRUE(check.Open()) << fault.writes_left;
    const TimeValue start = check.StartTime();
    // Whatever failed, the file opens with either the old start or the requested one.
    ASSERT_TRUE(start == At(2003, 12, 31) || start == At(2004, 1, 2));
    float value = 0;
    // Records before the new start are gone, so sampling begins at the start's index: 2 days × 96
    // = 192 for 01/02.
    const int first = (start - At(2003, 12, 31)) / 900;
    // Every 37th record is sampled to cover the whole file at low cost.
    for (int i = first; i < kRecords; i += 37) {
      check.ReadValue("S", At(2003, 12, 31) + 900 * i, false, 1, value, info_, error_);
      EXPECT_EQ(value, float(i)) << fault.writes_left << " record " << i;
    }
    // The end time is the same in either case.
    EXPECT_EQ(check.EndTime(), At(2003, 12, 31) + kRecords * 900);
  }
}

}  // namespace
}  // namespace qv
