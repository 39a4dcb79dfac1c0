// The rule that no two storage options ever write one file: the option
// list walks its options in setup order, and each one's declared files
// (TWrittenFiles) are compared with the files of the options before it
// (DatedNamesOverlap: every name any day and any station give).
//
//  - An option whose data files or backup logs could be a file that an
//    earlier option writes (data, backup or quality log), or one of its own
//    quality logs, is refused: it stores nothing, and its status error names
//    both options and such a file.
//  - The quality logs are named by the family's decoder and RTU setups, the
//    same for every option. An option whose quality log holds exactly the
//    names of an earlier option's quality log of the same kind leaves it to
//    that option (which writes every quality text into it) and answers with
//    that option's result; a quality log that overlaps any other file of an
//    earlier option refuses the option.
#ifndef QV_STORAGE_WRITTEN_FILE_CHECK_H_
#define QV_STORAGE_WRITTEN_FILE_CHECK_H_

#include <string>
#include <vector>

#include "env/env.h"
#include "storage/written_files.h"

namespace qv {

// One option as the check sees it.
struct TOptionFiles {
  std::string Name;   // its DatabaseName
  std::string Label;  // its connection label ("LOGGER - LOG\")
  std::vector<TWrittenFiles> Files;
};

// What the check decided for one option.
struct TFileClaim {
  // Empty when the option writes its files; else the status error that
  // refuses it ("Error 680: ...", naming both options and a file).
  std::string Refusal;
  // For a refused option: the error of each reading it does not store,
  // to be completed with ": "<reading>" not stored".
  std::string ReadingRefusal;
  // The index of the earlier option that writes this option's GOES (RTU)
  // quality logs, or -1 when the option writes its own.
  int GoesQualityWriter = -1;
  int RtuQualityWriter = -1;
  // Information lines naming the quality logs left to another option.
  std::string Notice;

  // The writer of the quality log of `role`; -1 for any other role or when
  // the option writes its own.
  int WriterOf(TWrittenFiles::TRole role) const;
};

// The claims of `options`, in the same order (see the rule above). Folders
// are resolved through `env`; the examples of refusals are the names of
// the day of its clock.
std::vector<TFileClaim> ClaimWrittenFiles(TEnv& env, const std::vector<TOptionFiles>& options);

}  // namespace qv

#endif  // QV_STORAGE_WRITTEN_FILE_CHECK_H_
