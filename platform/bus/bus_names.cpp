#include "platform/bus/bus_names.h"

#include <array>

namespace qv {
namespace {

struct AppName {
  TFamilyApp app;
  const char* bus_name;
  const char* word;
};

constexpr std::array<AppName, kFamilyAppCount> kNames = {{
    {TFamilyApp::kSetup, "net.quvanet.QVSetup", "setup"},
    {TFamilyApp::kDecode, "net.quvanet.QVDecode", "decode"},
    {TFamilyApp::kMDecode, "net.quvanet.QVMDecode", "mdecode"},
    {TFamilyApp::kRtu, "net.quvanet.QVRtu", "rtu"},
    {TFamilyApp::kMBRtu, "net.quvanet.QVMBRtu", "mbrtu"},
    {TFamilyApp::kCalc, "net.quvanet.QVCalc", "calc"},
    {TFamilyApp::kAlarm, "net.quvanet.QVAlarm", "alarm"},
}};

}  // namespace

QString FamilyBusName(TFamilyApp app) {
  return QString::fromLatin1(kNames[static_cast<size_t>(app)].bus_name);
}

QString BusObjectPath(const QString& bus_name) {
  QString path = bus_name;
  path.replace(QLatin1Char('.'), QLatin1Char('/'));
  return QLatin1Char('/') + path;
}

bool AcquisitionAppByWord(const QString& word, TFamilyApp& app) {
  for (const AppName& name : kNames) {
    if (name.app != TFamilyApp::kSetup &&
        word.compare(QLatin1String(name.word), Qt::CaseInsensitive) == 0) {
      app = name.app;
      return true;
    }
  }
  return false;
}

}  // namespace qv
