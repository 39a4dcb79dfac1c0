// The two classifications of data type names that the stores use: the
// one-letter source code of their tables and the storage group of the filter.
#ifndef QV_STORAGE_DATA_TYPES_H_
#define QV_STORAGE_DATA_TYPES_H_

#include <string>
#include <string_view>

namespace qv {

// Source letter of a data type: "S" self-timed, "R" random, "C" current,
// "T" time-tagged, "A" alarm, "X" for "X" (compared with case), "?" else.
// Names compare ignoring case.
std::string DataTypeToSource(std::string_view data_type);

enum class TStorageGroup { kNone, kTimed, kRealtime };

// Storage group of a data type, ignoring case: timed ("$GOESTIMED",
// "$INTLTIMED", "$ARGOS", "$TIMETAG", "RTUTT"), realtime ("$GOESRANDOM",
// "$INTLRANDOM", "$REALTIME", "$CURRENT", "RTURT", "$ALARM") or neither.
TStorageGroup StorageGroupOf(std::string_view data_type);

}  // namespace qv

#endif  // QV_STORAGE_DATA_TYPES_H_
