// The transmission quality records parsed from the quality texts of GOES
// messages and RTU polls. A quality text is a comma list that begins with a
// time and goes on in name, value pairs; the values are taken by position.
#ifndef QV_STORAGE_QUALITY_RECORDS_H_
#define QV_STORAGE_QUALITY_RECORDS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "text/time_value.h"

namespace qv {

// One GOES message quality record. Fields preset to "NULL" keep it when the
// text does not reach them.
struct TNesData {
  std::string Channel = "NULL";         // item 4
  std::string Address;                  // item 6
  char FailureCode = 0;                 // item 8
  std::string SignalStrength = "NULL";  // item 10
  std::string FrequencyOffset;          // item 12
  std::string ModulationIndex;          // item 14
  char DataQuality = 0;                 // item 16
  char Spacecraft = 0;                  // item 18
  std::string CarrierStatus;            // item 20
  std::string MessageLength = "NULL";   // item 22
  std::string ActualLength = "NULL";    // item 24
  std::string Parity = "NULL";          // item 26
  std::string BufferEmpty = "NULL";     // item 28
  std::string Spare = "NULL";           // never filled
};

// Fills `record` from a GOES quality text; `time_tag` and `data_type` get
// items 0 and 2. Scans with
// "%P%P%P%P%P%P%P%P%C%P%P%P%P%P%P%P%C%P%C%P%P%P%P%P%P%P%P%P%p"; returns the
// scanner's result.
bool ScanNesData(std::string_view quality_text, TNesData& record, std::string& time_tag,
                 std::string& data_type);

// One RTU poll quality record.
struct TRtuQC {
  std::string Port;           // item 2
  std::string RxTx;           // item 4: receive or transmit, as received
  TimeValue Time = 0;         // item 0
  int32_t SeqNum = 0;         // item 6
  int32_t Opcode = 0;         // item 8
  int32_t Status = 0;         // item 10
  int32_t Retries = 0;        // item 12
  int32_t Good = 0;           // item 14
  int32_t Bad = 0;            // item 16
  int32_t Crc = 0;            // item 18
  double BatteryVoltage = 0;  // not filled by the scan
};

// Fills `record` from an RTU quality text with
// "%J%P%P%P%P%P%L%P%I%P%I%P%I%P%I%P%I%P%i"; returns the scanner's result.
bool ScanRtuQC(std::string_view quality_text, TRtuQC& record);

}  // namespace qv

#endif  // QV_STORAGE_QUALITY_RECORDS_H_
