/*
 * Reads and writes the storage option record through the shared record-field helpers; a failed
 * read puts the key's default record in place.
 */
#include "setup/storage_option_setup.h"

#include "setup/record_fields.h"

namespace qv {

bool RecordFromArray(const TSetupArray& array, std::string_view key, TimeValue now,
                     TRuraDodudGroupSetup& record) {
  if (FillRecord(array, record)) return true;
  record = DefaultRuraDodudGroupSetup(key, now);
  return false;
}

TSetupArray RecordToArray(TRuraDodudGroupSetup record) { return ArrayOfRecord(record); }

}  // namespace qv
