// What every storage option of one setup shares beside its own record: the
// process's services, the setup look-up and the family settings that some
// stores read. The setup layer fills one context per build of the storage
// option list.
#ifndef QV_STORAGE_STORAGE_CONTEXT_H_
#define QV_STORAGE_STORAGE_CONTEXT_H_

#include <memory>
#include <string>

#include "env/env.h"
#include "storage/setup_lookup.h"
#include "storage/storage_services.h"

namespace qv {

// Folder and dated file name picture of a quality log, and whether its
// quality texts are stored at all (the setup's QualityLogEnabled).
struct TQualityLogLocation {
  std::string Folder;
  std::string Picture;
  bool Enabled = true;
};

struct TStorageContext {
  // The environment and the providers; the program's, built once.
  TStorageServices Services;
  // Single setup values (sensor enable, rounding, interval, digits). Null
  // makes every query fail, so each caller falls back to its default.
  std::shared_ptr<ISetupLookup> Lookup;
  // Satellite quality log: folder and picture of the decoder setup.
  TQualityLogLocation GoesQualityLog{"LOG\\", "QLyymmdd.Log"};
  // RTU quality log: folder and picture of the RTU server setup.
  TQualityLogLocation RtuQualityLog{"LOG\\", "RTUQLyymmdd.Log"};
  // General data folder of the day data files (element 1 of the general setup).
  std::string DataFolder;
  // The flag the database stores print in a station summary line (element
  // 7 of the general setup).
  bool SummaryFlag = false;
  // The owner of a new poll group record (element 28 of the general setup).
  std::string PollGroupOwner;

  // Files, folders and the clock (`Services.Env`).
  TEnv* Env() const { return Services.Env; }
};

// A shared, read-only context; stores keep a reference for their lifetime.
using TStorageContextPtr = std::shared_ptr<const TStorageContext>;

}  // namespace qv

#endif  // QV_STORAGE_STORAGE_CONTEXT_H_
