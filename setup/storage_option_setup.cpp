#include "setup/storage_option_setup.h"

#include "setup/record_fields.h"

namespace qv {

bool RecordFromArray(const SetupArray& array, std::string_view key, TRuraDodudGroupSetup& record) {
  if (FillRecord(array, record)) return true;
  record = DefaultRuraDodudGroupSetup(key);
  return false;
}

SetupArray RecordToArray(TRuraDodudGroupSetup record) { return ArrayOfRecord(record); }

}  // namespace qv
