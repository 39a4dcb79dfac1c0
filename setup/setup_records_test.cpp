/*
 * Tests how elements of setup-application arrays convert into record fields, and how whole records
 * are built from those arrays. Element conversions are checked per target field type. The record
 * tests go through RecordToArray and RecordFromArray: defaults, element counts per layout, fields
 * filled by element position, failures that restore the defaults, extra trailing elements, round
 * trips, and fields set by name with SetRecordField.
 */
#include "setup/setup_records.h"

#include <gtest/gtest.h>

#include "setup/record_fields.h"

namespace qv {
namespace {

// Each case converts one element into a uint8_t field, whose range is 0 to 255, so 256 and -1
// fail. Texts are trimmed before they are read as numbers, so " 12 " gives 12. Doubles round half
// to even, so 2.5 gives 2 and 3.5 gives 4. A Boolean true counts as 1, and the null element always
// fails.
TEST(SetupVariantTest, ConvertsElementsToFieldTypes) {
  struct Case {
    TSetupVariant element;
    bool byte_ok;
    uint8_t byte_value;
  };
  const Case cases[] = {
      {int64_t{7}, true, 7},
      {int64_t{255}, true, 255},
      {int64_t{256}, false, 0},
      {int64_t{-1}, false, 0},
      {std::string("12"), true, 12},
      {std::string(" 12 "), true, 12},
      {std::string("abc"), false, 0},
      {std::string(""), false, 0},
      {2.5, true, 2},  // half to even
      {3.5, true, 4},
      {true, true, 1},
      {TSetupVariant{}, false, 0},
  };
  for (const Case& c : cases) {
    uint8_t field = 0;
    // The element's display text goes into the failure message, so a failing case in the table can
    // be told apart from the others.
    EXPECT_EQ(ConvertElement(c.element, field), c.byte_ok) << VariantDisplayText(c.element);
    // The field value is checked only for cases expected to convert; nothing is expected of the
    // field after a failed conversion.
    if (c.byte_ok) {
      EXPECT_EQ(field, c.byte_value) << VariantDisplayText(c.element);
    }
  }
}

// An integer becomes its decimal text and a null element is refused for text. Booleans accept the
// word "true" and the number 0 but not "maybe". A float refuses a decimal comma. A uint16_t field
// takes 65535 but not 65536.
TEST(SetupVariantTest, ConvertsTextsBooleansAndFloats) {
  std::string text;
  EXPECT_TRUE(ConvertElement(int64_t{42}, text));
  EXPECT_EQ(text, "42");
  EXPECT_FALSE(ConvertElement(TSetupVariant{}, text));

  bool flag = false;
  EXPECT_TRUE(ConvertElement(std::string("true"), flag));
  EXPECT_TRUE(flag);
  EXPECT_TRUE(ConvertElement(int64_t{0}, flag));
  EXPECT_FALSE(flag);
  EXPECT_FALSE(ConvertElement(std::string("maybe"), flag));

  float number = 0;
  EXPECT_TRUE(ConvertElement(std::string("1.25"), number));
  EXPECT_FLOAT_EQ(number, 1.25f);
  EXPECT_FALSE(ConvertElement(std::string("1,25"), number));

  uint16_t word = 0;
  EXPECT_TRUE(ConvertElement(int64_t{65535}, word));
  EXPECT_FALSE(ConvertElement(int64_t{65536}, word));
}

// One or more defaults from each record type, checked on freshly constructed records.
TEST(SetupRecordsTest, DefaultsAreTheFamilysDefaults) {
  TGeneralSetup general;
  EXPECT_EQ(general.Text4, "LOG\\");
  EXPECT_EQ(general.Word8, 60000);
  EXPECT_EQ(general.Long26, 998877);
  TDataServerSetup data_server;
  EXPECT_EQ(data_server.OptionList, "");
  EXPECT_EQ(data_server.PrimaryName, "QVAccess");
  EXPECT_EQ(data_server.Byte4, 4);
  TDecoderSetup decoder;
  EXPECT_EQ(decoder.QualityLogPattern, "QLyymmdd.Log");
  TVUZUvororSetup rtu;
  EXPECT_EQ(rtu.Text0, "QUVANET");
  EXPECT_EQ(rtu.QualityLogPattern, "RTUQLyymmdd.Log");
  TMuxSetup mux;
  EXPECT_EQ(mux.Word4, 9600);
  EXPECT_EQ(mux.Text15, "5010");
  TZLinkSetup zlink;
  EXPECT_EQ(zlink.Text3, "yyyymmdd.XRW");
}

// The number of elements in each record layout; the RTU record's last element, number 19, is the
// time value.
TEST(SetupRecordsTest, ElementCountsMatchTheRecordLayouts) {
  EXPECT_EQ(RecordToArray(TGeneralSetup()).size(), 37u);
  EXPECT_EQ(RecordToArray(TVUZUvororSetup()).size(), 20u);  // 19 and the time value
  EXPECT_EQ(RecordToArray(TDataServerSetup()).size(), 6u);
  EXPECT_EQ(RecordToArray(TDecoderSetup()).size(), 9u);
  EXPECT_EQ(RecordToArray(TMuxSetup()).size(), 22u);
  EXPECT_EQ(RecordToArray(TZLinkSetup()).size(), 7u);
}

// Starts from the default array and overwrites single elements by index. Element 15 is the text
// "1" and element 31 is the Boolean true, yet both still fill integer fields with 1, so each
// element converts to its field's type.
TEST(SetupRecordsTest, GeneralSetupFillsFieldsByElementNumber) {
  TSetupArray array = RecordToArray(TGeneralSetup());
  array[1] = std::string("DATA\\");
  array[14] = int64_t{1};
  array[15] = std::string("1");
  array[31] = true;
  array[32] = int64_t{1};
  array[35] = int64_t{1};
  array[36] = int64_t{123456};
  TGeneralSetup general;
  ASSERT_TRUE(RecordFromArray(array, general));
  EXPECT_EQ(general.DayDataFolder, "DATA\\");
  EXPECT_EQ(general.RtuInUse, 1);
  EXPECT_EQ(general.DecoderInUse, 1);
  EXPECT_EQ(general.MDecoderInUse, 1);
  EXPECT_EQ(general.MBRtuInUse, 1);
  EXPECT_EQ(general.ZLinkInUse, 1);
  EXPECT_EQ(general.TimeStamp, 123456);
}

// Four ways to fail: a text that is no number, 300 for a byte field, an array one element short,
// and a null first element. Each must return false and reset the record to its defaults rather
// than keep the "stale" values or a partly filled record.
TEST(SetupRecordsTest, AnyBadElementLeavesTheDefaults) {
  const TSetupArray good = RecordToArray(TDataServerSetup());
  TSetupArray bad_type = good;
  bad_type[4] = std::string("four");
  TSetupArray out_of_range = good;
  out_of_range[4] = int64_t{300};
  TSetupArray too_short(good.begin(), good.end() - 1);
  TSetupArray null_element = good;
  null_element[0] = TSetupVariant{};
  for (const TSetupArray& array : {bad_type, out_of_range, too_short, null_element}) {
    TDataServerSetup record;
    record.OptionList = "stale";
    record.PrimaryName = "stale";
    EXPECT_FALSE(RecordFromArray(array, record));
    EXPECT_EQ(record.OptionList, "");
    EXPECT_EQ(record.PrimaryName, "QVAccess");
  }
}

// An array longer than the layout is accepted; the element beyond the last field is not read.
TEST(SetupRecordsTest, ExtraElementsAreIgnored) {
  TSetupArray array = RecordToArray(TZLinkSetup());
  array[1] = std::string("QVZLINK");
  array.push_back(std::string("extra"));
  TZLinkSetup record;
  ASSERT_TRUE(RecordFromArray(array, record));
  EXPECT_EQ(record.AppName, "QVZLINK");
}

// With all 20 elements, TimeStamp comes from element 19. Cut to 19 elements, the time value is
// taken from element 18 instead, so it reads 2048, the value of Word18.
TEST(SetupRecordsTest, RtuTimeValueComesFromElement19OrElse18) {
  TVUZUvororSetup sent;
  sent.Word18 = 2048;
  sent.TimeStamp = 777;
  TSetupArray array = RecordToArray(sent);
  TVUZUvororSetup record;
  ASSERT_TRUE(RecordFromArray(array, record));
  EXPECT_EQ(record.Word18, 2048);
  EXPECT_EQ(record.TimeStamp, 777);

  array.resize(19);
  ASSERT_TRUE(RecordFromArray(array, record));
  EXPECT_EQ(record.TimeStamp, 2048);
}

// A full round trip through the array keeps texts, a float and the time stamp.
TEST(SetupRecordsTest, RecordsSurviveTheirArrays) {
  TMuxSetup mux;
  mux.Name = "MUX1";
  mux.AppName = "QVMux";
  mux.Float11 = 2.5f;
  mux.TimeStamp = 42;
  TMuxSetup back;
  ASSERT_TRUE(RecordFromArray(RecordToArray(mux), back));
  EXPECT_EQ(back.Name, "MUX1");
  EXPECT_EQ(back.AppName, "QVMux");
  EXPECT_FLOAT_EQ(back.Float11, 2.5f);
  EXPECT_EQ(back.TimeStamp, 42);
}

// Field names match regardless of case, so "appname" sets AppName. The value text converts to the
// field's type. A value that does not convert, or an unknown name, gives false, and the failed
// "yes please" leaves QualityLogEnabled at its earlier 1.
TEST(SetupRecordsTest, FieldsCanBeSetByName) {
  TDecoderSetup record;
  EXPECT_TRUE(SetRecordField(record, "appname", "QVDecode"));
  EXPECT_TRUE(SetRecordField(record, "QualityLogEnabled", "1"));
  EXPECT_FALSE(SetRecordField(record, "QualityLogEnabled", "yes please"));
  EXPECT_FALSE(SetRecordField(record, "NoSuchField", "1"));
  EXPECT_EQ(record.AppName, "QVDecode");
  EXPECT_EQ(record.QualityLogEnabled, 1);
}

}  // namespace
}  // namespace qv
