// Names of the family's programs on the bus: each owns a well-known name and
// serves its object at "/" followed by the name with dots as slashes.
#ifndef QV_PLATFORM_BUS_BUS_NAMES_H_
#define QV_PLATFORM_BUS_BUS_NAMES_H_

#include <QString>

#include "text/family_programs.h"

namespace qv {

// The system's own well-known name.
inline constexpr const char* kRuraDodudBusName = kOwnBusName.data();
// The interfaces of the setup application and of the acquisition applications.
inline constexpr const char kSetupInterface[] = "net.quvanet.QVSetup";
inline constexpr const char kAcquisitionInterface[] = "net.quvanet.Acquisition";

// "net.quvanet.QVSetup", "net.quvanet.QVDecode", ...
QString FamilyBusName(TFamilyApp app);
// "/net/quvanet/QVSetup" for "net.quvanet.QVSetup".
QString BusObjectPath(const QString& bus_name);

// The application that `--as` names: decode, mdecode, rtu, mbrtu, calc or
// alarm (any case); false for any other word.
bool AcquisitionAppByWord(const QString& word, TFamilyApp& app);

}  // namespace qv

#endif  // QV_PLATFORM_BUS_BUS_NAMES_H_
