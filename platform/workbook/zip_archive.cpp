#include "platform/workbook/zip_archive.h"

#include <zip.h>

#include <cstdlib>
#include <cstring>

namespace qv {
namespace {

// Deflate level of the parts written: the fastest, since every stored
// value saves the whole workbook; readers do not care.
constexpr zip_uint32_t kCompressionLevel = 1;

std::string ZipErrorText(zip_error_t* error) { return zip_error_strerror(error); }

// Reads what `source` (opened) holds into `out`.
bool ReadSource(zip_source_t* source, std::string& out, std::string& error) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_open(source) < 0) {
    error = ZipErrorText(zip_source_error(source));
    return false;
  }
  bool ok = zip_source_stat(source, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0;
  if (ok) {
    out.resize(stat.size);
    ok = zip_source_read(source, out.data(), stat.size) == static_cast<zip_int64_t>(stat.size);
  }
  if (!ok) error = ZipErrorText(zip_source_error(source));
  zip_source_close(source);
  return ok;
}

// Puts `part` into `archive`, replacing a part of the same name.
bool PutPart(zip_t* archive, const TZipPart& part, std::string& error) {
  zip_source_t* source = zip_source_buffer(archive, part.second.data(), part.second.size(), 0);
  if (source == nullptr) {
    error = zip_strerror(archive);
    return false;
  }
  // A replaced entry keeps its old compression level whatever is asked, so
  // the old entry goes and the part is added anew at the level wanted.
  const zip_int64_t old = zip_name_locate(archive, part.first.c_str(), ZIP_FL_NOCASE);
  zip_int64_t index = -1;
  if (old < 0 || zip_delete(archive, static_cast<zip_uint64_t>(old)) == 0) {
    index = zip_file_add(archive, part.first.c_str(), source, ZIP_FL_ENC_UTF_8);
  }
  if (index < 0) {
    zip_source_free(source);
    error = zip_strerror(archive);
    return false;
  }
  zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                           kCompressionLevel);
  return true;
}

}  // namespace

TZipReader::~TZipReader() {
  if (zip_ != nullptr) zip_discard(zip_);
}

bool TZipReader::Open(std::string_view bytes, std::string& error) {
  zip_error_t zip_error;
  zip_error_init(&zip_error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zip_error);
  if (source != nullptr) {
    zip_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zip_error);
    if (zip_ == nullptr) zip_source_free(source);
  }
  if (zip_ == nullptr) error = "not a zip archive: " + ZipErrorText(&zip_error);
  zip_error_fini(&zip_error);
  return zip_ != nullptr;
}

bool TZipReader::Has(const std::string& name) const {
  return zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE) >= 0;
}

// Reads in steps, so that a part is held only as far as it really inflates,
// whatever size the archive claims for it.
bool TZipReader::Read(const std::string& name, std::string& out, std::string& error) const {
  out.clear();
  zip_file_t* file = zip_fopen(zip_, name.c_str(), ZIP_FL_NOCASE);
  if (file == nullptr) {
    error = "part " + name + " missing: " + zip_strerror(zip_);
    return false;
  }
  char buffer[1 << 16];
  zip_int64_t got = 0;
  while ((got = zip_fread(file, buffer, sizeof buffer)) > 0 &&
         out.size() + static_cast<size_t>(got) <= kZipMaxPartBytes) {
    out.append(buffer, static_cast<size_t>(got));
  }
  if (got < 0) error = "part " + name + " damaged: " + zip_file_strerror(file);
  if (got > 0) error = "part " + name + " too large";
  zip_fclose(file);
  return got == 0;
}

// The new archive is made inside a buffer source that libzip writes on
// close: unchanged entries are copied there without being inflated.
bool RewriteZip(std::string_view archive, const std::vector<TZipPart>& parts, std::string& out,
                std::string& error) {
  zip_error_t zip_error;
  zip_error_init(&zip_error);
  // libzip frees the old buffer when it commits the new archive, so it gets
  // a copy of its own in memory from malloc.
  void* copy = archive.empty() ? nullptr : std::malloc(archive.size());
  if (copy != nullptr) std::memcpy(copy, archive.data(), archive.size());
  zip_source_t* source =
      zip_source_buffer_create(copy, copy != nullptr ? archive.size() : 0, 1, &zip_error);
  if (source == nullptr) std::free(copy);
  zip_t* zip = nullptr;
  if (source != nullptr) {
    zip = zip_open_from_source(source, archive.empty() ? ZIP_CREATE | ZIP_TRUNCATE : 0, &zip_error);
    // The archive owns the source now; keep it alive past zip_close.
    if (zip != nullptr) zip_source_keep(source);
  }
  bool ok = zip != nullptr;
  if (!ok) error = "cannot rewrite the archive: " + ZipErrorText(&zip_error);
  for (size_t i = 0; ok && i < parts.size(); ++i) ok = PutPart(zip, parts[i], error);
  if (ok && zip_close(zip) < 0) {
    error = std::string("cannot write the archive: ") + zip_strerror(zip);
    ok = false;
  }
  if (!ok && zip != nullptr) zip_discard(zip);
  if (ok) ok = ReadSource(source, out, error);
  if (source != nullptr) zip_source_free(source);
  zip_error_fini(&zip_error);
  return ok;
}

}  // namespace qv
