#include "storage/db/setup_columns.h"

#include <cmath>
#include <type_traits>

#include "storage/db/db_date_time.h"
#include "text/text_helpers.h"
#include "text/trim_text.h"

namespace qv {
namespace {

using K = TColumnKind;
using S = TStationSetup;
using N = TSensorSetup;
using P = TPollGroupSetup;
using D = TSensorDecodeSetup;

constexpr const char* kAlertTypeNames[] = {"NONE", "NORMAL", "WIND RUN", "WIND DIR"};
constexpr char kAlertTypeList[] = "NORMAL,WIND RUN,WIND DIR";

const TSetupColumn<S> kStationColumns[] = {
    {"STATION_ID", "STATION_ID", K::kKeyText, &S::STATION_ID},
    {"ENABLED", "ENABLED", K::kFlag, &S::ENABLED},
    {"UNIT_ID", "UNIT_ID", K::kText, &S::UNIT_ID},
    {"SITE_COMMENT", "SITE_COMMENT", K::kText, &S::SITE_COMMENT},
    {"INSTALLATION_DATE", "INSTALLATION_DATE", K::kDateTime, &S::INSTALLATION_DATE},
    {"AGENCY", "AGENCY", K::kText, &S::AGENCY},
    {"COUNTRY", "COUNTRY", K::kText, &S::COUNTRY},
    {"STATE", "STATE", K::kText, &S::STATE},
    {"CITY", "CITY", K::kText, &S::CITY},
    {"DISTRICT", "DISTRICT", K::kText, &S::DISTRICT},
    {"COUNTY", "COUNTY", K::kText, &S::COUNTY},
    {"BASIN", "BASIN", K::kText, &S::BASIN},
    {"LATITUDE", "LATITUDE", K::kFloat, &S::LATITUDE},
    {"LONGITUDE", "LONGITUDE", K::kFloat, &S::LONGITUDE},
    {"ELEVATION", "ELEVATION", K::kFloat, &S::ELEVATION},
    {"COEFFICIENT1", "COEFFICIENT1", K::kFloat, &S::COEFFICIENT1},
    {"COEFFICIENT2", "COEFFICIENT2", K::kFloat, &S::COEFFICIENT2},
    {"COEFFICIENT3", "COEFFICIENT3", K::kFloat, &S::COEFFICIENT3},
    {"WEIGHTING_FACTOR", "WEIGHTING_FACTOR", K::kFloat, &S::WEIGHTING_FACTOR},
    {"SATELLITE_ID", "SATELLITE_ID", K::kText, &S::SATELLITE_ID},
    {"PRIMARY_CHANNEL", "PRIMARY_CHANNEL", K::kIntegerAsFloat, &S::PRIMARY_CHANNEL},
    {"RANDOM_CHANNEL", "RANDOM_CHANNEL", K::kIntegerAsFloat, &S::RANDOM_CHANNEL},
    {"REPORTING_TIME", "REPORTING_TIME", K::kTimeOfDay, &S::REPORTING_TIME},
    {"REPORTING_INTERVAL", "REPORTING_INTERVAL", K::kHours, &S::REPORTING_INTERVAL},
    {"TZONE_CODE", "TZONE_CODE", K::kText, &S::TZONE_CODE},
    {"GMT_OFFSET", "GMT_OFFSET", K::kIntegerAsFloat, &S::GMT_OFFSET},
    {"SHEF_ID", "SHEF_ID", K::kText, &S::SHEF_ID},
    {"ALTERNATE_CHAR_ID_1", "ALTERNATE_CHAR_ID_1", K::kText, &S::ALTERNATE_CHAR_ID_1},
    {"ALTERNATE_CHAR_ID_2", "ALTERNATE_CHAR_ID_2", K::kText, &S::ALTERNATE_CHAR_ID_2},
    {"GPSTRING1", "GPSTRING1", K::kText, &S::GPSTRING1},
    {"GPSTRING2", "GPSTRING2", K::kText, &S::GPSTRING2},
    {"GPNUMBER1", "GPNUMBER1", K::kFloat, &S::GPNUMBER1},
    {"GPNUMBER2", "GPNUMBER2", K::kFloat, &S::GPNUMBER2},
    {"SETUP_FILE_NAME", "SETUP_FILE_NAME", K::kText, &S::SETUP_FILE_NAME},
    {"SITE_TYPE", "SITE_TYPE", K::kInteger, &S::SITE_TYPE},
    {"STATUS", "STATUS", K::kInteger, &S::STATUS},
    {"IPADDRESS", "IPADDRESS", K::kText, &S::IPADDRESS},
    {"RADIO_PATH_LIST", "RADIO_PATH_LIST", K::kText, &S::RADIO_PATH_LIST},
    {"PHONE_NUMBER_LIST", "PHONE_NUMBER_LIST", K::kText, &S::PHONE_NUMBER_LIST},
    {"MODEM_INIT_STRING", "MODEM_INIT_STRING", K::kText, &S::MODEM_INIT_STRING},
    {"MODEM_HANGUP_STRING", "MODEM_HANGUP_STRING", K::kText, &S::MODEM_HANGUP_STRING},
    {"USER_NAME", "USER_NAME", K::kText, &S::USER_NAME},
    {"PASSWORD", "PASSWORD", K::kText, &S::PASSWORD},
    {"COMPORT_LIST", "COMPORT_LIST", K::kText, &S::COMPORT_LIST},
    {"ACKDELAY_LIST", "ACKDELAY_LIST", K::kText, &S::ACKDELAY_LIST},
    {"RESPONSE_TIMEOUT_LIST", "RESPONSE_TIMEOUT_LIST", K::kText, &S::RESPONSE_TIMEOUT_LIST},
    {"POLL_TYPE", "POLL_TYPE", K::kInteger, &S::POLL_TYPE},
    {"LAST_POLL", "LAST_POLL", K::kDateTime, &S::LAST_POLL},
    {"LOGIN_REQD", "LOGIN_REQD", K::kFlag, &S::LOGIN_REQD},
    {"QUICK_PROTOCOL", "QUICK_PROTOCOL", K::kFlag, &S::QUICK_PROTOCOL},
    {"AUTO_PROTOCOL", "AUTO_PROTOCOL", K::kFlag, &S::AUTO_PROTOCOL},
    {"CONCENTRATOR", "CONCENTRATOR", K::kFlag, &S::CONCENTRATOR},
    {"HOURS_AHEAD", "HOURS_AHEAD", K::kFloat, &S::HOURS_AHEAD},
    {"RDI_BASE_TIME", "RDI_BASE_TIME", K::kTimeOfDay, &S::RDI_BASE_TIME},
    {"RDI_INTERVAL", "RDI_INTERVAL", K::kTimeOfDay, &S::RDI_INTERVAL},
    {"RDI_STAYON", "RDI_STAYON", K::kTimeOfDay, &S::RDI_STAYON},
    {"TEMPLATE_NAME", "TEMPLATE_NAME", K::kStationTemplate, &S::TEMPLATE_NAME},
    {"SITE_LONG_NAME", "SITE_LONG_NAME", K::kText, &S::SITE_LONG_NAME},
    {"SITE_CODE", "SITE_CODE", K::kInteger, &S::SITE_CODE},
    {"USGS_ID", "USGS_ID", K::kText, &S::USGS_ID},
    {"RESERVOIR", "RESERVOIR", K::kText, &S::RESERVOIR},
    {"RIVER_MILE", "RIVER_MILE", K::kFloat, &S::RIVER_MILE},
    {"PICTURE_FILE_NAME", "PICTURE_FILE_NAME", K::kText, &S::PICTURE_FILE_NAME},
    {"MBDEVICE_ID", "MBDEVICE_ID", K::kText, &S::MBDEVICE_ID},
    {"MBCONSEC_REGISTER", "MBCONSEC_REGISTER", K::kFlag, &S::MBCONSEC_REGISTER},
    {"MBBASE_REGISTER", "MBBASE_REGISTER", K::kInteger, &S::MBBASE_REGISTER},
    {"MBREGISTER_TYPE", "MBREGISTER_TYPE", K::kInteger, &S::MBREGISTER_TYPE},
    {"MBREGISTER_COUNT", "MBREGISTER_COUNT", K::kInteger, &S::MBREGISTER_COUNT},
    {"MSGPARITY", "MSGPARITY", K::kInteger, &S::MSGPARITY},
    {"IMEI_ID", "IMEI_ID", K::kText, &S::IMEI_ID},
    {"SMS_ID", "SMS_ID", K::kText, &S::SMS_ID},
    {"LOG_FILE_NAME", "LOG_FILE_NAME", K::kText, &S::LOG_FILE_NAME},
    {"LAST_UPDATE", "LAST_UPDATE", K::kDateTime, &S::LAST_UPDATE, false},
};

const TSetupColumn<N> kSensorColumns[] = {
    {"STE_STATION_ID", "STATIONID", K::kKeyText, &N::STE_STATION_ID},
    {"SENSORNAME", "SENSORNAME", K::kKeyText, &N::SENSORNAME},
    {"ENABLED", "ENABLED", K::kFlag, &N::ENABLED},
    {"DATA_TABLE", "DATA_TABLE", K::kPlainText, &N::DATA_TABLE},
    {"DESCRIPTION", "DESCRIPTION", K::kText, &N::DESCRIPTION},
    {"MANUFACTURER", "MANUFACTURER", K::kText, &N::MANUFACTURER},
    {"MODEL_NUMBER", "MODEL_NUMBER", K::kText, &N::MODEL_NUMBER},
    {"SHEF_PE_CODE", "SHEF_PE_CODE", K::kText, &N::SHEF_PE_CODE},
    {"PARAMETER_CODE", "PARAMETER_CODE", K::kText, &N::PARAMETER_CODE},
    {"ALT_PARAMETER_CODE_1", "ALT_PARAMETER_CODE_1", K::kText, &N::ALT_PARAMETER_CODE_1},
    {"ALT_PARAMETER_CODE_2", "ALT_PARAMETER_CODE_2", K::kText, &N::ALT_PARAMETER_CODE_2},
    {"EQUATION", "EQUATION", K::kText, &N::EQUATION},
    {"RATING_TABLE", "RATING_TABLE", K::kText, &N::RATING_TABLE},
    {"OFFSET", "OFFSET", K::kFloat, &N::OFFSET},
    {"SHIFT", "SHIFT", K::kFloat, &N::SHIFT},
    {"HIGH_HIGH_LIMIT", "HIGH_HIGH_LIMIT", K::kFloat, &N::HIGH_HIGH_LIMIT},
    {"HIGH_HIGH_ALARM", "HIGH_HIGH_ALARM", K::kInteger, &N::HIGH_HIGH_ALARM},
    {"HIGH_LIMIT", "HIGH_LIMIT", K::kFloat, &N::HIGH_LIMIT},
    {"HIGH_ALARM", "HIGH_ALARM", K::kInteger, &N::HIGH_ALARM},
    {"LOW_LIMIT", "LOW_LIMIT", K::kFloat, &N::LOW_LIMIT},
    {"LOW_ALARM", "LOW_ALARM", K::kInteger, &N::LOW_ALARM},
    {"LOW_LOW_LIMIT", "LOW_LOW_LIMIT", K::kFloat, &N::LOW_LOW_LIMIT},
    {"LOW_LOW_ALARM", "LOW_LOW_ALARM", K::kInteger, &N::LOW_LOW_ALARM},
    {"ROC_LIMIT", "ROC_LIMIT", K::kFloat, &N::ROC_LIMIT},
    {"ROC_ALARM", "ROC_ALARM", K::kInteger, &N::ROC_ALARM},
    {"ROC_INTERVAL", "ROC_INTERVAL", K::kInteger, &N::ROC_INTERVAL},
    {"DEADBAND", "DEADBAND", K::kFloat, &N::DEADBAND},
    {"NO_CHANGE_INTERVAL", "NO_CHANGE_INTERVAL", K::kInteger, &N::NO_CHANGE_INTERVAL},
    {"NO_CHANGE_ALARM", "NO_CHANGE_ALARM", K::kInteger, &N::NO_CHANGE_ALARM},
    {"TEXT_LIMIT", "TEXT_LIMIT", K::kText, &N::TEXT_LIMIT},
    {"TEXT_ALARM", "TEXT_ALARM", K::kInteger, &N::TEXT_ALARM},
    {"GPNUMBER1", "GPNUMBER1", K::kFloat, &N::GPNUMBER1},
    {"GPNUMBER2", "GPNUMBER2", K::kFloat, &N::GPNUMBER2},
    {"GPSTRING1", "GPSTRING1", K::kText, &N::GPSTRING1},
    {"GPSTRING2", "GPSTRING2", K::kText, &N::GPSTRING2},
    {"COEFFICIENT1", "COEFFICIENT1", K::kFloat, &N::COEFFICIENT1},
    {"COEFFICIENT2", "COEFFICIENT2", K::kFloat, &N::COEFFICIENT2},
    {"COEFFICIENT3", "COEFFICIENT3", K::kFloat, &N::COEFFICIENT3},
    {"COEFFICIENT4", "COEFFICIENT4", K::kFloat, &N::COEFFICIENT4},
    {"COEFFICIENT5", "COEFFICIENT5", K::kFloat, &N::COEFFICIENT5},
    {"ALERT_ID", "ALERT_ID", K::kInteger, &N::ALERT_ID},
    {"TAGNAME", "TAGNAME", K::kText, &N::TAGNAME},
    {"RAWLIST", "RAW", K::kText, &N::RAWLIST},
    {"RIGHT_DIGIT", "RIGHT_DIGITS", K::kInteger, &N::RIGHT_DIGIT},
    {"LEFT_DIGIT", "LEFT_DIGITS", K::kInteger, &N::LEFT_DIGIT},
    {"IS_TEXT", "IS_TEXT", K::kFlag, &N::IS_TEXT},
    {"ROUNDOFF_TIME", "ROUNDOFF_TIME", K::kInteger, &N::ROUNDOFF_TIME},
    {"DATA_STORE_INTERVAL", "DATA_STORE_INTERVAL", K::kInteger, &N::DATA_STORE_INTERVAL},
    {"UNITS", "UNITS", K::kText, &N::UNITS},
    {"TEMPLATE_NAME", "TEMPLATE_NAME", K::kSensorTemplate, &N::TEMPLATE_NAME},
    {"STATUS", "STATUS", K::kInteger, &N::STATUS},
    {"STD_DEV_LIMIT", "STD_DEV_LIMIT", K::kFloat, &N::STD_DEV_LIMIT},
    {"STD_DEV_ALARM", "STD_DEV_ALARM", K::kInteger, &N::STD_DEV_ALARM},
    {"STD_DEV_INTERVAL", "STD_DEV_INTERVAL", K::kInteger, &N::STD_DEV_INTERVAL},
    {"AVG_LIMIT", "AVG_LIMIT", K::kFloat, &N::AVG_LIMIT},
    {"AVG_ALARM", "AVG_ALARM", K::kInteger, &N::AVG_ALARM},
    {"AVG_INTERVAL", "AVG_INTERVAL", K::kInteger, &N::AVG_INTERVAL},
    {"REFERENCE_1", "REFERENCE_1", K::kFloat, &N::REFERENCE_1},
    {"REFERENCE_2", "REFERENCE_2", K::kFloat, &N::REFERENCE_2},
    {"ALERT_TYPE", "ALERT_TYPE", K::kAlertType, &N::ALERT_TYPE},
    {"DATA_EXCH_NUM", "DATA_EXCH_NUM", K::kText, &N::DATA_EXCH_NUM},
    {"MIKE11_LABEL_1", "MIKE11_LABEL_1", K::kText, &N::MIKE11_LABEL_1},
    {"MIKE11_LABEL_2", "MIKE11_LABEL_2", K::kText, &N::MIKE11_LABEL_2},
    {"NO_ALARM_INTERVAL", "NO_ALARM_INTERVAL", K::kInteger, &N::NO_ALARM_INTERVAL},
    {"MBBASE_REGISTER", "MBBASE_REGISTER", K::kInteger, &N::MBBASE_REGISTER},
    {"MBREGISTER_TYPE", "MBREGISTER_TYPE", K::kInteger, &N::MBREGISTER_TYPE},
    {"MBTAG_TYPE", "MBTAG_TYPE", K::kInteger, &N::MBTAG_TYPE},
    {"MBMSW", "MBMSW", K::kInteger, &N::MBMSW},
    {"USE_REJECT_LOW", "USE_REJECT_LOW", K::kFlag, &N::USE_REJECT_LOW},
    {"REJECT_LOW_LIMIT", "REJECT_LOW_LIMIT", K::kFloat, &N::REJECT_LOW_LIMIT},
    {"USE_REJECT_HIGH", "USE_REJECT_HIGH", K::kFlag, &N::USE_REJECT_HIGH},
    {"REJECT_HIGH_LIMIT", "REJECT_HIGH_LIMIT", K::kFloat, &N::REJECT_HIGH_LIMIT},
};

const TSetupColumn<P> kPollGroupColumns[] = {
    {"GROUP_NUM", "GROUP_NUM", K::kKeyText, &P::GROUP_NUM},
    {"ENABLED", "ENABLED", K::kFlag, &P::ENABLED},
    {"STATION_LIST", "STATION_LIST", K::kText, &P::STATION_LIST},
    {"BASE_TIME", "BASE_TIME", K::kInteger, &P::BASE_TIME},
    {"`INTERVAL`", "INTERVAL", K::kInteger, &P::INTERVAL},
    {"POLL_TYPE", "POLL_TYPE", K::kInteger, &P::POLL_TYPE},
    {"CONTROL", "CONTROL", K::kText, &P::CONTROL},
    {"CONTROL_ONLY", "CONTROL_ONLY", K::kFlag, &P::CONTROL_ONLY},
    {"TIME_SYNC", "TIME_SYNC", K::kInteger, &P::TIME_SYNC},
    {"TIME_SYNC_PORT", "TIME_SYNC_PORT", K::kText, &P::TIME_SYNC_PORT},
    {"TIME_LIMIT", "TIME_LIMIT", K::kTimeOfDay, &P::TIME_LIMIT},
    {"OVERRIDE_ORDER", "OVERRIDE_ORDER", K::kFlag, &P::OVERRIDE_ORDER},
    {"DESCRIPTION", "DESCRIPTION", K::kText, &P::DESCRIPTION},
    {"CLIENTS", "CLIENTS", K::kText, &P::CLIENTS},
    {"LOG_FILE", "LOG_FILE", K::kText, &P::LOG_FILE},
    {"LOG_FILE_PATH", "LOG_FILE_PATH", K::kText, &P::LOG_FILE_PATH},
    {"OWNER", "OWNER", K::kText, &P::OWNER},
    {"RESET_RTABLE", "RESET_RTABLE", K::kFlag, &P::RESET_RTABLE},
};

const TSetupColumn<D> kSensorDecodeColumns[] = {
    {"TOPIC", "TOPIC", K::kKeyText, &D::TOPIC},
    {"STATION", "STATION", K::kKeyText, &D::STATION},
    {"SENSOR", "SENSOR", K::kKeyText, &D::SENSOR},
    {"SEQNUM", "SEQNUM", K::kInteger, &D::SEQNUM},
    {"ENABLED", "ENABLE", K::kFlag, &D::ENABLED},
    {"FORMAT", "FORMAT", K::kPlainText, &D::FORMAT},
    {"RELATIVE_TIME", "RELATIVETIME", K::kFlag, &D::RELATIVE_TIME},
    {"RELATIVE_POS", "RELATIVEPOS", K::kFlag, &D::RELATIVE_POS},
    {"ADD_BASE", "ADDBASE", K::kFlag, &D::ADD_BASE},
    {"BYTE_SIZE", "BYTESIZE", K::kInteger, &D::BYTE_SIZE},
    {"BIT_SIZE", "BITSIZE", K::kInteger, &D::BIT_SIZE},
    {"BOUND1", "BOUND1", K::kInteger, &D::BOUND1},
    {"BOUND2", "BOUND2", K::kInteger, &D::BOUND2},
    {"BLOCK_ID", "BLOCKID", K::kPlainText, &D::BLOCK_ID},
    {"BYTE_POS", "BYTEPOS", K::kInteger, &D::BYTE_POS},
    {"BIT_POS", "BITPOS", K::kInteger, &D::BIT_POS},
    {"NEXT", "NEXT", K::kInteger, &D::NEXT},
    {"BIT_NEXT", "BITNEXT", K::kInteger, &D::BIT_NEXT},
    {"AMOUNT", "AMOUNT", K::kInteger, &D::AMOUNT},
    {"DELTA_TIME", "DELTATIME", K::kInteger, &D::DELTA_TIME},
    {"OFFSET_TIME", "OFFSETTIME", K::kInteger, &D::OFFSET_TIME},
    {"ROUNDOFF_TIME", "ROUNDOFFTIME", K::kInteger, &D::ROUNDOFF_TIME},
    {"SKIP_BLANK", "SKIPBLANK", K::kInteger, &D::SKIP_BLANK},
    {"SKIP_COMMA", "SKIPCOMMA", K::kInteger, &D::SKIP_COMMA},
    {"SKIP_LF", "SKIPLF", K::kInteger, &D::SKIP_LF},
    {"SKIP_PLUS", "SKIPPLUS", K::kInteger, &D::SKIP_PLUS},
    {"IGNORE_CASE", "IGNORECASE", K::kFlag, &D::IGNORE_CASE},
    {"TEMPLATE_NAME", "TEMPLATE", K::kDecodeTemplate, &D::TEMPLATE_NAME},
};

// Integer fields of every width through one int64 view.
int64_t IntegerOf(const TFieldPtr& field) {
  return std::visit(
      [](auto* p) -> int64_t {
        using T = std::remove_pointer_t<decltype(p)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return 0;
        } else {
          return static_cast<int64_t>(*p);
        }
      },
      field);
}

double FloatOf(const TFieldPtr& field) {
  if (const float* p = std::get_if<float*>(&field) ? *std::get_if<float*>(&field) : nullptr) {
    return *p;
  }
  return static_cast<double>(IntegerOf(field));
}

// Stores a number into a numeric field of any width (integers truncate to
// the field's width as the record's assignment would).
void SetNumber(const TFieldPtr& field, double value) {
  std::visit(
      [value](auto* p) {
        using T = std::remove_pointer_t<decltype(p)>;
        if constexpr (std::is_same_v<T, std::string>) {
          (void)p;
        } else if constexpr (std::is_same_v<T, float>) {
          *p = static_cast<float>(value);
        } else if constexpr (std::is_same_v<T, bool>) {
          *p = value != 0;
        } else {
          *p = static_cast<T>(static_cast<int64_t>(value));
        }
      },
      field);
}

const std::string& TextOf(const TFieldPtr& field) {
  static const std::string kEmpty;
  auto* const* p = std::get_if<std::string*>(&field);
  return p ? **p : kEmpty;
}

bool FlagOf(const TFieldPtr& field) {
  auto* const* p = std::get_if<bool*>(&field);
  return p ? **p : IntegerOf(field) != 0;
}

void SetText(const TFieldPtr& field, std::string text) {
  if (auto* const* p = std::get_if<std::string*>(&field)) **p = std::move(text);
}

bool BindTimeOfDay(int64_t seconds, TDbValue& value, std::string& why) {
  if (seconds == -1) {
    value = TDbValue::DateTime(0);
    return true;
  }
  if (seconds < 0 || seconds >= kSecondsPerDay) {
    why = std::to_string(seconds) + " s is not a time of day";
    return false;
  }
  value = TDbValue::DateTime(static_cast<double>(seconds) / kSecondsPerDay);
  return true;
}

int32_t ReadTimeOfDay(const TDbValue& value) {
  if (value.IsNull()) return 0;
  const TDateTimeParts parts = DecodeDateTime(value.AsDateTime());
  return ((parts.hour % 24) * 3600 + parts.minute * 60 + parts.second) % kSecondsPerDay;
}

bool BindFloat(double number, TDbValue& value, std::string& why) {
  if (!std::isfinite(number)) {
    why = "not a finite number";
    return false;
  }
  value = TDbValue::Float(number);
  return true;
}

TDbValue NullableText(const std::string& text) {
  return text.empty() ? TDbValue::Null(TDbType::kText) : TDbValue::Text(text);
}

bool BindAlertType(int64_t index, TDbValue& value, std::string& why) {
  if (index < 0 || index > 3) {
    why = "alert type " + std::to_string(index) + " has no name";
    return false;
  }
  value = TDbValue::Text(kAlertTypeNames[index]);
  return true;
}

std::string ReadTemplate(TColumnKind kind, const std::string& column, const std::string& sensor) {
  if (kind == K::kDecodeTemplate) return column;
  if (TrimControls(column).empty()) return "";
  if (kind == K::kStationTemplate) return "STATION:" + column;
  return "SENSOR:" + column + ":" + sensor;
}

}  // namespace

std::span<const TSetupColumn<S>> StationColumns() { return kStationColumns; }
std::span<const TSetupColumn<N>> SensorColumns() { return kSensorColumns; }
std::span<const TSetupColumn<P>> PollGroupColumns() { return kPollGroupColumns; }
std::span<const TSetupColumn<D>> SensorDecodeColumns() { return kSensorDecodeColumns; }

std::string TemplateNamePart(const std::string& field) {
  const size_t first = field.find(':');
  if (first == std::string::npos) return UpperCase(field);
  const size_t second = field.find(':', first + 1);
  if (second == std::string::npos) return UpperCase(field.substr(first + 1));
  return UpperCase(field.substr(first + 1, second - first - 1));
}

std::string PlainColumnName(const char* column) {
  std::string name(column);
  if (name.size() >= 2 && name.front() == '`') name = name.substr(1, name.size() - 2);
  return name;
}

bool BindField(TColumnKind kind, const TFieldPtr& field, TDbValue& value, std::string& why) {
  switch (kind) {
    case K::kText:
      value = NullableText(TextOf(field));
      return true;
    case K::kKeyText:
      value = TDbValue::Text(UpperCase(TextOf(field)));
      return true;
    case K::kPlainText:
      value = TDbValue::Text(TextOf(field));
      return true;
    case K::kFlag:
      value = TDbValue::Text(FlagOf(field) ? "Y" : "N");
      return true;
    case K::kDateTime:
      value = TDbValue::DateTime(TimeValueToDateTime(static_cast<TimeValue>(IntegerOf(field))));
      return true;
    case K::kTimeOfDay:
      return BindTimeOfDay(IntegerOf(field), value, why);
    case K::kInteger:
      value = TDbValue::Integer(IntegerOf(field));
      return true;
    case K::kFloat:
      return BindFloat(FloatOf(field), value, why);
    case K::kIntegerAsFloat:
      value = TDbValue::Float(static_cast<double>(IntegerOf(field)));
      return true;
    case K::kHours:
      value = TDbValue::Float(static_cast<double>(IntegerOf(field)) / 3600.0);
      return true;
    case K::kAlertType:
      return BindAlertType(IntegerOf(field), value, why);
    case K::kStationTemplate:
    case K::kSensorTemplate:
      value = NullableText(TemplateNamePart(TextOf(field)));
      return true;
    case K::kDecodeTemplate:
      value = TDbValue::Text(TemplateNamePart(TextOf(field)));
      return true;
  }
  return true;
}

void ReadField(TColumnKind kind, const TDbValue& value, const std::string& sensor,
               const TFieldPtr& field) {
  switch (kind) {
    case K::kText:
    case K::kKeyText:
    case K::kPlainText:
      SetText(field, value.AsText());
      return;
    case K::kFlag:
      SetNumber(field, !value.IsNull() && value.AsText() == "Y" ? 1 : 0);
      return;
    case K::kDateTime:
      SetNumber(field, value.IsNull() ? 0 : DateTimeToTimeValue(value.AsDateTime()));
      return;
    case K::kTimeOfDay:
      SetNumber(field, ReadTimeOfDay(value));
      return;
    case K::kInteger:
      SetNumber(field, static_cast<double>(value.AsInteger()));
      return;
    case K::kFloat:
      SetNumber(field, value.AsFloat());
      return;
    case K::kIntegerAsFloat:
      SetNumber(field, std::llround(value.AsFloat()));
      return;
    case K::kHours:
      SetNumber(field, std::llround(value.AsFloat() * 3600.0));
      return;
    case K::kAlertType:
      SetNumber(field, FindListItem(value.AsText(), kAlertTypeList));
      return;
    case K::kStationTemplate:
    case K::kSensorTemplate:
    case K::kDecodeTemplate:
      SetText(field, ReadTemplate(kind, value.AsText(), sensor));
      return;
  }
}

TDbParams DecodeStepKeys(const std::string& topic, const std::string& station,
                         const std::string& sensor) {
  TDbParams params;
  params.SetText("TOPIC", UpperCase(topic));
  params.SetText("STATION", UpperCase(station));
  params.SetText("SENSOR", UpperCase(sensor));
  return params;
}

bool IsPlainIdentifier(std::string_view name) {
  if (name.empty() || name.size() > 64 || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name) {
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace qv
