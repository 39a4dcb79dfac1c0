// Where a file store puts the station in the name of a station's data file
// (`FileNameMode` 1 before, 2 after, 3 both; any other mode leaves the name
// as it is). One rule for every file store, so that the names a store
// writes and the names its purge finds are the same.
#ifndef QV_STORAGE_FILES_STATION_FILE_NAME_H_
#define QV_STORAGE_FILES_STATION_FILE_NAME_H_

#include <string>
#include <string_view>

namespace qv {

// How the station joins the name.
//  kBlank (log files, workbooks): mode 1 puts the station and a blank in
//    front of the whole name, folder included, when the name is relative
//    ("PUMP7 LOG\20261212.log"); in front of the file's own name when it is
//    absolute ("C:\DATA\PUMP7 20261212.log"), since nothing may go before
//    a drive or the root. Mode 2 appends a blank and the station to the
//    whole name ("LOG\20261212.log PUMP7").
//  kPacked (XML documents): mode 1 puts the station in front of the file's
//    own name ("LOG\PUMP720261212.xml"), mode 2 before its extension
//    ("LOG\20261212PUMP7.xml"); no blank.
// Mode 3 does both in either style.
enum class TStationNameStyle { kBlank, kPacked };

// Whether a setup-style name starts at a root: "\", "/" or a drive "C:".
bool IsAbsoluteName(std::string_view name);

// `file_name` (a dated name, folder included) with `station` placed by
// `mode` and `style`. The station is made safe first (SafeNamePart), so it
// can never name or leave a folder.
std::string StationFileName(std::string_view file_name, std::string_view station, int mode,
                            TStationNameStyle style);

}  // namespace qv

#endif  // QV_STORAGE_FILES_STATION_FILE_NAME_H_
