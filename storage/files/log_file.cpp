#include "storage/files/log_file.h"

#include <filesystem>
#include <system_error>

#include "text/text_helpers.h"

namespace qv {

bool TLogFile::Open(const std::string& name) {
  Close();
  const std::filesystem::path path(NativePath(name));
  const std::filesystem::path folder = path.parent_path();
  if (!folder.empty()) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);  // a failure shows in fopen
  }
  file_ = std::fopen(path.c_str(), "ab");
  return file_ != nullptr;
}

bool TLogFile::WriteLine(std::string_view line) {
  if (file_ == nullptr) return false;
  buffer_.assign(line);
  buffer_ += "\r\n";
  if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) return false;
  return std::fflush(file_) == 0;
}

bool TLogFile::Close() {
  if (file_ == nullptr) return true;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  return closed;
}

}  // namespace qv
