// Parts of setup-style file names ("LOG\20031231.log"), where "\" and "/"
// both separate folders.
#ifndef QV_STORAGE_FILES_FILE_NAME_PARTS_H_
#define QV_STORAGE_FILES_FILE_NAME_PARTS_H_

#include <string>
#include <string_view>

namespace qv {

// Whether `c` separates folders ("\\" or "/").
bool IsFolderSeparator(char c);
// Length of the folder part of `name`, its last separator included; 0 when
// the name has no folder.
size_t FolderLength(std::string_view name);
// Position of the extension's "." in the file part of `name`; npos if none.
size_t ExtensionAt(std::string_view name);
// `name` itself when it has a folder part, else `name` in `folder`.
std::string NameInFolder(const std::string& name, std::string_view folder);
// The extension of the file part of `picture`, with its "." ("" for none):
// from the last "." after the last separator.
std::string PictureExtension(std::string_view picture);

}  // namespace qv

#endif  // QV_STORAGE_FILES_FILE_NAME_PARTS_H_
