// TDbServer's data operations, each run as one of the worker batch's
// (TStoreSession::Batched), and the backup log writes that keep what a
// batch has done so far.
#include "storage/db/db_server.h"

namespace qv {

// Db.KeepBatchSoFar runs before the line is appended, so it acts on the current batch first. The
// bool, InfoText and ErrorText that come back are those of BackupLog.Write alone.
bool TDbServer::WriteBackup(const std::string& TableName, const std::string& Station,
                            const std::string& Sensor, const std::string& DataType,
                            const std::string& TimeTag, const std::string& Value, bool IsText,
                            std::string& InfoText, std::string& ErrorText) {
  Db.KeepBatchSoFar();
  return BackupLog.Write(TableName, Station, Sensor, DataType, TimeTag, Value, IsText, InfoText,
                         ErrorText);
}

// ---- The data operations as members of a batch ----

bool TDbServer::StoreDataValue(const std::string& Station, const std::string& Sensor,
                               const std::string& DataType, const std::string& TimeTag,
                               const std::string& Value, bool IsText, std::string& InfoText,
                               std::string& ErrorText) {
  // The lambda captures every argument by reference, so InfoText and ErrorText set by
  // WriteDataValue reach the caller directly. The bool returned is whatever Db.Batched gives back
  // for this one call.
  return Db.Batched([&] {
    return WriteDataValue(Station, Sensor, DataType, TimeTag, Value, IsText, InfoText, ErrorText);
  });
}

// This has the same shape as StoreDataValue: one Write call forms the whole batch body, and its
// strings are filled in place.
bool TDbServer::StoreAlarmValue(const std::string& Station, const std::string& Sensor,
                                const std::string& DataType, const std::string& TimeTag,
                                const std::string& Value, bool IsText, std::string& InfoText,
                                std::string& ErrorText) {
  return Db.Batched([&] {
    return WriteAlarmValue(Station, Sensor, DataType, TimeTag, Value, IsText, InfoText, ErrorText);
  });
}

// Each Store wrapper adds nothing but the batch. Checks such as Paused and an empty Station happen
// inside the Write method that runs within the batch.
bool TDbServer::StoreGoesQuality(const std::string& Station, const std::string& DataType,
                                 const std::string& TimeTag, const std::string& QualityText,
                                 std::string& InfoText, std::string& ErrorText) {
  return Db.Batched([&] {
    return WriteGoesQuality(Station, DataType, TimeTag, QualityText, InfoText, ErrorText);
  });
}

// The DataType argument is passed through even though WriteRtuQuality never reads it.
bool TDbServer::StoreRtuQuality(const std::string& Station, const std::string& DataType,
                                const std::string& TimeTag, const std::string& QualityText,
                                std::string& InfoText, std::string& ErrorText) {
  return Db.Batched([&] {
    return WriteRtuQuality(Station, DataType, TimeTag, QualityText, InfoText, ErrorText);
  });
}

// BatteryText is handed over unparsed. WriteGoesBattery turns it into a float only after taking
// Lock.
bool TDbServer::StoreGoesBattery(const std::string& Station, const std::string& DataType,
                                 const std::string& TimeTag, const std::string& BatteryText,
                                 std::string& InfoText, std::string& ErrorText) {
  return Db.Batched([&] {
    return WriteGoesBattery(Station, DataType, TimeTag, BatteryText, InfoText, ErrorText);
  });
}

// The column name arrives as a raw C string and is passed unchanged to WriteStationTime, together
// with texts.
bool TDbServer::UpdateStationTime(const char* column, const std::string& Station, TimeValue Time,
                                  std::string& InfoText, std::string& ErrorText,
                                  const TStationTimeTexts& texts) {
  return Db.Batched(
      [&] { return WriteStationTime(column, Station, Time, InfoText, ErrorText, texts); });
}

}  // namespace qv
