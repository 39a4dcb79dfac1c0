// The programs of the family whose events the system receives, the
// identities by which it knows them, and the system's own identity. Every
// layer takes these IDs and names from here.
#ifndef QV_TEXT_FAMILY_PROGRAMS_H_
#define QV_TEXT_FAMILY_PROGRAMS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// The system's own interface ID: the first argument of the events it raises
// itself (readings that come back with it are ignored) and the AppID of its
// broadcasts.
inline constexpr std::string_view kOwnSourceId = "{661CE1D3-AE03-4908-953E-882972DADD6D}";

// The system's own well-known name on the bus.
inline constexpr std::string_view kOwnBusName = "net.quvanet.QVRuraDodud";

// The setup application and the six acquisition applications.
enum class TFamilyApp : uint8_t { kSetup, kDecode, kMDecode, kRtu, kMBRtu, kCalc, kAlarm };
inline constexpr int kFamilyAppCount = 7;

// One program's fixed identities.
struct TFamilyAppIdentity {
  TFamilyApp App;
  std::string_view ProgramFile;       // program file, e.g. "QVDECODE.EXE"
  std::string_view WindowClass;       // main window class it is known by
  std::string_view ClassId;           // class ID of its automation object
  std::string_view InterfaceId;       // its interface ID; also its source ID
  std::string_view EventInterfaceId;  // the interface of its events
  std::string_view BusName;           // its well-known name on the bus
};

inline constexpr std::array<TFamilyAppIdentity, kFamilyAppCount> kFamilyApps = {{
    {TFamilyApp::kSetup, "QVSETUP.EXE", "TQVSetupForm", "{D2D4F389-2B66-4B0C-91BC-4B759D5CEBFD}",
     "{2849C8ED-3A55-4F9D-AFDE-BBFD64221914}", "{149E4365-B895-4183-974E-C4F3E612A67E}",
     "net.quvanet.QVSetup"},
    {TFamilyApp::kDecode, "QVDECODE.EXE", "TQVDecoderForm",
     "{5E8C9143-856F-40A1-BA62-9C18CE2F3D75}", "{5CADF17C-25A5-49F9-A72B-1BE35D6D85BD}",
     "{EB12BE0B-E126-4B1B-A110-946C76016B86}", "net.quvanet.QVDecode"},
    {TFamilyApp::kMDecode, "QVMDECODE.EXE", "TQVMDecoderForm",
     "{BFBCE8CA-8028-4563-A7B1-6D604BF7C0EF}", "{5CADF17C-25A5-49F9-A72B-1BE35D6D85BD}",
     "{EB12BE0B-E126-4B1B-A110-946C76016B86}", "net.quvanet.QVMDecode"},
    {TFamilyApp::kRtu, "QVRTU.EXE", "TQVVuzUvoroForm", "{FF6ED917-4640-4637-B566-475DE764EA62}",
     "{F5BC64A5-97AA-4C66-A648-755E2CD8D9CE}", "{2AB63A25-0FAB-4D5F-9F15-2292A4EA263C}",
     "net.quvanet.QVRtu"},
    {TFamilyApp::kMBRtu, "QVMBRtu.EXE", "TFrm_RTUMain", "{FF6ED917-4640-4637-B566-475DE764EA62}",
     "{593A9F6D-AE58-4180-B2ED-21257EEB7C8C}", "{3C30F12E-A3A0-418F-881A-0722EB7C169A}",
     "net.quvanet.QVMBRtu"},
    {TFamilyApp::kCalc, "QVCalc.EXE", "TfrmCalcMain", "{6F786DAC-A6A5-46A7-B249-5268EF03A092}",
     "{34104257-0135-4A71-9700-FD77A3D70C37}", "{D9B8DD22-F852-4EE2-B3D9-E4F805F00902}",
     "net.quvanet.QVCalc"},
    {TFamilyApp::kAlarm, "QVAlarm.EXE", "TfrmQVAlarm", "{90F60AB0-D943-4B72-918C-142D57A85B50}",
     "{E163F816-7BFE-4E59-9E36-2BC6F9FB3429}", "{530AC2DA-78F2-4D78-8F0E-A85E335EDBEE}",
     "net.quvanet.QVAlarm"},
}};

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
