/*
 * Copies the name, then swaps every slash and backslash, and a first character that is a dot, for
 * "_"; "../x" becomes "_._x".
 */
#include "storage/files/safe_name.h"

namespace qv {

std::string SafeNamePart(std::string_view name) {
  std::string safe(name);
  for (char& c : safe) {
    if (c == '/' || c == '\\') c = '_';
  }
  if (!safe.empty() && safe.front() == '.') safe.front() = '_';
  return safe;
}

}  // namespace qv
