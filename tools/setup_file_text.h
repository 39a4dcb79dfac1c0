// The text rules of setup file lines, shared by the qvsetup stand-in and
// qvdb: blanks (and a carriage return) around names and values are
// dropped (TrimLine), and a value may be written in double quotes to keep
// its blanks.
#ifndef QV_TOOLS_SETUP_FILE_TEXT_H_
#define QV_TOOLS_SETUP_FILE_TEXT_H_

#include <string_view>

#include "text/trim_text.h"

namespace qv {

inline std::string_view UnquoteSetupValue(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace qv

#endif  // QV_TOOLS_SETUP_FILE_TEXT_H_
