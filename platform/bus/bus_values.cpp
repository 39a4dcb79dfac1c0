/*
 * Converts core texts and setup records to and from D-Bus values. Each text byte maps to one
 * Latin-1 character. Record elements go one by one through ToBusElement and FromBusElement, which
 * choose the Qt type by the alternative held or by the incoming meta type.
 */
#include "platform/bus/bus_values.h"

#include <QDBusArgument>
#include <QDBusVariant>

namespace qv {
namespace {

QVariant ToBusElement(const TSetupVariant& element) {
  if (const auto* b = std::get_if<bool>(&element)) return QVariant(*b);
  if (const auto* i = std::get_if<int64_t>(&element)) {
    // Integers that fit in 32 bits go as int and larger ones as qlonglong. For example, 7 goes as
    // int, while -5000000000 goes as 64 bits.
    if (*i >= INT32_MIN && *i <= INT32_MAX) return QVariant(static_cast<int>(*i));
    return QVariant(static_cast<qlonglong>(*i));
  }
  if (const auto* d = std::get_if<double>(&element)) return QVariant(*d);
  if (const auto* s = std::get_if<std::string>(&element)) return QVariant(ToBusText(*s));
  // On the way back, FromBusElement unwraps this, meets the string-list type and falls to the
  // default case, giving the empty variant again.
  return QVariant::fromValue(QDBusVariant(QVariant(QStringList())));  // an element without value
}

TSetupVariant FromBusElement(QVariant element) {
  // Unboxing a QDBusVariant first lets the switch see the type it carries rather than the box.
  if (element.metaType() == QMetaType::fromType<QDBusVariant>()) {
    element = qvariant_cast<QDBusVariant>(element).variant();
  }
  switch (element.metaType().id()) {
    case QMetaType::Bool:
      return element.toBool();
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
      return static_cast<int64_t>(element.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
      // Unsigned values above INT64_MAX do not fit int64_t, so they become doubles and lose the
      // bits beyond a double's 53-bit mantissa.
      if (element.toULongLong() > static_cast<qulonglong>(INT64_MAX)) return element.toDouble();
      return static_cast<int64_t>(element.toULongLong());
    case QMetaType::Float:
    case QMetaType::Double:
      return element.toDouble();
    case QMetaType::QString:
      return FromBusText(element.toString());
    default:
      return TSetupVariant{};
  }
}

}  // namespace

QString ToBusText(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromBusText(const QString& text) {
  QByteArray bytes = text.toLatin1();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

std::vector<std::string> FromBusTexts(const QStringList& texts) {
  std::vector<std::string> result;
  result.reserve(static_cast<size_t>(texts.size()));
  for (const QString& text : texts) result.push_back(FromBusText(text));
  return result;
}

QVariantList ToBusRecord(const TSetupRecordAnswer& answer) {
  QVariantList record;
  // The null answer yields the empty array. Since FromBusRecord maps the empty array back to null,
  // an empty array that is present also comes back as null.
  if (!answer) return record;
  record.reserve(static_cast<qsizetype>(answer->size()));
  for (const TSetupVariant& element : *answer) record.append(ToBusElement(element));
  return record;
}

TSetupRecordAnswer FromBusRecord(const QVariantList& record) {
  if (record.isEmpty()) return std::nullopt;
  TSetupArray array;
  array.reserve(static_cast<size_t>(record.size()));
  for (const QVariant& element : record) array.push_back(FromBusElement(element));
  return array;
}

}  // namespace qv
