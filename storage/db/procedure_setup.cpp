#include "storage/db/procedure_setup.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <type_traits>
#include <vector>

#include "text/text_helpers.h"

namespace qv {
namespace {

constexpr size_t kSiteParams = 63;
constexpr size_t kPollGroupParams = 18;

// Parameter names outlive every table built from them.
const char* Keep(std::string name) {
  static std::mutex guard;
  static std::deque<std::string> names;
  std::lock_guard<std::mutex> lock(guard);
  return names.emplace_back(std::move(name)).c_str();
}

// The function parameter of a column: "IN_" + its name (RAWLIST is IN_RAW).
std::string ParamName(const char* column) {
  const std::string name = PlainColumnName(column);
  return "IN_" + (name == "RAWLIST" ? std::string("RAW") : name);
}

// Where a function parameter converts its field unlike the table column.
template <class R>
TColumnKind ParamKind(const TSetupColumn<R>& column) {
  const std::string_view name = column.Column;
  if (name == "ROUNDOFF_TIME" || name == "DATA_STORE_INTERVAL") return TColumnKind::kTimeOfDay;
  if (name == "NO_CHANGE_INTERVAL" || name == "POLL_TYPE" || name == "TIME_SYNC") {
    return std::is_same_v<R, TStationSetup> ? column.Kind : TColumnKind::kIntegerAsFloat;
  }
  return column.Kind;
}

// The first `count` columns of a table as function parameters, in the
// functions' declared order (which is the tables' statement order).
template <class R>
std::vector<TSetupColumn<R>> ParamColumns(std::span<const TSetupColumn<R>> columns, size_t count) {
  std::vector<TSetupColumn<R>> params;
  for (size_t i = 0; i < count && i < columns.size(); ++i) {
    TSetupColumn<R> param = columns[i];
    param.Param = Keep(ParamName(param.Column));
    param.Kind = ParamKind(param);
    params.push_back(param);
  }
  return params;
}

// Binds under the plain names, then moves each value to prefix + name.
template <class R>
bool BindPrefixed(const R& record, std::span<const TSetupColumn<R>> columns,
                  std::string_view prefix, TDbParams& params, std::string& why) {
  TDbParams plain;
  if (!BindRecord(record, columns, plain, why)) return false;
  for (const TDbParams::Entry& entry : plain.entries()) {
    params.Set(std::string(prefix) + entry.Name, entry.Value);
  }
  return true;
}

template <class R, class Drop>
std::vector<TSetupColumn<R>> Without(std::span<const TSetupColumn<R>> columns, size_t count,
                                     Drop drop) {
  std::vector<TSetupColumn<R>> kept;
  for (size_t i = 0; i < count && i < columns.size(); ++i) {
    if (!drop(std::string_view(columns[i].Column))) kept.push_back(columns[i]);
  }
  return kept;
}

}  // namespace

bool BindSiteParams(const TStationSetup& setup, std::string_view prefix, TDbParams& params,
                    std::string& why) {
  static const auto columns = ParamColumns(StationColumns(), kSiteParams);
  if (!BindPrefixed<TStationSetup>(setup, columns, prefix, params, why)) return false;
  // The unit is a key of the station's RTU: upper-cased, null when empty.
  const std::string unit = UpperCase(setup.UNIT_ID);
  params.Set(std::string(prefix) + "IN_UNIT_ID",
             unit.empty() ? TDbValue::Null(TDbType::kText) : TDbValue::Text(unit));
  return true;
}

bool BindSensorParams(const TSensorSetup& setup, size_t count, std::string_view prefix,
                      TDbParams& params, std::string& why) {
  static const auto columns = ParamColumns(SensorColumns(), kHdbSensorParams);
  const std::span<const TSetupColumn<TSensorSetup>> all(columns);
  return BindPrefixed(setup, all.first(std::min(count, all.size())), prefix, params, why);
}

bool BindPollGroupParams(const TPollGroupSetup& setup, std::string_view prefix, TDbParams& params,
                         std::string& why) {
  static const auto columns = ParamColumns(PollGroupColumns(), kPollGroupParams);
  return BindPrefixed<TPollGroupSetup>(setup, columns, prefix, params, why);
}

std::span<const TSetupColumn<TStationSetup>> TemplateStationColumns() {
  static const auto columns = Without(StationColumns(), kSiteParams, [](std::string_view name) {
    return name == "STATION_ID" || name == "TEMPLATE_NAME";
  });
  return columns;
}

std::span<const TSetupColumn<TSensorSetup>> TemplateSensorColumns() {
  // Up to DATA_EXCH_NUM: the parameters before the two MIKE11 labels.
  static const auto columns =
      Without(SensorColumns(), kInSqlSensorParams - 2, [](std::string_view name) {
        return name == "STE_STATION_ID" || name == "SENSORNAME" || name == "TEMPLATE_NAME";
      });
  return columns;
}

const std::string& ProcedureFollowersSql() {
  static const std::string sql = UpdateStatement(
      "QV_SITES", TemplateStationColumns(), [](const auto&) { return true; },
      " WHERE TEMPLATE_NAME = :STATION_ID");
  return sql;
}

const std::string& ProcedureFollowerSensorsSql() {
  static const std::string sql = UpdateStatement(
      "QV_SITESENSORS", TemplateSensorColumns(), [](const auto&) { return true; },
      "  WHERE  TEMPLATE_NAME  =  :TEMPNAME ");
  return sql;
}

}  // namespace qv
