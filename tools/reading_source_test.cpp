#include "tools/reading_source.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryFile>

namespace qv {
namespace {

TEST(ReadingSourceTest, LinesGiveTagAndText) {
  struct Case {
    const char* Line;
    bool Taken;
    const char* DataType;
    const char* Text;
  };
  const Case cases[] = {
      {"$GOESTIMED 01/02/2003 04:05:06,STN1.WL,12.5", true, "$GOESTIMED",
       "01/02/2003 04:05:06,STN1.WL,12.5"},
      {"  $ALARM   01/02/2003 04:05:06,STN1.WL,2,HIGH  \r\n", true, "$ALARM",
       "01/02/2003 04:05:06,STN1.WL,2,HIGH"},
      {"01/02/2003 04:05:06,STN1.WL,1", true, "$REALTIME", "01/02/2003 04:05:06,STN1.WL,1"},
      {"$QUALITY", true, "$QUALITY", ""},
      {"# a comment", false, "", ""},
      {"   ", false, "", ""},
  };
  for (const Case& c : cases) {
    QString data_type, text;
    EXPECT_EQ(ParseReadingLine(c.Line, "$REALTIME", data_type, text), c.Taken) << c.Line;
    if (!c.Taken) continue;
    EXPECT_EQ(data_type, QString(c.DataType)) << c.Line;
    EXPECT_EQ(text, QString(c.Text)) << c.Line;
  }
}

TEST(ReadingSourceTest, FileSourceGivesItsReadingsInOrder) {
  QTemporaryFile file;
  ASSERT_TRUE(file.open());
  file.write("# two readings\n$GOESTIMED a\n\nb\n");
  file.close();
  QString error;
  auto source = MakeFileSource(file.fileName(), "$GOESRANDOM", error);
  ASSERT_TRUE(source) << error.toStdString();
  QString data_type, text;
  ASSERT_TRUE(source->Next(data_type, text));
  EXPECT_EQ(data_type, "$GOESTIMED");
  ASSERT_TRUE(source->Next(data_type, text));
  EXPECT_EQ(data_type, "$GOESRANDOM");
  EXPECT_EQ(text, "b");
  EXPECT_FALSE(source->Next(data_type, text));
  EXPECT_TRUE(source->AtEnd());
  EXPECT_FALSE(MakeFileSource("/no/such/file", "$X", error));
  EXPECT_FALSE(error.isEmpty());
}

TEST(ReadingSourceTest, GeneratorWalksStationsAndStopsAtItsCount) {
  auto source = MakeGeneratorSource("$REALTIME", 2, 3, 3);
  const QRegularExpression shape(R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d(,STN(\d)\.S\d,\d+\.\d){3}$)");
  QStringList stations;
  QString data_type, text;
  while (source->Next(data_type, text)) {
    EXPECT_EQ(data_type, "$REALTIME");
    QRegularExpressionMatch match = shape.match(text);
    ASSERT_TRUE(match.hasMatch()) << text.toStdString();
    EXPECT_TRUE(text.contains(",STN" + match.captured(2) + ".S3,"));
    stations << match.captured(2);
  }
  EXPECT_EQ(stations, (QStringList{"1", "2", "1"}));
  EXPECT_TRUE(source->AtEnd());
  EXPECT_FALSE(MakeGeneratorSource("$REALTIME", 1, 1, 0)->AtEnd());  // endless
}

// Sites that share a database number their stations apart.
TEST(ReadingSourceTest, GeneratorStartsAtItsFirstStation) {
  const struct {
    long long first;
    QStringList expected;
  } cases[] = {
      {1, {"STN1.S1", "STN2.S1", "STN3.S1", "STN1.S1"}},
      {1001, {"STN1001.S1", "STN1002.S1", "STN1003.S1", "STN1001.S1"}},
      {0, {"STN1.S1", "STN2.S1", "STN3.S1", "STN1.S1"}},  // below 1: from 1
  };
  for (const auto& c : cases) {
    auto source = MakeGeneratorSource("$GOESTIMED", 3, 1, 4, c.first);
    QStringList items;
    QString data_type, text;
    while (source->Next(data_type, text)) items << text.section(QLatin1Char(','), 1, 1);
    EXPECT_EQ(items, c.expected) << c.first;
  }
}

}  // namespace
}  // namespace qv
