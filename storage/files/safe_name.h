// Received names (stations) that become part of a file name.
#ifndef QV_STORAGE_FILES_SAFE_NAME_H_
#define QV_STORAGE_FILES_SAFE_NAME_H_

#include <string>
#include <string_view>

namespace qv {

// `name` made harmless as part of a file name: "/" and "\" and a leading "."
// become "_", so a received name can neither leave the folder nor name one.
// Ordinary names come back unchanged.
std::string SafeNamePart(std::string_view name);

}  // namespace qv

#endif  // QV_STORAGE_FILES_SAFE_NAME_H_
