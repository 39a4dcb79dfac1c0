/*
 * Specialises the HDB store. The constructor chooses the InSQL setup-table part and the '@'
 * parameter prefix. The data write checks the sensor row first and judges each function call by
 * its @RETURN_VALUE. Alarm values and sensor checks use TDbStore's versions instead of the HDB
 * store's.
 */
#include "storage/db/insql_server.h"

#include "storage/db/procedure_setup_tables.h"
#include "storage/db/procedure_statements.h"
#include "storage/store_types.h"
#include "text/formatter.h"
#include "text/text_helpers.h"

namespace qv {

TInSQLSvr::TInSQLSvr(const TRuraDodudGroupSetup& setup, TStorageContextPtr context,
                     IDbProvider* provider)
    : THDBSvr(setup, std::move(context), provider, MakeSetupTables<TInSqlSetupTables>) {
  // ParamPrefix starts empty in the HDB store; once it is set here, every name Param builds begins
  // with '@'.
  ParamPrefix.push_back('@');
}

bool TInSQLSvr::StoreDataValue(const std::string& Station, const std::string& Sensor,
                               const std::string& DataType, const std::string& TimeTag,
                               const std::string& Value, bool IsText, std::string& InfoText,
                               std::string& ErrorText) {
  return Db.Batched([&] {
    return WriteInSqlValue(Station, Sensor, DataType, TimeTag, Value, IsText, InfoText, ErrorText);
  });
}

bool TInSQLSvr::WriteInSqlValue(const std::string& Station, const std::string& Sensor,
                                const std::string& DataType, const std::string& TimeTag,
                                const std::string& Value, bool IsText, std::string& InfoText,
                                std::string& ErrorText) {
  // A reading the filter did not decide is kept in the backup log.
  static constexpr TGateRule kRule{.Cleared = TTextsCleared::kError,
                                   .EmptyFields = TEmptyFieldRule::kValue,
                                   .Undecided = TUndecidedRule::kKeep};
  std::string tag = TimeTag;
  if (const std::optional<bool> answer =
          GateReading(kRule, Station, Sensor, DataType, tag, Value, IsText, InfoText, ErrorText)) {
    return *answer;
  }
  // A sensor without a row, as SensorRowPresent reports, goes to the backup log with no table
  // name, keeping the text it left in ErrorText.
  if (!SensorRowPresent(Station, Sensor, ErrorText)) {
    WriteBackup("", Station, Sensor, DataType, tag, Value, IsText, InfoText, ErrorText);
    return false;
  }
  std::string table;
  GetDataTableName(Station, Sensor, IsText, table);
  TDbStoredProc& proc = IsText ? TextDataProc : DataProc;
  SetValueKeys(proc.Params(), Station, Sensor, DataType, tag);
  TDbError error;
  std::string reason;
  double number = 0;
  if (IsText) {
    proc.Params().SetText(Param(procedure_sql::kTextValue), Value);
    if (Db.RunProc(proc, error)) {
      // The function's integer result becomes the reason, and "0" means stored.
      reason = std::to_string(proc.Output("@RETURN_VALUE").AsInteger());
    } else {
      reason = error.Message;
    }
  } else if (LooksLikeNumber(Value) && ValueToFloat(Value, number)) {
    // Replaces the date-time time tag that SetValueKeys bound with the tag as text.
    proc.Params().SetText(Param(procedure_sql::kTimeTag), tag);
    proc.Params().SetFloat(Param(procedure_sql::kOrigValue), number);
    proc.Params().SetFloat(Param(procedure_sql::kEdValue), number);
    const bool ran = Db.RunProc(proc, error);
    const TDbValue& result = proc.Output("@RETURN_VALUE");
    // A failed run or a null result gives 99999, so it fails the "0" test below.
    reason = std::to_string(ran && !result.IsNull() ? result.AsInteger() : kInSqlExecutionError);
  } else {
    // Unlike the HDB store, a non-number is not refused early: it reaches message 619 and the
    // backup log.
    reason = "Error converting string to float";
  }
  if (reason == "0") {
    InfoText = FormatText("Inserted or updated %p value: \"%p.%p\" for \"%p\" is %p", DataType,
                          Station, Sensor, tag, Value);
    return true;
  }
  // reason is either the function's result or an error text, so the 619 message shows whichever it
  // holds.
  ErrorText = Message619(table, Station, Sensor, tag, Value, reason);
  WriteBackup(table, Station, Sensor, DataType, tag, Value, IsText, InfoText, ErrorText);
  return false;
}

bool TInSQLSvr::StoreAlarmValue(const std::string& Station, const std::string& Sensor,
                                const std::string& DataType, const std::string& TimeTag,
                                const std::string& Value, bool IsText, std::string& InfoText,
                                std::string& ErrorText) {
  // Uses TDbStore's alarm write, skipping the HDB store's version, which writes nothing.
  return TDbStore::StoreAlarmValue(Station, Sensor, DataType, TimeTag, Value, IsText, InfoText,
                                   ErrorText);
}

bool TInSQLSvr::SensorExists(const std::string& Station, const std::string& Sensor,
                             std::string& ErrorText) {
  // Uses TDbStore's look-up instead of the HDB store's unconditional true.
  return TDbStore::SensorExists(Station, Sensor, ErrorText);
}

void RegisterInSqlServer() { RegisterStoreClassOf<TInSQLSvr>(kStoreInSql); }

}  // namespace qv
