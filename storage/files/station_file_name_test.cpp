/*
 * Table checks of StationFileName for both styles and every mode, with relative, absolute and
 * out-of-range cases, plus the station sanitising and IsAbsoluteName.
 */
#include "storage/files/station_file_name.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// One input name, mode and style, with the exact name expected back.
struct NameCase {
  const char* name;
  int mode;
  TStationNameStyle style;
  const char* expected;
};

TEST(StationFileName, BothStylesAllModes) {
  constexpr auto kBlank = TStationNameStyle::kBlank;
  constexpr auto kPacked = TStationNameStyle::kPacked;
  // Modes 0 and 4 are out of range and return the input. A network share name counts as absolute,
  // as it starts with a separator.
  const NameCase cases[] = {
      // A relative name takes the station in front of the whole text.
      {"LOG\\20261212.log", 0, kBlank, "LOG\\20261212.log"},
      {"LOG\\20261212.log", 1, kBlank, "PUMP7 LOG\\20261212.log"},
      {"LOG\\20261212.log", 2, kBlank, "LOG\\20261212.log PUMP7"},
      {"LOG\\20261212.log", 3, kBlank, "PUMP7 LOG\\20261212.log PUMP7"},
      {"LOG\\20261212.log", 4, kBlank, "LOG\\20261212.log"},
      {"20261212.log", 1, kBlank, "PUMP7 20261212.log"},
      // An absolute name keeps its root; the station goes before the file.
      {"C:\\DATA\\LOG\\20261212.log", 1, kBlank, "C:\\DATA\\LOG\\PUMP7 20261212.log"},
      {"C:\\DATA\\LOG\\20261212.log", 3, kBlank, "C:\\DATA\\LOG\\PUMP7 20261212.log PUMP7"},
      {"/var/qv/20261212.log", 1, kBlank, "/var/qv/PUMP7 20261212.log"},
      {"\\\\server\\share\\20261212.log", 1, kBlank, "\\\\server\\share\\PUMP7 20261212.log"},
      {"/var/qv/20261212.log", 2, kBlank, "/var/qv/20261212.log PUMP7"},
      // Packed: in front of the file's own name and before its extension.
      {"C:\\LOG\\20031231.xml", 1, kPacked, "C:\\LOG\\PUMP720031231.xml"},
      {"C:\\LOG\\20031231.xml", 2, kPacked, "C:\\LOG\\20031231PUMP7.xml"},
      {"C:\\LOG\\20031231.xml", 3, kPacked, "C:\\LOG\\PUMP720031231PUMP7.xml"},
      {"LOG\\20031231.xml", 1, kPacked, "LOG\\PUMP720031231.xml"},
      {"A.B\\20031231", 2, kPacked, "A.B\\20031231PUMP7"},
      {"LOG\\20031231.xml", 0, kPacked, "LOG\\20031231.xml"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(StationFileName(c.name, "PUMP7", c.mode, c.style), c.expected)
        << c.name << " mode " << c.mode;
  }
}

TEST(StationFileName, StationIsMadeSafe) {
  // "../x" comes back as "_._x" and "a\b" as "a_b", so neither piece can add a folder to the name.
  EXPECT_EQ(StationFileName("LOG\\1.log", "../x", 1, TStationNameStyle::kBlank), "_._x LOG\\1.log");
  EXPECT_EQ(StationFileName("LOG\\1.xml", "a\\b", 2, TStationNameStyle::kPacked), "LOG\\1a_b.xml");
}

TEST(StationFileName, AbsoluteNames) {
  // "LOG/C:" is relative because the drive check looks only at the first two characters.
  for (const char* name : {"\\LOG\\", "/var/", "C:\\", "c:LOG"}) EXPECT_TRUE(IsAbsoluteName(name));
  for (const char* name : {"LOG\\", "", "1:x", "LOG/C:"}) EXPECT_FALSE(IsAbsoluteName(name));
}

}  // namespace
}  // namespace qv
