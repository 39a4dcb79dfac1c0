// Conversions between the core's 8-bit texts and setup variants and their
// D-Bus form. A text travels as the Latin-1 reading of its bytes, so every
// byte arrives unchanged.
#ifndef QV_PLATFORM_BUS_BUS_VALUES_H_
#define QV_PLATFORM_BUS_BUS_VALUES_H_

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <string>
#include <string_view>
#include <vector>

#include "setup/setup_variant.h"

namespace qv {

QString ToBusText(std::string_view text);
std::string FromBusText(const QString& text);
std::vector<std::string> FromBusTexts(const QStringList& texts);

// A record answer as an "av" array; the null answer is the empty array.
QVariantList ToBusRecord(const TSetupRecordAnswer& answer);
// An "av" array as a record answer; the empty array is the null answer.
// Integers of any width, doubles, Booleans and strings convert; any other
// element becomes a null element.
TSetupRecordAnswer FromBusRecord(const QVariantList& record);

}  // namespace qv

#endif  // QV_PLATFORM_BUS_BUS_VALUES_H_
