/*
 * Writes each reading as one record of its format into a dated file, one file per station when the
 * name mode asks for it. StoreValue runs a reading through the gate, time reading and the format's
 * Holds check. MakeRecord then fills the shared Record, and WriteRecord appends it through Files
 * to the name FileFor picks. Station and sensor setup is asked from the look-up once and cached in
 * Stations until Prepare clears it. Each series also keeps the UTC time of its last written
 * record, which feeds the system-zone offset of the next one.
 */
#include "storage/exchange/exchange_store.h"

#include <utility>

#include "env/env.h"
#include "storage/exchange/utc_offset.h"
#include "storage/files/dated_file_purge.h"
#include "storage/files/file_name_parts.h"
#include "storage/files/station_file_name.h"
#include "storage/setup_lookup.h"
#include "storage/time_tag.h"
#include "text/formatter.h"
#include "text/text_helpers.h"

namespace qv {

namespace {

// "%p" in each text is filled by the purge with the file's path.
constexpr TPurgeTexts kExchangePurgeTexts{"Deleted exchange file - \"%p\"",
                                          "Unable to delete exchange file - \"%p\"",
                                          "Unable to delete exchange files"};

// An empty setup field is absent rather than read. A text that does not read as a finite number is
// also absent.
std::optional<double> SetupNumber(const std::string& text) {
  return text.empty() ? std::nullopt : ReadingNumber(text);
}

}  // namespace

TExchangeStore::TExchangeStore(const TRuraDodudGroupSetup& setup, TStorageContextPtr context,
                               std::unique_ptr<TExchangeFormat> format)
    : TReadingTextStore(setup, std::move(context)),
      Format_(std::move(format)),
      Files(Format_->MakeFiles(kMaxOpenFiles)) {}

TExchangeStore::~TExchangeStore() { Files->CloseAll(); }

void TExchangeStore::Prepare() {
  Files->CloseAll();
  Files->UseFileEnv(Context().Env());
  // The picture's own extension wins, and the format's default is used only when it has none.
  Extension = PictureExtension(Setup.FileNamePicture);
  if (Extension.empty()) Extension = Format_->DefaultExtension();
  DayName = TDayFile(Setup.FileNamePicture, Setup.LogFolder, Extension);
  FileName.clear();
  FileStation.clear();
  Stations.clear();
  // Clearing Stations makes the setup be asked again after a setup change. Clearing Reported lets
  // each unheld station or sensor be reported once more.
  Reported.clear();
}

// Nothing is opened here, and the application name is not used.
bool TExchangeStore::Connect(const std::string&, std::string& ErrorText) {
  CopySelections();
  ErrorText.clear();
  Connected = true;
  return true;
}

std::vector<TWrittenFiles> TExchangeStore::WrittenFiles() const {
  TWrittenFiles files = SetupDataFiles(Setup, TWrittenFiles::TRole::kData, Format_->FileKind(),
                                       TStationNameStyle::kBlank);
  files.DefaultExtension = Extension.empty() ? Format_->DefaultExtension() : Extension;
  return {files};
}

bool TExchangeStore::Disconnect() {
  FileName.clear();
  // Clearing FileName forces the next write to work out its file name again.
  return Files->CloseAll();
}

bool TExchangeStore::RemoveFile(const std::string& FileName_, bool) {
  const std::string name = NameInFolder(FileName_, Setup.LogFolder);
  // The open files are closed first, so this store does not hold the file it removes. A failed
  // close refuses the removal.
  if (!ObjectExists(name) || !Disconnect()) return false;
  const std::string path = NativePath(name);
  return Context().Env()->Exists(path) && Context().Env()->Remove(path);
}

bool TExchangeStore::ObjectExists(const std::string& Name) {
  return Context().Env()->Exists(NativePath(NameInFolder(Name, Setup.LogFolder)));
}

bool TExchangeStore::StoreDataValue(const std::string& Station, const std::string& Sensor,
                                    const std::string& DataType, const std::string& TimeTag,
                                    const std::string& Value, bool IsText, std::string& InfoText,
                                    std::string& ErrorText) {
  return StoreValue(false, Station, Sensor, DataType, TimeTag, Value, IsText, InfoText, ErrorText);
}

bool TExchangeStore::StoreAlarmValue(const std::string& Station, const std::string& Sensor,
                                     const std::string& DataType, const std::string& TimeTag,
                                     const std::string& Value, bool IsText, std::string& InfoText,
                                     std::string& ErrorText) {
  return StoreValue(true, Station, Sensor, DataType, TimeTag, Value, IsText, InfoText, ErrorText);
}

bool TExchangeStore::StoreValue(bool Alarm, const std::string& Station, const std::string& Sensor,
                                const std::string& DataType, const std::string& TimeTag,
                                const std::string& Value, bool IsText, std::string& InfoText,
                                std::string& ErrorText) {
  std::string time_tag = TimeTag;
  // A value means the gate decided for itself (for example paused or declined) and its answer is
  // returned as is. The gate may also rewrite the copied time tag.
  if (const std::optional<bool> answer = GateReading(
          TGateRule{}, Station, Sensor, DataType, time_tag, Value, IsText, InfoText, ErrorText)) {
    return *answer;
  }
  TimeValue time = 0;
  if (!ReadingTimeOrRefuse(*Context().Env(), time_tag, Station,
                           FormatText("%p,%p.%p,%p", TimeTag, Station, Sensor, Value), time,
                           ErrorText)) {
    return false;
  }
  TExchangeRecord& record = MakeRecord(Station, Sensor, time, Value, IsText, DataType);
  record.Alarm = Alarm;
  std::string why, reported_as;
  if (!Format_->Holds(record, why, reported_as)) {
    // Said once per station or sensor; its further readings pass quietly.
    DeclineUnheldSensor();
    ErrorText.clear();
    // Reported is keyed by the format's reported_as text, so only the first refusal for that key
    // fills ErrorText. Later refusals return false with ErrorText empty.
    if (Reported.insert(reported_as).second) ErrorText = why;
    return false;
  }
  // When the gate left the tag empty, a tag formatted from the time read is used in the messages
  // instead.
  return WriteRecord(record, time_tag.empty() ? FormatText("%j", time) : time_tag, InfoText,
                     ErrorText);
}

// The record is one object filled afresh for every reading: its texts keep
// their buffers, so a reading costs no allocation once the names are known.
TExchangeRecord& TExchangeStore::MakeRecord(const std::string& Station, const std::string& Sensor,
                                            TimeValue Time, const std::string& Value, bool IsText,
                                            const std::string& DataType) {
  // Looking up the state also asks the setup the first time a station or sensor is seen.
  TStationState& station = StationState(Station);
  TSeriesState& series = SeriesState(station, Station, Sensor);
  TExchangeRecord& record = Record;
  record.Station = Station;
  record.Sensor = Sensor;
  record.StationSetup = station.Setup;
  record.SensorSetup = series.Setup;
  record.LocalTime = Time;
  record.Value = Value;
  record.IsText = IsText;
  record.Number = IsText ? std::nullopt : ReadingNumber(Value);
  // Record is reused, so Quality and Alarm must be reset. Otherwise the previous reading's values
  // would carry into this one.
  record.Quality.clear();
  record.Alarm = false;
  record.Source = DataType;
  // A fixed offset from the station setup wins. Otherwise the system zone decides, with the
  // series' last UTC second used to tell the two occurrences of a repeated autumn hour apart.
  record.UtcOffset = station.FixedOffset ? *station.FixedOffset
                                         : SystemZoneOffset(WallSeconds(Time), series.LastUtc);
  return record;
}

bool TExchangeStore::WriteRecord(const TExchangeRecord& record, const std::string& TimeTag,
                                 std::string& InfoText, std::string& ErrorText) {
  const std::string& name = FileFor(record.LocalTime, record.Station);
  std::string why;
  if (!Files->Append(name, *Format_, record, why)) {
    ErrorText =
        FormatText("Unable to write %p file \"%p\" - data for \"%p.%p\" at %p not stored: %p",
                   Format_->Name(), name, record.Station, record.Sensor, TimeTag, why);
    return false;
  }
  // LastUtc moves only after a successful append, so the next reading of the series is placed
  // against the last written record.
  TStationState& station = StationState(record.Station);
  SeriesState(station, record.Station, record.Sensor).LastUtc = record.UtcSeconds();
  InfoText.assign("Written ")
      .append(Format_->Name())
      .append(" data for: \"")
      .append(record.Station)
      .append("\" for ")
      .append(TimeTag);
  return true;
}

const std::string& TExchangeStore::FileFor(TimeValue time, const std::string& station) {
  // A period change matters only when the picture has a date part; a name without one keeps one
  // file.
  const bool new_period = DayName.HasDatePart() && DayName.PeriodChanged(time);
  const bool station_named = Setup.FileNameMode >= 1 && Setup.FileNameMode <= 3;
  // For example, under mode 2 readings for STN1 then STN2 get two names, while under mode 0 both
  // stay in one file until the period changes. The returned reference is the member itself and
  // changes on the next call.
  if (new_period || FileName.empty() || (station_named && station != FileStation)) {
    FileName = StationFileName(DayName.FileNameFor(time), station, Setup.FileNameMode,
                               TStationNameStyle::kBlank);
    FileStation = station;
  }
  return FileName;
}

std::string TExchangeStore::SetupText(const std::string& key) {
  std::string value;
  // A failed look-up and an empty setting both give "", so callers cannot tell them apart.
  return QuerySetup(key, value) ? value : std::string();
}

TExchangeStore::TStationState& TExchangeStore::StationState(const std::string& Station) {
  const auto found = Stations.find(Station);
  if (found != Stations.end()) return found->second;
  // Builds the station key from the field name; an empty sensor part marks a station key.
  const auto field = [&](const char* name) {
    return SetupText(SetupKey("STATION", Station, "", name));
  };
  TStationState state;
  TExchangeStation& station = state.Setup;
  station.SHEF_ID = field("SHEF_ID");
  station.SITE_LONG_NAME = field("SITE_LONG_NAME");
  station.LATITUDE = SetupNumber(field("LATITUDE"));
  station.LONGITUDE = SetupNumber(field("LONGITUDE"));
  station.TZONE_CODE = field("TZONE_CODE");
  if (const std::optional<double> offset = SetupNumber(field("GMT_OFFSET"))) {
    // The cast drops any fraction toward zero: "-5.5" gives -5.
    station.GMT_OFFSET = static_cast<int>(*offset);
  }
  state.FixedOffset = StationFixedOffset(station);
  // Map references stay valid when other entries are inserted. MakeRecord and WriteRecord rely on
  // that while SeriesState adds sensors to this station.
  return Stations.emplace(Station, std::move(state)).first->second;
}

TExchangeStore::TSeriesState& TExchangeStore::SeriesState(TStationState& station,
                                                          const std::string& Station,
                                                          const std::string& Sensor) {
  const auto found = station.Series.find(Sensor);
  if (found != station.Series.end()) return found->second;
  TSeriesState series;
  // A series is first seen here, so its two sensor settings are asked once and kept in the
  // station's Series map.
  series.Setup.SHEF_PE_CODE = SetupText(SetupKey("Sensor", Station, Sensor, "SHEF_PE_CODE"));
  series.Setup.UNITS = SetupText(SetupKey("Sensor", Station, Sensor, "UNITS"));
  return station.Series.emplace(Sensor, std::move(series)).first->second;
}

const TExchangeStation& TExchangeStore::StationSetup(const std::string& Station) {
  return StationState(Station).Setup;
}

const TExchangeSensor& TExchangeStore::SensorSetup(const std::string& Station,
                                                   const std::string& Sensor) {
  return SeriesState(StationState(Station), Station, Sensor).Setup;
}

bool TExchangeStore::PurgeOldData(std::string& InfoText, std::string& ErrorText) {
  // Only files with this store's extension and blank station style are purged, using the texts
  // above for the messages.
  return PurgeDatedFiles(*this, *Context().Env(), Extension, TStationNameStyle::kBlank,
                         kExchangePurgeTexts, InfoText, ErrorText);
}

}  // namespace qv
