// The setup record of one storage option, as the setup application delivers
// it (19 elements, in field order), and the defaults that stand in for it.
#ifndef QV_STORAGE_RURA_DODUD_GROUP_SETUP_H_
#define QV_STORAGE_RURA_DODUD_GROUP_SETUP_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "text/time_value.h"

namespace qv {

// Store types of `TRuraDodudGroupSetup::StoreType`: the position of the
// option's type in "VARDEX,ORACLE,LOGGER,ACCESS,EXCEL,XML,SQLSERVER,HDB,INSQL"
// (1 to 9). This system's own exchange formats take codes from 20 on, a
// range the family leaves free (docs/exchange-formats.md). 0 and every
// other code mean no storage.
enum TStoreType : uint8_t {
  kStoreNone = 0,
  kStoreVardex = 1,
  kStoreOracle = 2,
  kStoreLogger = 3,
  kStoreAccess = 4,
  kStoreExcel = 5,
  kStoreXml = 6,
  kStoreSqlServer = 7,
  kStoreHdb = 8,
  kStoreInSql = 9,
  // This system's own types, beyond the family's: the exchange formats.
  kStoreCsv = 20,
  kStoreZrxp = 21,
  kStoreShef = 22,
  kStoreWaterMl2 = 23,
  kStoreHydroJson = 24,
};

// One storage option. The member defaults are those of a record the setup
// application could not deliver, except `OptionNumber`, `OptionKey` and
// `AuxTime`, which `DefaultRuraDodudGroupSetup` fills from the key and time.
struct TRuraDodudGroupSetup {
  uint16_t OptionNumber = 0;                     // 0: number of the option
  std::string OptionKey;                         // 1: list entry the record was asked for
  bool Enabled = false;                          // 2: only enabled options are created
  std::string FileStoreName;                     // 3: day data file store: default folder
  std::string AuxText1;                          // 4: day data file store: files to open
  uint8_t StoreType = kStoreNone;                // 5: selects the class (store_types.h)
  std::string DatabaseName;                      // 6: alias / shown name / primary name
  std::string UserName;                          // 7: login user of the SQL-type stores
  std::string Password;                          // 8: stored (enciphered) password
  int32_t KeepDays = 0;                          // 9: purge age in days; below 1 no purge
  std::string TimedSensors = "*";                // 10: selection for self-timed types
  std::string RealtimeSensors = "*";             // 11: selection for random/realtime types
  std::string LogFolder = "LOG\\";               // 12: folder of log, Excel, XML files
  std::string FileNamePicture = "yyyymmdd.log";  // 13: dated file name picture
  uint8_t FileNameMode = 0;                      // 14: station in log names: 0,1,2,3
  std::string AuxText2;                          // 15: carried only
  bool AuxFlag1 = false;                         // 16: carried only
  bool AuxFlag2 = false;                         // 17: carried only
  TimeValue AuxTime = 0;                         // 18: carried only

  bool operator==(const TRuraDodudGroupSetup&) const = default;
};

// Number of elements of the record as the setup application sends it.
inline constexpr int kRuraDodudGroupSetupElements = 19;

// The record used when the setup application cannot deliver the one of
// `key`: the defaults above, `OptionKey` = key, `OptionNumber` = key as a
// number (0 when it is none) and `AuxTime` = now. Not enabled.
TRuraDodudGroupSetup DefaultRuraDodudGroupSetup(std::string_view key, TimeValue now);

}  // namespace qv

#endif  // QV_STORAGE_RURA_DODUD_GROUP_SETUP_H_
