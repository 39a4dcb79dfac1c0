/*
 * Splits names on either separator into a folder part and a file part; the extension search and
 * the default-folder completion both measure from FolderLength.
 */
#include "storage/files/file_name_parts.h"

#include "text/text_helpers.h"

namespace qv {

bool IsFolderSeparator(char c) { return c == '\\' || c == '/'; }

size_t FolderLength(std::string_view name) {
  const size_t separator = name.find_last_of("\\/");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

size_t ExtensionAt(std::string_view name) {
  const size_t dot = name.rfind('.');
  // A dot before the folder length belongs to a folder name: in "a.b\c" the dot at 1 lies under
  // length 4, so npos.
  if (dot == std::string_view::npos || dot < FolderLength(name)) return std::string_view::npos;
  return dot;
}

std::string PictureExtension(std::string_view picture) {
  const size_t dot = ExtensionAt(picture);
  return dot == std::string_view::npos ? std::string() : std::string(picture.substr(dot));
}

std::string NameInFolder(const std::string& name, std::string_view folder) {
  std::string full = name;
  if (FolderLength(full) == 0) AddDefaultPath(full, folder);
  return full;
}

}  // namespace qv
