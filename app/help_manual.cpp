/*
 * Lists the places the manual may be, in order, and returns the first one that is a regular file,
 * as a canonical path. Filesystem errors count as "not there" and are never thrown.
 */
#include "app/help_manual.h"

#include <filesystem>
#include <system_error>

namespace qv {

std::vector<std::string> ManualCandidates(const std::string& program_folder) {
  std::vector<std::string> candidates;
  std::string folder = program_folder;
  // The slash is added only when it is missing, so "/opt/qv/bin" and "/opt/qv/bin/" give the same
  // candidates.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  candidates.push_back(folder + kManualFile);
  candidates.push_back(folder + "../share/doc/qvruradodud/" + kManualFile);
#ifdef QV_SOURCE_DIR
  candidates.push_back(std::string(QV_SOURCE_DIR) + "/docs/" + kManualFile);
#endif
  return candidates;
}

std::string FindManual(const std::string& program_folder) {
  for (const std::string& candidate : ManualCandidates(program_folder)) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) {
      return std::filesystem::weakly_canonical(candidate, ec).string();
    }
  }
  return std::string();
}

}  // namespace qv
