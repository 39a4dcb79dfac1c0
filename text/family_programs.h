// The programs of the family whose events the system receives, the
// identities by which it knows them, and the system's own identity. Every
// layer takes these IDs and names from here.
#ifndef QV_TEXT_FAMILY_PROGRAMS_H_
#define QV_TEXT_FAMILY_PROGRAMS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "text/record_kinds.h"

namespace qv {

// The system's own interface ID: the first argument of the events it raises
// itself (readings that come back with it are ignored) and the AppID of its
// broadcasts.
inline constexpr std::string_view kOwnSourceId = "{661CE1D3-AE03-4908-953E-882972DADD6D}";

// The system's own well-known name on the bus.
inline constexpr std::string_view kOwnBusName = "net.quvanet.QVRuraDodud";

// The setup application and the six acquisition applications.
enum class TFamilyApp : uint8_t { kSetup, kDecode, kMDecode, kRtu, kMBRtu, kCalc, kAlarm };

// The acquisition application a record came from.
enum TRecordSource : uint8_t {
  rsRtu = 0,     // the RTU polling application
  rsMBRtu = 1,   // the Modbus RTU polling application
  rsDecode = 2,  // the satellite message decoders
  rsCalc = 3,    // the calculation application
  rsAlarm = 4,   // the alarm application
};

// The data type tags each acquisition application is subscribed to, in
// call order.
inline constexpr std::string_view kDecoderTags[] = {"$GOESTIMED", "$GOESRANDOM", "$LASTUPDATE",
                                                    "$QUALITY", "$BATTERY"};
inline constexpr std::string_view kRtuTags[] = {"$REALTIME", "$TIMETAG", "$LASTUPDATE",
                                                "$LASTPOLL", "$QUALITY", "$BATTERY"};
inline constexpr std::string_view kMBRtuTags[] = {"$REALTIME",  "$TIMETAG", "$LASTUPDATE",
                                                  "$LASTPOLLE", "$QUALITY", "$BATTERY"};
inline constexpr std::string_view kCalculatedTags[] = {"$REALTIME", "$TIMETAG"};

// The kinds of record the readings of each acquisition application's tags
// make.
inline constexpr TRecordKind kDataQualityBatteryKinds[] = {rkData, rkQuality, rkBattery};
inline constexpr TRecordKind kDataKinds[] = {rkData};
inline constexpr TRecordKind kAlarmKinds[] = {rkAlarm};

// The general setup's fields that must all be set for an application to be
// in use.
inline constexpr std::string_view kDecoderInUse[] = {"DecoderInUse"};
inline constexpr std::string_view kMDecoderInUse[] = {"DecoderInUse", "MDecoderInUse"};
inline constexpr std::string_view kRtuInUse[] = {"RtuInUse"};
inline constexpr std::string_view kMBRtuInUse[] = {"MBRtuInUse"};

// One program of the family: its fixed identities, what the system says of
// it, how the system subscribes to it and when it is in use.
struct TFamilyAppIdentity {
  TFamilyApp App{};
  std::string_view ProgramFile{};       // program file, e.g. "QVDECODE.EXE"
  std::string_view WindowClass{};       // main window class it is known by
  std::string_view ClassId{};           // class ID of its automation object
  std::string_view InterfaceId{};       // its interface ID; also its source ID
  std::string_view EventInterfaceId{};  // the interface of its events
  std::string_view BusName{};           // its well-known name on the bus
  // Its readings: the source of their records and its name in the intake's
  // messages ("QV DECODE"). Empty: it has no source ID of its own (the
  // EUMETSAT decoder sends the decoder's) or sends no readings.
  std::string_view StatusName{};
  TRecordSource Source = rsRtu;
  std::string_view ShutdownWords{};  // the status line of its shutdown notice
  // The status lines of connecting to it: done, not running, failed.
  std::string_view Connected{};
  std::string_view NotRunning{};
  std::string_view Unable{};
  // The tags it is subscribed to, in call order; none for the setup
  // application, which is no sibling.
  std::span<const std::string_view> Tags{};
  // The kind of record its data readings make (the tags kRecordTags gives
  // rkData): the alarm application's values are alarm values.
  TRecordKind DataKind = rkData;
  // The kinds of record the readings of its tags make (a data triple whose
  // sensor carries the alarm mark ":2" makes an alarm record whoever sends
  // it); none for the setup application, whose data events carry the source
  // ID of the program that sent the reading.
  std::span<const TRecordKind> Kinds{};
  // The order in which the siblings are connected, and in which their
  // sinks are disconnected (the setup sink goes last, after every rank).
  int ConnectRank = 0;
  int DisconnectRank = 0;
  // In use when the general setup's fields are all set, or when the
  // application list names InUseListWord; with neither, always.
  std::span<const std::string_view> InUseFields{};
  std::string_view InUseListWord{};
};

inline constexpr TFamilyAppIdentity kFamilyApps[] = {
    {.App = TFamilyApp::kSetup,
     .ProgramFile = "QVSETUP.EXE",
     .WindowClass = "TQVSetupForm",
     .ClassId = "{D2D4F389-2B66-4B0C-91BC-4B759D5CEBFD}",
     .InterfaceId = "{2849C8ED-3A55-4F9D-AFDE-BBFD64221914}",
     .EventInterfaceId = "{149E4365-B895-4183-974E-C4F3E612A67E}",
     .BusName = "net.quvanet.QVSetup",
     .ShutdownWords = "Shutdown command received"},
    {.App = TFamilyApp::kDecode,
     .ProgramFile = "QVDECODE.EXE",
     .WindowClass = "TQVDecoderForm",
     .ClassId = "{5E8C9143-856F-40A1-BA62-9C18CE2F3D75}",
     .InterfaceId = "{5CADF17C-25A5-49F9-A72B-1BE35D6D85BD}",
     .EventInterfaceId = "{EB12BE0B-E126-4B1B-A110-946C76016B86}",
     .BusName = "net.quvanet.QVDecode",
     .StatusName = "QV DECODE",
     .Source = rsDecode,
     .ShutdownWords = "QV Decode shutdown command received",
     .Connected = "Connected to QV Decode COM interface",
     .NotRunning = "Error 652: QV Decode not running.",
     .Unable = "Error 1000: Unable to connect to QV Decode Interface",
     .Tags = kDecoderTags,
     .Kinds = kDataQualityBatteryKinds,
     .ConnectRank = 1,
     .DisconnectRank = 4,
     .InUseFields = kDecoderInUse},
    // The EUMETSAT decoder reports its shutdown with the decoder's words.
    {.App = TFamilyApp::kMDecode,
     .ProgramFile = "QVMDECODE.EXE",
     .WindowClass = "TQVMDecoderForm",
     .ClassId = "{BFBCE8CA-8028-4563-A7B1-6D604BF7C0EF}",
     .InterfaceId = "{5CADF17C-25A5-49F9-A72B-1BE35D6D85BD}",
     .EventInterfaceId = "{EB12BE0B-E126-4B1B-A110-946C76016B86}",
     .BusName = "net.quvanet.QVMDecode",
     .Source = rsDecode,
     .ShutdownWords = "QV Decode shutdown command received",
     .Connected = "Connected to QV EUMETSAT Decode COM interface",
     .NotRunning = "Error 657: QV EUMETSAT Decode not running.",
     .Unable = "Error 1005: Unable to connect to QV EUMETSAT Decode Interface",
     .Tags = kDecoderTags,
     .Kinds = kDataQualityBatteryKinds,
     .ConnectRank = 0,
     .DisconnectRank = 5,
     .InUseFields = kMDecoderInUse},
    {.App = TFamilyApp::kRtu,
     .ProgramFile = "QVRTU.EXE",
     .WindowClass = "TQVVuzUvoroForm",
     .ClassId = "{FF6ED917-4640-4637-B566-475DE764EA62}",
     .InterfaceId = "{F5BC64A5-97AA-4C66-A648-755E2CD8D9CE}",
     .EventInterfaceId = "{2AB63A25-0FAB-4D5F-9F15-2292A4EA263C}",
     .BusName = "net.quvanet.QVRtu",
     .StatusName = "QV RTU",
     .Source = rsRtu,
     .ShutdownWords = "QV Rtu shutdown command received",
     .Connected = "Connected to QV Rtu COM interface",
     .NotRunning = "Error 651: QV Rtu not running.",
     .Unable = "Error 1001: Unable to connect to QV Rtu Interface",
     .Tags = kRtuTags,
     .Kinds = kDataQualityBatteryKinds,
     .ConnectRank = 2,
     .DisconnectRank = 2,
     .InUseFields = kRtuInUse},
    {.App = TFamilyApp::kMBRtu,
     .ProgramFile = "QVMBRtu.EXE",
     .WindowClass = "TFrm_RTUMain",
     .ClassId = "{FF6ED917-4640-4637-B566-475DE764EA62}",
     .InterfaceId = "{593A9F6D-AE58-4180-B2ED-21257EEB7C8C}",
     .EventInterfaceId = "{3C30F12E-A3A0-418F-881A-0722EB7C169A}",
     .BusName = "net.quvanet.QVMBRtu",
     .StatusName = "QV MBRTU",
     .Source = rsMBRtu,
     .ShutdownWords = "QV MBRtu shutdown command received",
     .Connected = "Connected to QV MBRtu COM interface",
     .NotRunning = "Error 659: QV MBRtu not running.",
     .Unable = "Error 1006: Unable to connect to QV MBRtu Interface",
     .Tags = kMBRtuTags,
     .Kinds = kDataQualityBatteryKinds,
     .ConnectRank = 3,
     .DisconnectRank = 3,
     .InUseFields = kMBRtuInUse},
    {.App = TFamilyApp::kCalc,
     .ProgramFile = "QVCalc.EXE",
     .WindowClass = "TfrmCalcMain",
     .ClassId = "{6F786DAC-A6A5-46A7-B249-5268EF03A092}",
     .InterfaceId = "{34104257-0135-4A71-9700-FD77A3D70C37}",
     .EventInterfaceId = "{D9B8DD22-F852-4EE2-B3D9-E4F805F00902}",
     .BusName = "net.quvanet.QVCalc",
     .StatusName = "QV CALC",
     .Source = rsCalc,
     .ShutdownWords = "QV Calc shutdown command received",
     .Connected = "Connected to QV Calc COM interface",
     .NotRunning = "Error 654: QV Calc not running.",
     .Unable = "Error 1104: Unable to connect to QV Calc Interface",
     .Tags = kCalculatedTags,
     .Kinds = kDataKinds,
     .ConnectRank = 4,
     .DisconnectRank = 0,
     .InUseListWord = "QVCALC"},
    {.App = TFamilyApp::kAlarm,
     .ProgramFile = "QVAlarm.EXE",
     .WindowClass = "TfrmQVAlarm",
     .ClassId = "{90F60AB0-D943-4B72-918C-142D57A85B50}",
     .InterfaceId = "{E163F816-7BFE-4E59-9E36-2BC6F9FB3429}",
     .EventInterfaceId = "{530AC2DA-78F2-4D78-8F0E-A85E335EDBEE}",
     .BusName = "net.quvanet.QVAlarm",
     .StatusName = "QV ALARM",
     .Source = rsAlarm,
     .ShutdownWords = "QV Alarm shutdown command received",
     .Connected = "Connected to QV Alarm COM interface",
     .NotRunning = "Error 653: QV Alarm not running.",
     .Unable = "Error 640: Unable to connect to QV Alarm Interface",
     .Tags = kCalculatedTags,
     .DataKind = rkAlarm,
     .Kinds = kAlarmKinds,
     .ConnectRank = 5,
     .DisconnectRank = 1,
     .InUseListWord = "QVALARM"},
};

inline constexpr size_t kFamilyAppCount = std::size(kFamilyApps);

// The rows stand in the order of TFamilyApp, so that an app indexes its row.
inline constexpr bool kFamilyAppsInOrder = [] {
  for (size_t i = 0; i < kFamilyAppCount; ++i) {
    if (static_cast<size_t>(kFamilyApps[i].App) != i) return false;
  }
  return true;
}();
static_assert(kFamilyAppsInOrder, "kFamilyApps must follow the order of TFamilyApp");

// The kind of record a reading with the upper-cased tag `tag` makes when
// `app` sends it; false when the tag makes no records.
constexpr bool KindOfReading(const TFamilyAppIdentity& app, std::string_view tag,
                             TRecordKind& kind) {
  for (const TRecordTag& entry : kRecordTags) {
    if (entry.Tag != tag) continue;
    kind = entry.Kind == rkData ? app.DataKind : entry.Kind;
    return true;
  }
  return false;
}

// The acquisition application whose row stands for the records of `source`
// (the GOES decoder for both decoders); null for a value outside the table.
constexpr const TFamilyAppIdentity* SenderOf(TRecordSource source) {
  for (const TFamilyAppIdentity& app : kFamilyApps) {
    if (!app.Tags.empty() && app.Source == source) return &app;
  }
  return nullptr;
}

// Each row's kinds are those its tags make, and the rows that share a source
// agree on the kind of their data values.
inline constexpr bool kFamilyKindsFollowTags = [] {
  for (const TFamilyAppIdentity& app : kFamilyApps) {
    unsigned made = 0, said = 0;
    for (std::string_view tag : app.Tags) {
      TRecordKind kind = rkData;
      if (KindOfReading(app, tag, kind)) made |= 1u << kind;
    }
    for (TRecordKind kind : app.Kinds) said |= 1u << kind;
    if (made != said) return false;
    const TFamilyAppIdentity* sender = SenderOf(app.Source);
    if (!app.Tags.empty() && sender->DataKind != app.DataKind) return false;
  }
  return true;
}();
static_assert(kFamilyKindsFollowTags, "a row's Kinds must be what its Tags make");

// The acquisition applications (the setup application's siblings) in the
// order of `rank`: ConnectRank or DisconnectRank.
template <int TFamilyAppIdentity::*Rank>
constexpr std::array<TFamilyApp, kFamilyAppCount - 1> SiblingsBy() {
  std::array<TFamilyApp, kFamilyAppCount - 1> order{};
  for (const TFamilyAppIdentity& app : kFamilyApps) {
    if (app.App != TFamilyApp::kSetup) order.at(static_cast<size_t>(app.*Rank)) = app.App;
  }
  return order;
}

// The identities of `app`.
constexpr const TFamilyAppIdentity& FamilyAppIdentity(TFamilyApp app) {
  return kFamilyApps[static_cast<size_t>(app)];
}

// The name a program is started by: its program file in lower case without
// ".EXE" ("qvdecode").
inline std::string FamilyProgramName(TFamilyApp app) {
  std::string_view file = FamilyAppIdentity(app).ProgramFile;
  std::string name;
  for (char c : file.substr(0, file.rfind('.'))) {
    name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return name;
}

// The word that names a program on command lines: its program name without
// the leading "qv" ("decode").
inline std::string FamilyProgramWord(TFamilyApp app) { return FamilyProgramName(app).substr(2); }

}  // namespace qv

#endif  // QV_TEXT_FAMILY_PROGRAMS_H_
