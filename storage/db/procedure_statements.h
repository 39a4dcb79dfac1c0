// The database functions that the stored-procedure stores (HDB and InSQL)
// call, by name, with the parameters they bind. Both schemas of those
// stores define every function listed here with these parameters.
#ifndef QV_STORAGE_DB_PROCEDURE_STATEMENTS_H_
#define QV_STORAGE_DB_PROCEDURE_STATEMENTS_H_

#include <span>
#include <string_view>

namespace qv::procedure_sql {

inline constexpr char kStoreNumber[] = "QV_INSERT_OR_UPDATE_DATA_ONLY";
inline constexpr char kStoreText[] = "QV_INS_OR_UPD_TXTDATA_ONLY";
inline constexpr char kMoveLastUpdate[] = "QV_UPDATE_LAST_UPDATE";
inline constexpr char kMoveLastPoll[] = "QV_UPDATE_LAST_POLL";
inline constexpr char kStoreGoesQuality[] = "QV_INSERT_OR_UPDATE_GOESQC";
inline constexpr char kWriteStation[] = "QV_INSERT_OR_UPDATE_SITE";
inline constexpr char kWriteSensor[] = "QV_INSERT_OR_UPDATE_SENSOR";
// Defined by the InSQL schema only.
inline constexpr char kWritePollGroup[] = "QV_INSERT_OR_UPDATE_POLLGROUPS";

// The parameters of the data functions (before the store's prefix).
inline constexpr char kStation[] = "IN_STATION_ID";
inline constexpr char kSensor[] = "IN_SENSORNAME";
inline constexpr char kTimeTag[] = "IN_TIME_TAG";
inline constexpr char kSource[] = "IN_SOURCE";
inline constexpr char kOrigValue[] = "IN_ORIG_VALUE";
inline constexpr char kEdValue[] = "IN_ED_VALUE";
inline constexpr char kTextValue[] = "IN_TEXT_VALUE";
inline constexpr char kLastUpdate[] = "IN_LAST_UPDATE";
inline constexpr char kLastPoll[] = "IN_LAST_POLL";

// A data function and its parameters, in their order.
struct TProcedure {
  std::string_view Name;
  std::span<const std::string_view> Params;
};
// The data functions that both schemas define: the values, the station
// times and the GOES quality.
std::span<const TProcedure> DataProcedures();

// ---- The setup statements that differ over the schema's views ----
// Stations and sensors live in qv_ext_sites and qv_ext_sitesensors behind
// the views QV_SITES and QV_SITESENSORS; deletes name the tables.
inline constexpr char kStationList[] = "SELECT STATION_ID FROM QV_SITES ORDER BY TEMPLATE_FLAG";
inline constexpr char kEnabledStationList[] =
    "SELECT STATION_ID FROM QV_SITES WHERE ENABLED = 'Y' ORDER BY TEMPLATE_FLAG";
inline constexpr char kSiteDatatype[] =
    "SELECT site_datatype_id FROM QV_SITESENSORS WHERE STE_STATION_ID = :STATIONID AND "
    "SENSORNAME = :SENSOR";
inline constexpr char kStationNumbers[] =
    "SELECT CAST(LATITUDE AS VARCHAR) AS LATITUDE, CAST(LONGITUDE AS VARCHAR) AS LONGITUDE, "
    "CAST(ELEVATION AS VARCHAR) AS ELEVATION FROM QV_SITES WHERE STATION_ID = :STATION_ID";
inline constexpr char kDeleteStationSteps[] =
    "DELETE FROM qv_sitesensorsdecode WHERE station = :STATIONID";
inline constexpr char kDeleteExtSensors[] =
    "DELETE FROM qv_ext_sitesensors WHERE ste_station_id = :STATIONID";
inline constexpr char kDeleteExtStation[] =
    "DELETE FROM qv_ext_sites WHERE station_id = :STATIONID";

// ---- Templates: the followers keep the template's decoding steps by name ----
inline constexpr char kClearStepTemplate[] =
    "UPDATE qv_sitesensorsdecode SET template_name = :TEMP_NAME WHERE station = :STATIONID AND "
    "sensor = :SENSOR";
inline constexpr char kFollowers[] =
    "SELECT station_id FROM qv_sites WHERE template_name = :TEMP_NAME";
inline constexpr char kCountTemplateStep[] =
    "SELECT count(*) AS STEPS FROM qv_sitesensorsdecode WHERE topic = :SOURCE AND station = "
    ":STATION AND sensor = :SENSOR AND template_name = :TEMP_NAME AND seqnum = :SEQNUM";
inline constexpr char kDeleteTemplateStep[] =
    "DELETE FROM qv_sitesensorsdecode WHERE topic = :SOURCE AND station = :STATION AND sensor = "
    ":SENSOR AND template_name = :TEMP_NAME AND seqnum = :SEQNUM";
inline constexpr char kRenumberStep[] =
    "UPDATE qv_sitesensorsdecode SET seqnum = :NewSeqNum WHERE topic = :SOURCE AND station = "
    ":STATION AND sensor = :SENSOR AND seqnum = :SEQNUM";

}  // namespace qv::procedure_sql

#endif  // QV_STORAGE_DB_PROCEDURE_STATEMENTS_H_
