// The HTML manual that "&Help" and "&Contents" open in the desktop's browser.
#ifndef QV_APP_HELP_MANUAL_H_
#define QV_APP_HELP_MANUAL_H_

#include <string>
#include <vector>

namespace qv {

// The manual's file name.
inline constexpr const char kManualFile[] = "qvruradodud.html";

// Where the manual is looked for, in order: beside the program, the
// installed documentation folder (<program folder>/../share/doc/qvruradodud)
// and the source tree's docs/ folder of this build.
std::vector<std::string> ManualCandidates(const std::string& program_folder);

// The first candidate that exists; empty when none does.
std::string FindManual(const std::string& program_folder);

}  // namespace qv

#endif  // QV_APP_HELP_MANUAL_H_
