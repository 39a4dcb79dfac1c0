// The setup records fetched from the setup application. Each record arrives
// as one variant array whose element n fills field n, in the order the
// record's VisitFields lists them. Fields whose meaning belongs to the setup
// application alone are carried under names that give their element number.
// A record's TimeStamp is 0 until set: whoever makes a record from nothing
// (the defaults of a record that could not be fetched) stamps it with the
// time of its env.
#ifndef QV_SETUP_SETUP_RECORDS_H_
#define QV_SETUP_SETUP_RECORDS_H_

#include <cstdint>
#include <string>

#include "setup/setup_variant.h"
#include "text/time_value.h"

namespace qv {

// The family's general settings, 37 elements.
struct TGeneralSetup {
  std::string Text0;
  std::string DayDataFolder;  // folder of the day data files
  std::string Text2, Text3;
  std::string Text4 = "LOG\\";
  std::string Text5 = "RAW\\";
  std::string Text6;
  uint8_t SummaryFlag = 0;  // reported in the database stores' station summary
  uint16_t Word8 = 60000, Word9 = 60000;
  int32_t Long10 = 180000, Long11 = 2000, Long12 = 0;
  uint8_t Byte13 = 0;
  uint8_t RtuInUse = 0;      // the RTU polling application is in use
  uint8_t DecoderInUse = 0;  // the satellite decoder is in use
  uint8_t MuxInUse = 0;      // the multiplexer application is in use
  uint8_t Byte17 = 0, Byte18 = 0, Byte19 = 0;
  std::string Text20, Text21, Text22;
  uint8_t Byte23 = 0, Byte24 = 0, Byte25 = 0;
  int32_t Long26 = 998877;
  uint8_t Byte27 = 0;
  std::string PollGroupOwner;  // default OWNER of a new poll group record
  uint8_t Byte29 = 0, Byte30 = 0;
  uint8_t MDecoderInUse = 0;  // the EUMETSAT decoder is in use (with DecoderInUse)
  uint8_t MBRtuInUse = 0;     // the Modbus RTU application is in use
  uint8_t Byte33 = 0;
  int32_t Long34 = 0;
  uint8_t ZLinkInUse = 0;  // the ZLink application is in use
  TimeValue TimeStamp = 0;

  template <class V>
  void VisitFields(V&& v) {
    v("Text0", Text0), v("DayDataFolder", DayDataFolder), v("Text2", Text2), v("Text3", Text3);
    v("Text4", Text4), v("Text5", Text5), v("Text6", Text6), v("SummaryFlag", SummaryFlag);
    v("Word8", Word8), v("Word9", Word9), v("Long10", Long10), v("Long11", Long11);
    v("Long12", Long12), v("Byte13", Byte13), v("RtuInUse", RtuInUse);
    v("DecoderInUse", DecoderInUse), v("MuxInUse", MuxInUse), v("Byte17", Byte17);
    v("Byte18", Byte18), v("Byte19", Byte19), v("Text20", Text20), v("Text21", Text21);
    v("Text22", Text22), v("Byte23", Byte23), v("Byte24", Byte24), v("Byte25", Byte25);
    v("Long26", Long26), v("Byte27", Byte27), v("PollGroupOwner", PollGroupOwner);
    v("Byte29", Byte29), v("Byte30", Byte30), v("MDecoderInUse", MDecoderInUse);
    v("MBRtuInUse", MBRtuInUse), v("Byte33", Byte33), v("Long34", Long34);
    v("ZLinkInUse", ZLinkInUse), v("TimeStamp", TimeStamp);
  }
};

// The RTU polling application's settings, elements 0 to 18; element 18 also
// fills TimeStamp unless a 20th element carries it.
struct TVUZUvororSetup {
  std::string Text0 = "QUVANET";
  std::string Text1, Text2, Text3, Text4;
  std::string AppName;  // upper-cased into the application list
  int32_t Long6 = 10000, Long7 = 60000, Long8 = 0, Long9 = 0, Long10 = 3600;
  uint16_t Word11 = 1024;
  uint8_t Byte12 = 0, Byte13 = 0;
  uint8_t QualityLogEnabled = 0;  // RTU quality and battery records are stored
  std::string QualityLogFolder = "LOG\\";
  std::string QualityLogPattern = "RTUQLyymmdd.Log";
  uint8_t Byte17 = 0;
  uint16_t Word18 = 1024;
  TimeValue TimeStamp = 0;

  // Lists elements 0 to 18; TimeStamp is handled by the record conversion.
  template <class V>
  void VisitFields(V&& v) {
    v("Text0", Text0), v("Text1", Text1), v("Text2", Text2), v("Text3", Text3);
    v("Text4", Text4), v("AppName", AppName), v("Long6", Long6), v("Long7", Long7);
    v("Long8", Long8), v("Long9", Long9), v("Long10", Long10), v("Word11", Word11);
    v("Byte12", Byte12), v("Byte13", Byte13), v("QualityLogEnabled", QualityLogEnabled);
    v("QualityLogFolder", QualityLogFolder), v("QualityLogPattern", QualityLogPattern);
    v("Byte17", Byte17), v("Word18", Word18);
  }
};

// Which storage options the family uses, 6 elements.
struct TDataServerSetup {
  std::string OptionList;                // comma list of the storage option names
  std::string PrimaryName = "QVAccess";  // name of the primary storage option
  std::string Text2, Text3;
  uint8_t Byte4 = 4;
  TimeValue TimeStamp = 0;

  template <class V>
  void VisitFields(V&& v) {
    v("OptionList", OptionList), v("PrimaryName", PrimaryName), v("Text2", Text2);
    v("Text3", Text3), v("Byte4", Byte4), v("TimeStamp", TimeStamp);
  }
};

// The satellite decoder's settings, 9 elements (TimeStamp is not sent).
struct TDecoderSetup {
  std::string AppName;  // the decoder's application name (application list)
  std::string Text1;
  std::string Text2 = "*.RAW";
  int32_t Long3 = 0, Long4 = 3600;
  std::string QualityLogFolder = "LOG\\";
  std::string QualityLogPattern = "QLyymmdd.Log";
  uint8_t QualityLogEnabled = 0;  // GOES quality and battery records are stored
  uint8_t Byte8 = 0;
  TimeValue TimeStamp = 0;

  template <class V>
  void VisitFields(V&& v) {
    v("AppName", AppName), v("Text1", Text1), v("Text2", Text2), v("Long3", Long3);
    v("Long4", Long4), v("QualityLogFolder", QualityLogFolder);
    v("QualityLogPattern", QualityLogPattern), v("QualityLogEnabled", QualityLogEnabled);
    v("Byte8", Byte8);
  }
};

// The multiplexer application's settings, 22 elements.
struct TMuxSetup {
  std::string Name;     // the name asked for
  std::string AppName;  // used in the application list
  std::string Text2;
  uint8_t Byte3 = 0;
  uint16_t Word4 = 9600;
  std::string Text5 = "RAW\\";
  std::string Text6 = "yyyymmdd.RAW";
  std::string Text7;
  int32_t Long8 = 0, Long9 = 60;
  uint8_t Byte10 = 0;
  float Float11 = 0;
  int32_t Long12 = 0;
  uint8_t Byte13 = 0;
  std::string Text14;
  std::string Text15 = "5010";
  uint8_t Byte16 = 0, Byte17 = 0, Byte18 = 0, Byte19 = 0, Byte20 = 0;
  TimeValue TimeStamp = 0;

  template <class V>
  void VisitFields(V&& v) {
    v("Name", Name), v("AppName", AppName), v("Text2", Text2), v("Byte3", Byte3);
    v("Word4", Word4), v("Text5", Text5), v("Text6", Text6), v("Text7", Text7);
    v("Long8", Long8), v("Long9", Long9), v("Byte10", Byte10), v("Float11", Float11);
    v("Long12", Long12), v("Byte13", Byte13), v("Text14", Text14), v("Text15", Text15);
    v("Byte16", Byte16), v("Byte17", Byte17), v("Byte18", Byte18), v("Byte19", Byte19);
    v("Byte20", Byte20), v("TimeStamp", TimeStamp);
  }
};

// The ZLink application's settings, 7 elements.
struct TZLinkSetup {
  std::string Text0;
  std::string AppName;  // used in the application list
  std::string Text2 = "RAW\\";
  std::string Text3 = "yyyymmdd.XRW";
  uint8_t Byte4 = 0;
  std::string Text5;
  TimeValue TimeStamp = 0;

  template <class V>
  void VisitFields(V&& v) {
    v("Text0", Text0), v("AppName", AppName), v("Text2", Text2), v("Text3", Text3);
    v("Byte4", Byte4), v("Text5", Text5), v("TimeStamp", TimeStamp);
  }
};

// Fills `record` from `array` element by element. On any element that is
// missing or does not convert, `record` is set to its defaults and the result
// is false; elements past the record's last field are ignored.
bool RecordFromArray(const TSetupArray& array, TGeneralSetup& record);
bool RecordFromArray(const TSetupArray& array, TVUZUvororSetup& record);
bool RecordFromArray(const TSetupArray& array, TDataServerSetup& record);
bool RecordFromArray(const TSetupArray& array, TDecoderSetup& record);
bool RecordFromArray(const TSetupArray& array, TMuxSetup& record);
bool RecordFromArray(const TSetupArray& array, TZLinkSetup& record);

// The record as the setup application sends it (the inverse of RecordFromArray;
// TVUZUvororSetup gets its TimeStamp as a 20th element).
TSetupArray RecordToArray(TGeneralSetup record);
TSetupArray RecordToArray(TVUZUvororSetup record);
TSetupArray RecordToArray(TDataServerSetup record);
TSetupArray RecordToArray(TDecoderSetup record);
TSetupArray RecordToArray(TMuxSetup record);
TSetupArray RecordToArray(TZLinkSetup record);

}  // namespace qv

#endif  // QV_SETUP_SETUP_RECORDS_H_
