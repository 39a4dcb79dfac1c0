// Zip archives held in memory, over libzip: read the parts of one, and make
// a new one from an old one with some parts replaced. Nothing here touches
// a file; the workbook writes the bytes with the file seam.
#ifndef QV_PLATFORM_WORKBOOK_ZIP_ARCHIVE_H_
#define QV_PLATFORM_WORKBOOK_ZIP_ARCHIVE_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct zip;
struct zip_source;

namespace qv {

// A part's name in the archive and its content.
using TZipPart = std::pair<std::string, std::string>;

// The largest part read (a worksheet of a million rows fits easily); a
// larger one, or an archive claiming one, is refused.
inline constexpr size_t kZipMaxPartBytes = size_t{256} << 20;

// Reads parts of an archive in memory. The bytes must outlive the reader.
class TZipReader {
 public:
  TZipReader() = default;
  ~TZipReader();
  TZipReader(const TZipReader&) = delete;
  TZipReader& operator=(const TZipReader&) = delete;

  // Opens the archive in `bytes`; false, with `error`, when it is not one.
  bool Open(std::string_view bytes, std::string& error);
  // Whether the archive holds part `name` (ignoring case).
  bool Has(const std::string& name) const;
  // The content of part `name` (ignoring case); false when it is missing,
  // damaged or larger than kZipMaxPartBytes.
  bool Read(const std::string& name, std::string& out, std::string& error) const;

 private:
  zip* zip_ = nullptr;
};

// `archive` (empty for none) with each of `parts` replaced or added, every
// other entry copied unchanged, into `out`. False, with `error`, on failure.
bool RewriteZip(std::string_view archive, const std::vector<TZipPart>& parts, std::string& out,
                std::string& error);

}  // namespace qv

#endif  // QV_PLATFORM_WORKBOOK_ZIP_ARCHIVE_H_
