// The dated files a storage option writes, as the option declares them
// (TGenServer::WrittenFiles), so that the option list can see to it that no
// two options ever write one file.
#ifndef QV_STORAGE_WRITTEN_FILES_H_
#define QV_STORAGE_WRITTEN_FILES_H_

#include <string>
#include <string_view>
#include <vector>

#include "storage/files/station_file_name.h"
#include "storage/rura_dodud_group_setup.h"
#include "storage/storage_context.h"

namespace qv {

// One set of dated files: the names TDayFile (Picture, Folder,
// DefaultExtension) gives, with the station placed by Mode and Style.
struct TWrittenFiles {
  // What the files hold.
  enum class TRole { kData, kBackupLog, kGoesQualityLog, kRtuQualityLog };
  // How the files are written.
  enum class TFormat { kTextLines, kWorkbook, kXmlDocument };

  TRole Role = TRole::kData;
  TFormat Format = TFormat::kTextLines;
  std::string Picture;
  std::string Folder;
  std::string DefaultExtension;
  int Mode = 0;
  TStationNameStyle Style = TStationNameStyle::kBlank;
};

// The words for a role in messages: "data files", "backup logs", "GOES
// quality logs", "RTU quality logs".
const char* WrittenFilesRoleText(TWrittenFiles::TRole role);

// Whether `role` is one of the two quality logs, whose files the family's
// decoder and RTU setups name for every option alike.
inline bool IsQualityLog(TWrittenFiles::TRole role) {
  return role == TWrittenFiles::TRole::kGoesQualityLog ||
         role == TWrittenFiles::TRole::kRtuQualityLog;
}

// The data files of `setup` (LogFolder + FileNamePicture, the picture's
// extension as default, FileNameMode), in `role`, `format` and `style`.
TWrittenFiles SetupDataFiles(const TRuraDodudGroupSetup& setup, TWrittenFiles::TRole role,
                             TWrittenFiles::TFormat format, TStationNameStyle style);

// The files of a store that writes its data files by `setup` (blank style)
// and both quality logs of `context`, all in `format`, with the data
// picture's extension as default (the log and workbook stores).
std::vector<TWrittenFiles> DataAndQualityFiles(const TRuraDodudGroupSetup& setup,
                                               const TStorageContext& context,
                                               TWrittenFiles::TFormat format);

// Appends the GOES and the RTU quality logs of `context` (each only when
// its quality texts are stored), written in `format` with
// `default_extension` for a picture without one.
void AddQualityLogFiles(const TStorageContext& context, TWrittenFiles::TFormat format,
                        std::string_view default_extension, std::vector<TWrittenFiles>& files);

}  // namespace qv

#endif  // QV_STORAGE_WRITTEN_FILES_H_
