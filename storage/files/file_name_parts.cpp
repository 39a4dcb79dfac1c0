#include "storage/files/file_name_parts.h"

namespace qv {

size_t FolderLength(std::string_view name) {
  const size_t separator = name.find_last_of("\\/");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

std::string PictureExtension(std::string_view picture) {
  const size_t folder = FolderLength(picture);
  const size_t dot = picture.rfind('.');
  if (dot == std::string_view::npos || dot < folder) return "";
  return std::string(picture.substr(dot));
}

}  // namespace qv
