// The statements that copy a template station's sensor and its decoding
// steps to a follower, shared by the stores that keep the setup tables.
// Parameters: :Station (the follower), :Template (the template station, also
// written into the copies' TEMPLATE_NAME) and :Sensor, all upper-cased.
#ifndef QV_STORAGE_DB_TEMPLATE_STATEMENTS_H_
#define QV_STORAGE_DB_TEMPLATE_STATEMENTS_H_

namespace qv {

// The sensor copy: the template's row under the station's name, marked
// with the template's name. Names are parameters, never SQL text.
inline constexpr char kCopyTemplateSensorSql[] =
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
// The decoding steps of the sensor; SKIP_PLUS is not copied.
inline constexpr char kCopyTemplateStepsSql[] =
    "INSERT INTO qv_sitesensorsdecode(topic,station,sensor,seqnum,enabled,format,relative_time,"
    "relative_pos,add_base,byte_size,bit_size,bound1,bound2,block_id,byte_pos,bit_pos,next,"
    "bit_next,amount,delta_time,offset_time,roundoff_time,skip_blank,skip_comma,skip_lf,"
    "ignore_case,template_name) SELECT topic,:Station,sensor,seqnum,enabled,format,relative_time,"
    "relative_pos,add_base,byte_size,bit_size,bound1,bound2,block_id,byte_pos,bit_pos,next,"
    "bit_next,amount,delta_time,offset_time,roundoff_time,skip_blank,skip_comma,skip_lf,"
    "ignore_case,:Template FROM qv_sitesensorsdecode WHERE station = :Template AND sensor = "
    ":Sensor";

}  // namespace qv

#endif  // QV_STORAGE_DB_TEMPLATE_STATEMENTS_H_
