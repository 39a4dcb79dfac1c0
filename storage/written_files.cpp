/*
 * Builds the TWrittenFiles entries that a storage option declares. The data files come from a
 * group setup, and the GOES and RTU quality logs come from the storage context.
 * DataAndQualityFiles puts the data entry first, then calls AddQualityLogFiles. Every entry shares
 * one format, and the data picture's extension is the default.
 */
#include "storage/written_files.h"

#include "storage/files/file_name_parts.h"

namespace qv {

const char* WrittenFilesRoleText(TWrittenFiles::TRole role) {
  switch (role) {
    case TWrittenFiles::TRole::kData:
      return "data files";
    case TWrittenFiles::TRole::kBackupLog:
      return "backup logs";
    case TWrittenFiles::TRole::kGoesQualityLog:
      return "GOES quality logs";
    // Covers kRtuQualityLog, and also any value outside the four named roles.
    default:
      return "RTU quality logs";
  }
}

TWrittenFiles SetupDataFiles(const TRuraDodudGroupSetup& setup, TWrittenFiles::TRole role,
                             TWrittenFiles::TFormat format, TStationNameStyle style) {
  // The braced values must follow the struct's member order: Role, Format, Picture, Folder,
  // DefaultExtension, Mode, Style.
  return {role,
          format,
          setup.FileNamePicture,
          setup.LogFolder,
          PictureExtension(setup.FileNamePicture),
          setup.FileNameMode,
          style};
}

std::vector<TWrittenFiles> DataAndQualityFiles(const TRuraDodudGroupSetup& setup,
                                               const TStorageContext& context,
                                               TWrittenFiles::TFormat format) {
  std::vector<TWrittenFiles> files{
      SetupDataFiles(setup, TWrittenFiles::TRole::kData, format, TStationNameStyle::kBlank)};
  AddQualityLogFiles(context, format, PictureExtension(setup.FileNamePicture), files);
  return files;
}

void AddQualityLogFiles(const TStorageContext& context, TWrittenFiles::TFormat format,
                        std::string_view default_extension, std::vector<TWrittenFiles>& files) {
  const auto add = [&](const TQualityLogLocation& log, TWrittenFiles::TRole role) {
    // A disabled log adds nothing, so `files` may end up holding only the data entry.
    if (!log.Enabled) return;
    // Quality logs always get mode 0 and the blank station style, whatever the data setup uses.
    files.push_back({role, format, log.Picture, log.Folder, std::string(default_extension), 0,
                     TStationNameStyle::kBlank});
  };
  // The GOES entry is appended before the RTU entry.
  add(context.GoesQualityLog, TWrittenFiles::TRole::kGoesQualityLog);
  add(context.RtuQualityLog, TWrittenFiles::TRole::kRtuQualityLog);
}

}  // namespace qv
