// Whether two sets of dated names (TDatedNamePattern) can name one file.
// Each set is read from the root: its literal folders made absolute against
// the working folder and with links resolved (by the env), then its remaining folders
// and file name. A date digit stands for any digit and a station for any
// run of characters without a separator; letters compare ignoring ASCII
// case. So two sets overlap when any day and any station of one give a
// name that some day and station of the other give too: "yyyymmdd.log"
// and "ddmmyyyy.log" in one folder overlap (01022026.log), "yyyymmdd.log"
// and "yymmdd.log" do not.
#ifndef QV_STORAGE_FILES_DATED_NAME_OVERLAP_H_
#define QV_STORAGE_FILES_DATED_NAME_OVERLAP_H_

#include <string>

#include "env/env.h"
#include "storage/files/dated_file_names.h"

namespace qv {

// True when a name belongs to both sets; `example` (when given) then gets
// one such name, rooted, with the example digits of `a` (its example
// time's) where `a` puts a date and "<station>" where both put a station.
bool DatedNamesOverlap(TEnv& env, const TDatedNamePattern& a, const TDatedNamePattern& b,
                       std::string* example = nullptr);

// True when the two sets are spelled alike: the same folders, and the same
// letters, digits of the same date parts and stations in the same places.
// (Pictures spelled alike that differ in their "#nn" period multiplier give
// the same names for different times; that is for the caller to compare.)
bool SameDatedNames(TEnv& env, const TDatedNamePattern& a, const TDatedNamePattern& b);

}  // namespace qv

#endif  // QV_STORAGE_FILES_DATED_NAME_OVERLAP_H_
