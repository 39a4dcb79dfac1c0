// The SQL of the setup tables (stations, sensors, poll groups, decoding
// steps, log records, template stations) that the SQL store and the stores
// derived from it share: every statement text is a named constant here, or
// made once from the column lists of setup_columns.h. Names and values are
// always parameters, never SQL text.
#ifndef QV_STORAGE_DB_SETUP_STATEMENTS_H_
#define QV_STORAGE_DB_SETUP_STATEMENTS_H_

#include <string>

namespace qv::setup_sql {

// ---- Lists, the station summary and single values ----
// Parameters: :STATION, :SENSOR, :TOPIC (list queries); :STATION_ID and
// :SENSORNAME (single values). Names are bound upper-cased.
inline constexpr char kStationList[] = "SELECT STATION_ID FROM QV_SITES ORDER BY TEMPLATE_NAME";
inline constexpr char kEnabledStationList[] =
    "SELECT STATION_ID FROM QV_SITES WHERE ENABLED = 'Y' ORDER BY TEMPLATE_NAME";
inline constexpr char kSensorList[] =
    "Select SENSORNAME from QV_SITESENSORS where STE_STATION_ID = :STATION";
inline constexpr char kSensorListEnabled[] =
    "Select SENSORNAME from QV_SITESENSORS where STE_STATION_ID = :STATION and ENABLED = 'Y'";
inline constexpr char kEnabledSensorList[] =
    "Select SENSORNAME from QV_SiteSensors  where STE_STATION_ID = :STATION and ENABLED = 'Y'";
inline constexpr char kSensorTables[] =
    "Select DATA_TABLE from QV_SiteSensors  where STE_STATION_ID = :STATION and ENABLED = 'Y'";
inline constexpr char kStationName[] =
    "Select SITE_LONG_NAME from QV_Sites where STATION_ID = :STATION and ENABLED = 'Y'";
inline constexpr char kPollGroupList[] = "SELECT GROUP_NUM FROM QV_POLLGROUPS ";
inline constexpr char kEnabledPollGroupList[] =
    "SELECT GROUP_NUM FROM QV_POLLGROUPS WHERE ENABLED = 'Y'";
inline constexpr char kDecodeTopics[] =
    "SELECT DISTINCT TOPIC FROM QV_SITESENSORSDECODE WHERE STATION = :STATION AND SENSOR = "
    ":SENSOR ";
inline constexpr char kLogInfoList[] =
    "SELECT * FROM QV_RECORDIDS WHERE STE_STATION_ID = :STATION ";
inline constexpr char kDecodeSeqNums[] =
    "SELECT seqnum FROM qv_sitesensorsdecode WHERE topic = :TOPIC AND station = :STATION AND "
    "sensor = :SENSOR";
inline constexpr char kRatingTable[] =
    "SELECT RATING_TABLE FROM QV_SITESENSORS WHERE STE_STATION_ID = :STATION_ID AND SENSORNAME "
    "= :SENSORNAME";
inline constexpr char kShift[] =
    "SELECT SHIFT FROM QV_SITESENSORS WHERE STE_STATION_ID = :STATION_ID AND SENSORNAME = "
    ":SENSORNAME";
inline constexpr char kOffset[] =
    "SELECT OFFSET FROM QV_SITESENSORS WHERE STE_STATION_ID = :STATION_ID AND SENSORNAME = "
    ":SENSORNAME";
inline constexpr char kElevation[] =
    "SELECT ELEVATION FROM QV_SITES WHERE STATION_ID = :STATION_ID";
inline constexpr char kStationCoefficients[] =
    "SELECT COEFFICIENT1, COEFFICIENT2, COEFFICIENT3 FROM QV_SITES WHERE STATION_ID = "
    ":STATION_ID";
inline constexpr char kSensorCoefficients[] =
    "SELECT COEFFICIENT1, COEFFICIENT2, COEFFICIENT3, COEFFICIENT4, COEFFICIENT5 FROM "
    "QV_SITESENSORS WHERE STE_STATION_ID = :STATION_ID AND SENSORNAME = :SENSORNAME";
inline constexpr char kStationGpNumbers[] =
    "SELECT GPNUMBER1, GPNUMBER2 FROM QV_SITES WHERE STATION_ID = :STATION_ID";
inline constexpr char kSensorGpNumbers[] =
    "SELECT GPNUMBER1, GPNUMBER2 FROM QV_SITESENSORS WHERE STE_STATION_ID = :STATION_ID AND "
    "SENSORNAME = :SENSORNAME";

// ---- Rows of the setup tables: read, delete, decoding step numbers ----
// Parameters name the keys of each table (:STATION_ID, :STATIONID, :SENSOR,
// :GROUP_NUM, :TOPIC, :SEQNUM, ...); the INSERT and UPDATE statements of
// whole records are made from the columns (below).
inline constexpr char kReadStation[] = "SELECT * FROM QV_SITES WHERE STATION_ID = :STATION_ID ";
inline constexpr char kReadSensor[] =
    "SELECT * FROM QV_SITESENSORS WHERE STE_STATION_ID = :STATIONID AND SENSORNAME = :SENSOR";
inline constexpr char kReadPollGroup[] = "SELECT * FROM QV_POLLGROUPS WHERE GROUP_NUM = :GROUP_NUM";
inline constexpr char kReadDecode[] =
    "SELECT * FROM QV_SITESENSORSDECODE WHERE TOPIC = :TOPIC AND STATION = :STATION AND SENSOR "
    "= :SENSOR AND SEQNUM = :SEQNUM ";
inline constexpr char kReadLogInfo[] =
    "SELECT SENSORS FROM QV_RECORDIDS WHERE STE_STATION_ID = :STATION AND RECORD_ID = :RECORDID ";
inline constexpr char kInsertLogInfo[] =
    "INSERT INTO QV_RECORDIDS (STE_STATION_ID, RECORD_ID, SENSORS) VALUES (:Station, "
    ":RecordID, :LogInfo)";
inline constexpr char kUpdateLogInfo[] =
    "UPDATE QV_RECORDIDS SET SENSORS = :LogInfo WHERE STE_STATION_ID = :STATION AND RECORD_ID = "
    ":RecordID";
inline constexpr char kDeleteStationDecodes[] =
    "DELETE FROM qv_sitesensorsdecode WHERE station = :STATIONID";
inline constexpr char kDeleteStationSensors[] =
    "DELETE FROM qv_sitesensors WHERE ste_station_id = :STATIONID";
inline constexpr char kDeleteStation[] = "DELETE FROM qv_sites WHERE station_id = :STATIONID";
inline constexpr char kDeleteSensorDecodes[] =
    "DELETE FROM qv_sitesensorsdecode WHERE station = :STATIONID AND sensor = :SENSOR";
inline constexpr char kDeleteSensor[] =
    "DELETE FROM qv_sitesensors WHERE ste_station_id = :STATIONID AND sensorname = :SENSOR";
inline constexpr char kDeletePollGroup[] =
    "DELETE FROM QV_POLLGROUPS WHERE GROUP_NUM = :GROUP_NUM ";
inline constexpr char kDeleteLogInfo[] =
    "DELETE FROM QV_RECORDIDS WHERE STE_STATION_ID = :Name AND RECORD_ID = :Rec ";
inline constexpr char kMaxSeqNum[] =
    "SELECT MAX(SEQNUM) AS MAXSEQ FROM QV_SITESENSORSDECODE WHERE TOPIC = :TOPIC AND STATION = "
    ":STATION AND SENSOR = :SENSOR ";
inline constexpr char kCountStep[] =
    "SELECT COUNT(*) AS STEPS FROM qv_sitesensorsdecode WHERE topic = :TOPIC AND station = "
    ":STATION AND sensor = :SENSOR AND seqnum = :SEQNUM";
inline constexpr char kDeleteStep[] =
    "DELETE FROM qv_sitesensorsdecode WHERE topic = :TOPIC AND station = :STATION AND sensor = "
    ":SENSOR AND seqnum = :SEQNUM";
inline constexpr char kRenumberStep[] =
    "UPDATE qv_sitesensorsdecode SET seqnum = :NewSeqNum WHERE topic = :TOPIC AND station = "
    ":STATION AND sensor = :SENSOR AND seqnum = :SEQNUM";
inline constexpr char kClearSteps[] =
    "DELETE FROM qv_sitesensorsdecode WHERE topic = :TOPIC AND station = :STATION AND sensor = "
    ":SENSOR";

// ---- Template stations: flags, assignment, copies and followers ----
// Parameters: :Station, :Sensor and :Template of a copy, :Temp_Flag,
// :Temp_Name and :Name of the flags and assignments.
inline constexpr char kFlaggedStations[] =
    "SELECT station_id FROM qv_sites WHERE template_flag = :Temp_Flag";
inline constexpr char kSetTemplateFlag[] =
    "UPDATE qv_sites SET template_flag =:Temp_Flag WHERE station_id =:Name";
inline constexpr char kAssignTemplate[] =
    "UPDATE qv_sites SET template_name = :Temp_Name WHERE station_id = :StnName";
inline constexpr char kClearStationTemplate[] =
    "UPDATE qv_sites SET template_name = :Temp_Name WHERE station_id = :Station";
inline constexpr char kDeleteCopiedSensors[] =
    "DELETE FROM qv_sitesensors WHERE ste_station_id = :Station AND template_name = :Template";
inline constexpr char kDeleteCopiedSteps[] =
    "DELETE FROM qv_sitesensorsdecode WHERE station = :Station AND template_name = :Template";
inline constexpr char kDetachStations[] =
    "UPDATE qv_sites SET template_name =:Temp_Name WHERE template_name =:Name";
inline constexpr char kDetachSensors[] =
    "UPDATE qv_sitesensors SET template_name =:Temp_Name WHERE template_name =:Name";
inline constexpr char kTemplateSensors[] =
    "SELECT sensorname FROM qv_sitesensors WHERE ste_station_id = :Template";
inline constexpr char kCountCopiedSensor[] =
    "SELECT count(*) AS COPIES FROM qv_sitesensors WHERE ste_station_id = :Station AND "
    "sensorname = :Sensor AND template_name = :Template";
inline constexpr char kFollowers[] =
    "SELECT station_id FROM qv_sites WHERE template_name = :TEMP_NAME";
inline constexpr char kRemoveSensorSteps[] =
    "DELETE FROM qv_sitesensorsdecode WHERE station = :STATION AND sensor = :SENSOR AND "
    "template_name = :TEMP_NAME";
inline constexpr char kRemoveSensor[] =
    "DELETE FROM qv_sitesensors WHERE ste_station_id = :STATION AND sensorname = :SENSOR AND "
    "template_name = :TEMP_NAME";

// The sensor copy: the template's row under the station's name, marked
// with the template's name in TEMPLATE_NAME.
inline constexpr char kCopyTemplateSensor[] =
    "INSERT INTO qv_sitesensors(ste_station_id,sensorname,enabled,data_table,tagname,rawlist,"
    "right_digit,left_digit,is_text,roundoff_time,data_store_interval,units,template_name,status,"
    "description,manufacturer,model_number,shef_pe_code,parameter_code,alt_parameter_code_1,"
    "alt_parameter_code_2,equation,rating_table,offset,shift,high_high_limit,high_high_alarm,"
    "high_limit,high_alarm,low_limit,low_alarm,low_low_limit,low_low_alarm,roc_limit,roc_alarm,"
    "roc_interval,deadband,no_change_interval,no_change_alarm,text_limit,text_alarm,"
    "std_dev_limit,std_dev_alarm,std_dev_interval,avg_limit,avg_alarm,avg_interval,"
    "coefficient1,coefficient2,coefficient3,coefficient4,coefficient5,gpnumber1,gpnumber2,"
    "gpstring1,gpstring2,alert_id,alert_type,reference_1,reference_2,ww_tagkey,data_exch_num,"
    "mike11_label_1,mike11_label_2,no_alarm_interval,mbbase_register,mbregister_type,mbtag_type,"
    "mbmsw,use_reject_low,reject_low_limit,use_reject_high,reject_high_limit) SELECT :Station,"
    "sensorname,enabled,data_table,tagname,rawlist,right_digit,left_digit,is_text,roundoff_time,"
    "data_store_interval,units,:Template,status,description,manufacturer,model_number,"
    "shef_pe_code,parameter_code,alt_parameter_code_1,alt_parameter_code_2,equation,"
    "rating_table,offset,shift,high_high_limit,high_high_alarm,high_limit,high_alarm,low_limit,"
    "low_alarm,low_low_limit,low_low_alarm,roc_limit,roc_alarm,roc_interval,deadband,"
    "no_change_interval,no_change_alarm,text_limit,text_alarm,std_dev_limit,std_dev_alarm,"
    "std_dev_interval,avg_limit,avg_alarm,avg_interval,coefficient1,coefficient2,coefficient3,"
    "coefficient4,coefficient5,gpnumber1,gpnumber2,gpstring1,gpstring2,alert_id,alert_type,"
    "reference_1,reference_2,ww_tagkey,data_exch_num,mike11_label_1,mike11_label_2,"
    "no_alarm_interval,mbbase_register,mbregister_type,mbtag_type,mbmsw,use_reject_low,"
    "reject_low_limit,use_reject_high,reject_high_limit "
    "FROM qv_sitesensors WHERE ste_station_id = :Template AND sensorname = :Sensor";
// The decoding steps of the copied sensor; SKIP_PLUS is not copied.
inline constexpr char kCopyTemplateSteps[] =
    "INSERT INTO qv_sitesensorsdecode(topic,station,sensor,seqnum,enabled,format,relative_time,"
    "relative_pos,add_base,byte_size,bit_size,bound1,bound2,block_id,byte_pos,bit_pos,next,"
    "bit_next,amount,delta_time,offset_time,roundoff_time,skip_blank,skip_comma,skip_lf,"
    "ignore_case,template_name) SELECT topic,:Station,sensor,seqnum,enabled,format,relative_time,"
    "relative_pos,add_base,byte_size,bit_size,bound1,bound2,block_id,byte_pos,bit_pos,next,"
    "bit_next,amount,delta_time,offset_time,roundoff_time,skip_blank,skip_comma,skip_lf,"
    "ignore_case,:Template FROM qv_sitesensorsdecode WHERE station = :Template AND sensor = "
    ":Sensor";

// ---- The log message table ----
// Parameters: :Timetag, :App (the source) and :Msg.
inline constexpr char kInsertLog[] =
    "INSERT INTO QV_LOG (TIME_TAG,SOURCE,DESCRIPTION) VALUES(:Timetag, :App, :Msg)";
inline constexpr char kUpdateLog[] =
    "UPDATE QV_LOG SET DESCRIPTION = :Msg  WHERE SOURCE = :App AND TIME_TAG = :Timetag ";

// The first and last TIME_TAG (FIRST_TAG, LAST_TAG) of station :STATION in
// `table`, a plain identifier read from a sensor row (checked by the caller).
std::string StationTimesSql(const std::string& table);

// ---- Whole records, made once from the written columns ----

// INSERT of every written column; UPDATE of every written column but the
// row's keys, for the row of those keys.
const std::string& InsertStationSql();
const std::string& UpdateStationSql();
const std::string& InsertSensorSql();
const std::string& UpdateSensorSql();
const std::string& InsertPollGroupSql();
const std::string& UpdatePollGroupSql();
const std::string& InsertDecodeSql();
const std::string& UpdateDecodeSql();
// The followers of template :STATION_ID get its station columns but their
// keys, template name and Modbus layout.
const std::string& UpdateFollowersSql();
// The followers' copies of sensor :TEMPNAME ("STATION.SENSOR") get its
// sensor columns but their keys and template name.
const std::string& UpdateFollowerSensorsSql();

}  // namespace qv::setup_sql

#endif  // QV_STORAGE_DB_SETUP_STATEMENTS_H_
