// The parameters of the setup functions of the stored-procedure stores
// (QV_INSERT_OR_UPDATE_SITE, QV_INSERT_OR_UPDATE_SENSOR and
// QV_INSERT_OR_UPDATE_POLLGROUPS), bound from the setup records by the
// column conventions of the setup tables, and the columns that the template
// updates of those stores set.
#ifndef QV_STORAGE_DB_PROCEDURE_SETUP_H_
#define QV_STORAGE_DB_PROCEDURE_SETUP_H_

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "storage/db/setup_columns.h"

namespace qv {

// QV_INSERT_OR_UPDATE_SENSOR of the HDB database takes 72 parameters, the
// InSQL one the first 63 (through IN_MIKE11_LABEL_2).
inline constexpr size_t kHdbSensorParams = 72;
inline constexpr size_t kInSqlSensorParams = 63;

// The 63 station parameters ("IN_STATION_ID" ... "IN_PICTURE_FILE_NAME",
// each written after `prefix`, "" or "@") of `setup` into `params`; false
// with `why` naming the field that cannot be converted.
bool BindSiteParams(const TStationSetup& setup, std::string_view prefix, TDbParams& params,
                    std::string& why);
// The first `count` sensor parameters ("IN_STE_STATION_ID" ...; IN_RAW
// takes RAWLIST) of `setup`; the rounding and store intervals as times of
// day.
bool BindSensorParams(const TSensorSetup& setup, size_t count, std::string_view prefix,
                      TDbParams& params, std::string& why);
// The 18 poll group parameters ("IN_GROUP_NUM" ... "IN_RESET_RTABLE").
bool BindPollGroupParams(const TPollGroupSetup& setup, std::string_view prefix, TDbParams& params,
                         std::string& why);

// The 61 station columns a template station's values are copied into
// (those of QV_INSERT_OR_UPDATE_SITE but the station and template names),
// with the statement parameters and conversions of the station table.
std::span<const TSetupColumn<TStationSetup>> TemplateStationColumns();
// The sensor columns a template sensor's values are copied into: those of
// QV_INSERT_OR_UPDATE_SENSOR from ENABLED to DATA_EXCH_NUM but the station,
// sensor and template names.
std::span<const TSetupColumn<TSensorSetup>> TemplateSensorColumns();

// The updates of a template's followers over those columns: the stations
// whose TEMPLATE_NAME is :STATION_ID, the sensors whose TEMPLATE_NAME is
// :TEMPNAME.
const std::string& ProcedureFollowersSql();
const std::string& ProcedureFollowerSensorsSql();

}  // namespace qv

#endif  // QV_STORAGE_DB_PROCEDURE_SETUP_H_
