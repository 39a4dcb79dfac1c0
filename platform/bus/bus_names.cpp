/*
 * Derives bus names and object paths from the family's program table, and maps an --as word to an
 * acquisition program.
 */
#include "platform/bus/bus_names.h"

#include <string_view>

namespace qv {

QString FamilyBusName(TFamilyApp app) {
  const std::string_view name = FamilyAppIdentity(app).BusName;
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QString BusObjectPath(const QString& bus_name) {
  QString path = bus_name;
  path.replace(QLatin1Char('.'), QLatin1Char('/'));
  return QLatin1Char('/') + path;
}

bool AcquisitionAppByWord(const QString& word, TFamilyApp& app) {
  for (const TFamilyAppIdentity& identity : kFamilyApps) {
    // The setup program is skipped, so its word is refused like an unknown one. Matching ignores
    // case, and the first match in kFamilyApps wins.
    if (identity.App != TFamilyApp::kSetup &&
        word.compare(QString::fromStdString(FamilyProgramWord(identity.App)),
                     Qt::CaseInsensitive) == 0) {
      app = identity.App;
      return true;
    }
  }
  return false;
}

}  // namespace qv
