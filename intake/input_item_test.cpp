/*
 * Tests that a sensor record keeps its constructor arguments, that kind and source names match
 * their tables with empty text just past the end, that the data type tag table holds 68 distinct
 * tags starting with $, and that known source IDs are found while the system's own ID is not.
 */
#include "intake/input_item.h"

#include <set>
#include <string>

#include "gtest/gtest.h"
#include "intake/source_ids.h"
#include "text/data_type_tags.h"

namespace qv {
namespace {

TEST(InputItemTest, RecordKeepsTheSevenValuesItWasMadeWith) {
  // Arguments go station, value, kind, source, time tag, data type, sensor; the optional
  // skip-last-update flag keeps its default.
  TInputSensorItem item("STN1", "12.5", rkAlarm, rsCalc, 86400, "$CURRENT", "WL");
  EXPECT_EQ(item.Station, "STN1");
  EXPECT_EQ(item.Value, "12.5");
  EXPECT_EQ(item.Kind, rkAlarm);
  EXPECT_EQ(item.Source, rsCalc);
  EXPECT_EQ(item.TimeTag, 86400);
  EXPECT_EQ(item.DataType, "$CURRENT");
  EXPECT_EQ(item.Sensor, "WL");
}

TEST(InputItemTest, KindAndSourceNames) {
  const std::pair<TRecordKind, std::string_view> kinds[] = {
      {rkData, "Data"},       {rkQuality, "Quality"},
      {rkAlarm, "Alarm"},     {rkLastUpdate, "Last Update"},
      {rkBattery, "Battery"}, {rkLastPoll, "LastPoll"}};
  for (const auto& [kind, name] : kinds) EXPECT_EQ(KindName(kind), name) << int(kind);
  // Six kinds fill indexes 0 to 5, so 6 is the first value outside the table.
  EXPECT_EQ(KindName(static_cast<TRecordKind>(6)), "");

  const std::pair<TRecordSource, std::string_view> sources[] = {{rsRtu, "QV Rtu"},
                                                                {rsMBRtu, "QV MBRtu"},
                                                                {rsDecode, "QV Decode"},
                                                                {rsCalc, "QV Calc"},
                                                                {rsAlarm, "QV Alarm"}};
  for (const auto& [source, name] : sources) EXPECT_EQ(SourceName(source), name) << int(source);
  // Five sources fill 0 to 4, so 5 is outside.
  EXPECT_EQ(SourceName(static_cast<TRecordSource>(5)), "");
}

TEST(DataTypesTest, TableHoldsTheFamilysTagsInOrder) {
  EXPECT_EQ(kDataTypeTags.front(), "$LASTUPDATE");
  EXPECT_EQ(kDataTypeTags[3], "$TIMETAG");
  EXPECT_EQ(kDataTypeTags[12], "$QUALITY");
  EXPECT_EQ(kDataTypeTags[21], "$ALARM");
  EXPECT_EQ(kDataTypeTags[27], "$BATTERY");
  EXPECT_EQ(kDataTypeTags[28], "$DBSTATUS");
  EXPECT_EQ(kDataTypeTags[63], "$GOESTIMED");
  EXPECT_EQ(kDataTypeTags.back(), "$INTLRANDOM");
  std::set<std::string_view> distinct(kDataTypeTags.begin(), kDataTypeTags.end());
  // A set of size 68 means 68 different tags; a duplicate would shrink it.
  EXPECT_EQ(distinct.size(), 68u);
  for (std::string_view tag : kDataTypeTags) {
    EXPECT_EQ(tag.front(), '$') << tag;
    EXPECT_TRUE(IsDataTypeTag(tag)) << tag;
  }
  // The check is exact: lower case or a missing $ is rejected.
  EXPECT_FALSE(IsDataTypeTag("$goestimed"));
  EXPECT_FALSE(IsDataTypeTag("GOESTIMED"));
}

TEST(SourceIdsTest, KnownIdsIgnoringCaseAndTheOwnId) {
  const TSourceIdEntry* decoder = FindSourceId("{5cadf17c-25a5-49f9-a72b-1be35d6d85bd}");
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(decoder->Source, rsDecode);
  EXPECT_EQ(decoder->Text, "QV DECODE");
  // An ID in lower case and one in upper case are both found.
  const TSourceIdEntry* alarm = FindSourceId("{E163F816-7BFE-4E59-9E36-2BC6F9FB3429}");
  ASSERT_NE(alarm, nullptr);
  EXPECT_EQ(alarm->Source, rsAlarm);
  // The own ID is not in the table, and the empty text finds nothing.
  EXPECT_EQ(FindSourceId(kOwnSourceId), nullptr);
  EXPECT_EQ(FindSourceId(""), nullptr);
  EXPECT_TRUE(IsOwnSourceId("{661ce1d3-ae03-4908-953e-882972dadd6d}"));
  EXPECT_FALSE(IsOwnSourceId(decoder->Id));
}

}  // namespace
}  // namespace qv
