// Parts of setup-style file names ("LOG\20031231.log"), where "\" and "/"
// both separate folders.
#ifndef QV_STORAGE_FILES_FILE_NAME_PARTS_H_
#define QV_STORAGE_FILES_FILE_NAME_PARTS_H_

#include <string>
#include <string_view>

namespace qv {

// Length of the folder part of `name`, its last separator included; 0 when
// the name has no folder.
size_t FolderLength(std::string_view name);
// The extension of the file part of `picture`, with its "." ("" for none):
// from the last "." after the last separator.
std::string PictureExtension(std::string_view picture);

}  // namespace qv

#endif  // QV_STORAGE_FILES_FILE_NAME_PARTS_H_
