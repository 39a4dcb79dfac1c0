/*
 * Parses a GOES or an RTU quality comma text into its record with a single ScanText call. Each
 * name item in the text is discarded into the shared skip string.
 */
#include "storage/quality_records.h"

#include "text/scanner.h"

namespace qv {

bool ScanNesData(std::string_view quality_text, TNesData& record, std::string& time_tag,
                 std::string& data_type) {
  std::string skip;
  // Each conversion takes the next argument in order, so the arguments alternate between a value
  // and skip. Adding a field means changing the format and the argument list together.
  return ScanText(quality_text, "%P%P%P%P%P%P%P%P%C%P%P%P%P%P%P%P%C%P%C%P%P%P%P%P%P%P%P%P%p",
                  time_tag, skip, data_type, skip, record.Channel, skip, record.Address, skip,
                  record.FailureCode, skip, record.SignalStrength, skip, record.FrequencyOffset,
                  skip, record.ModulationIndex, skip, record.DataQuality, skip, record.Spacecraft,
                  skip, record.CarrierStatus, skip, record.MessageLength, skip, record.ActualLength,
                  skip, record.Parity, skip, record.BufferEmpty);
}

bool ScanRtuQC(std::string_view quality_text, TRtuQC& record) {
  std::string skip;
  return ScanText(quality_text, "%J%P%P%P%P%P%L%P%I%P%I%P%I%P%I%P%I%P%i", record.Time, skip,
                  record.Port, skip, record.RxTx, skip, record.SeqNum, skip, record.Opcode, skip,
                  record.Status, skip, record.Retries, skip, record.Good, skip, record.Bad, skip,
                  record.Crc);
}

}  // namespace qv
