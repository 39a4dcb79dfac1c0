/*
 * Keeps one HydroJSON document on disk whole after every appended point. Open reads any existing
 * file, and Take and TakeSite scan it into sites_, where each TSeries holds its key, fixed tail
 * text, count, timestamps and byte offsets in the file. Rewrite then writes the whole document
 * again with room after each series and reopens it for positioned writes. Append finds the series
 * through SeriesOf and writes the new point and tail into that series' room in one WriteAt; it
 * falls back to Rewrite when the series is new or its room is too small. Close rewrites without
 * room, and Fail closes the file and forgets the sites.
 */
#include "storage/exchange/hydrojson_file.h"

#include <algorithm>

#include "storage/exchange/hydrojson_scan.h"
#include "storage/exchange/hydrojson_writer.h"

namespace qv {

namespace {

// What follows the room of the document's last series.
constexpr std::string_view kClosing = "}}\n}\n";

// True for an empty or all-white-space text, such as the empty content left for a missing file,
// which Open then treats as an empty document.
bool IsBlank(const std::string& content) { return SkipJsonSpace(content, 0) == content.size(); }

// The quoted, escaped JSON form of a text, the form in which site and series keys are stored and
// compared; for example STN1 becomes "STN1" with its quotes.
std::string JsonText(std::string_view text) {
  std::string json;
  AppendJsonString(json, text);
  return json;
}

// A series object's member that must be there, or null.
const TJsonMember* Required(std::string_view text, const std::vector<TJsonMember>& members,
                            std::string_view key, char first) {
  const TJsonMember* member = FindJsonMember(text, members, key);
  // A member counts only when its value starts with `first`: '{' demands an object, '[' an array
  // and '"' a string. The rest of the value is not checked here.
  if (member == nullptr || text[member->Value.Begin] != first) return nullptr;
  return member;
}

}  // namespace

bool THydroJsonFile::Open(const std::string& path, TEnv& env, std::string& error) {
  // Close runs before path_ and env_ change, because it writes back the previous document through
  // them.
  Close();
  path_ = path;
  env_ = &env;
  std::string content;
  // A missing file leaves content empty; only an existing file that cannot be read is an error.
  if (env.Exists(path) && !env.ReadWholeFile(path, content)) {
    return Fail(error, "cannot be read");
  }
  // A refused document drops any sites taken so far, and since Rewrite never runs, the file stays
  // as it was.
  if (!IsBlank(content) && !Take(content, error)) {
    sites_.clear();
    last_ = nullptr;
    return false;
  }
  // Rewrite copies values out of content at the offsets Take recorded, so it must get the very
  // text that Take scanned.
  return Rewrite(content, 0, error);
}

bool THydroJsonFile::Take(const std::string& content, std::string& error) {
  TJsonSpan root;
  std::vector<TJsonMember> sites;
  // The whole text must be one object with only white space after it.
  if (!ScanJsonValue(content, 0, root) || SkipJsonSpace(content, root.End) != content.size() ||
      !JsonObjectMembers(content, root, sites)) {
    error = "HydroJSON document \"" + path_ + "\" is not a JSON object: it is left as it is";
    return false;
  }
  // Each member is a site. They are taken in file order, so the rewrite keeps that order, and the
  // first bad site stops the scan.
  for (const TJsonMember& site : sites) {
    if (!TakeSite(content, site.Key.Begin, site.Key.End, site.Value.Begin, site.Value.End, error))
      return false;
  }
  return true;
}

bool THydroJsonFile::TakeSite(const std::string& content, size_t key_begin, size_t key_end,
                              size_t value_begin, size_t value_end, std::string& error) {
  const std::string_view text = content;
  // Body starts with ": {" and gathers the site's other fields verbatim, so a rewrite keeps them
  // and moves "timeseries" to the end.
  TSite site{content.substr(key_begin, key_end - key_begin), ": {", {}};
  std::vector<TJsonMember> fields;
  std::vector<TJsonMember> series;
  const TJsonMember* timeseries = nullptr;
  if (JsonObjectMembers(text, {value_begin, value_end}, fields))
    timeseries = Required(text, fields, "\"timeseries\"", '{');
  if (timeseries == nullptr || !JsonObjectMembers(text, timeseries->Value, series)) {
    error = "HydroJSON document \"" + path_ + "\": site " + site.Key +
            " has no \"timeseries\" object: the file is left as it is";
    return false;
  }
  for (const TJsonMember& field : fields) {
    if (&field == timeseries) continue;
    site.Body.append(field.Key.Of(text)).append(": ").append(field.Value.Of(text)).append(", ");
  }
  site.Body += "\"timeseries\": {";
  for (const TJsonMember& one : series) {
    std::vector<TJsonMember> members;
    std::vector<TJsonSpan> values;
    const TJsonMember* list = nullptr;
    const TJsonMember* units = nullptr;
    const TJsonMember* parameter = nullptr;
    const TJsonMember* start = nullptr;
    const TJsonMember* end = nullptr;
    if (JsonObjectMembers(text, one.Value, members)) {
      list = Required(text, members, "\"values\"", '[');
      units = Required(text, members, "\"units\"", '"');
      parameter = Required(text, members, "\"parameter\"", '"');
      start = FindJsonMember(text, members, "\"start_timestamp\"");
      end = FindJsonMember(text, members, "\"end_timestamp\"");
    }
    // A series needs a values array, string units and parameter, and both timestamp members. Its
    // other members, including any stored count, are not kept and vanish on rewrite.
    if (list == nullptr || units == nullptr || parameter == nullptr || start == nullptr ||
        end == nullptr || !JsonArrayElements(text, list->Value, values)) {
      error = "HydroJSON document \"" + path_ + "\": series " + site.Key + "." +
              std::string(one.Key.Of(text)) +
              " is not one this program writes: the file is left "
              "as it is";
      return false;
    }
    TSeries place;
    place.Key = one.Key.Of(text);
    // Fixed is rebuilt from the stored units and parameter texts, so later tails match what the
    // writer produces.
    place.Fixed = HydroJsonSeriesFixed(units->Value.Of(text), parameter->Value.Of(text));
    // The count comes from the elements actually present, not from the file's count member.
    place.Count = values.size();
    place.Start = start->Value.Of(text);
    place.End = end->Value.Of(text);
    // The offsets bound the text strictly inside the brackets. For example, `[1, 2]` at offset 10
    // gives ValuesBegin 11 and ValuesEnd 15.
    place.ValuesBegin = list->Value.Begin + 1;
    place.ValuesEnd = list->Value.End - 1;
    site.Series.push_back(std::move(place));
  }
  sites_.push_back(std::move(site));
  return true;
}

THydroJsonFile::TSeries& THydroJsonFile::SeriesOf(const TExchangeSeries& series, bool& added) {
  added = false;
  // Readings of one series often come in a row.
  if (last_ != nullptr && last_station_ == series.Station && last_sensor_ == series.Sensor)
    return *last_;
  // last_ points into a site's Series vector, so it is valid only until that vector grows.
  last_ = &FindOrAdd(series, added);
  last_station_ = series.Station;
  last_sensor_ = series.Sensor;
  return *last_;
}

THydroJsonFile::TSeries& THydroJsonFile::FindOrAdd(const TExchangeSeries& series, bool& added) {
  const std::string station = JsonText(series.Station);
  const std::string sensor = JsonText(series.Sensor);
  added = false;
  auto site = std::find_if(sites_.begin(), sites_.end(),
                           [&](const TSite& one) { return one.Key == station; });
  if (site == sites_.end()) {
    // A new site's Body comes from the first series seen for its station; later series of that
    // station do not change it.
    TSite made{station, "", {}};
    AppendHydroJsonSiteBody(made.Body, series);
    site = sites_.insert(sites_.end(), std::move(made));
  }
  auto place = std::find_if(site->Series.begin(), site->Series.end(),
                            [&](const TSeries& one) { return one.Key == sensor; });
  if (place != site->Series.end()) return *place;
  added = true;
  // Inserting into Series can reallocate and move every TSeries of the site, so the cached pointer
  // must go; SeriesOf sets it again right after.
  last_ = nullptr;  // the series move when one is added
  TSeries made;
  made.Key = sensor;
  // The parameter is the sensor key, as in the writer's tail. The value offsets stay 0, an empty
  // span, so Rewrite copies nothing for a new series.
  made.Fixed = HydroJsonSeriesFixed(JsonText(series.Units), sensor);
  made.Start = made.End = "null";
  return *site->Series.insert(site->Series.end(), std::move(made));
}

bool THydroJsonFile::Rewrite(const std::string& content, size_t least_room, std::string& error,
                             bool room) {
  // Builds the whole new text in memory: each site is its Key, then its Body (ending with the
  // opening of "timeseries"), then its series.
  std::string text = "{";
  bool first_site = true;
  for (TSite& site : sites_) {
    text.append(first_site ? "\n" : ",\n").append(site.Key).append(site.Body);
    first_site = false;
    bool first_series = true;
    for (TSeries& series : site.Series) {
      text.append(first_series ? "\n  " : ",\n  ").append(series.Key).append(": {\"values\": [");
      first_series = false;
      const size_t size = series.ValuesEnd - series.ValuesBegin;
      const size_t begin = text.size();
      // The values are copied from the old text, then the offsets move to their place in the new
      // text, so afterwards every TSeries describes the new file.
      text.append(content, series.ValuesBegin, size);
      series.ValuesBegin = begin;
      series.ValuesEnd = text.size();
      AppendHydroJsonSeriesEnd(text, series.Fixed, series.Count, series.Start, series.End);
      series.TailEnd = text.size();
      // The document's last series grows at the end of the file instead.
      const bool last = &site == &sites_.back() && &series == &site.Series.back();
      // The room is the largest of kMinRoom, least_room (the pending append) and the values' own
      // size; for example, 2000 bytes of values get 2000 spaces. The last series, and a rewrite
      // without room, get none.
      text.append(last || !room ? 0 : std::max({kMinRoom, least_room, size}), ' ');
      series.RoomEnd = text.size();
    }
    // Closes the site's "timeseries" object and the site object.
    text += "}}";
  }
  text += "\n}\n";
  // The old handle is closed before the whole-file write replaces the file, and a new handle is
  // opened on the replacement.
  if (file_ != nullptr) file_->Close();
  file_.reset();
  if (!env_->WriteFileAtomic(path_, text)) return Fail(error, "cannot be written");
  file_ = env_->OpenRandom(path_, false);
  if (file_ == nullptr) return Fail(error, "cannot be opened");
  ++rewrites_;
  return true;
}

bool THydroJsonFile::Append(const TExchangeSeries& series, const TExchangePoint& point,
                            std::string& error) {
  if (file_ == nullptr) return Fail(error, "is not open");
  bool added = false;
  TSeries* place = &SeriesOf(series, added);
  std::string time;
  AppendJsonString(time, point.Time);
  buffer_.clear();
  // buffer_ holds the point, then the series' new tail with Count + 1 and this time as its end; on
  // the first point, this time is also its start.
  AppendHydroJsonPoint(buffer_, point, place->Count == 0);
  const size_t point_size = buffer_.size();
  AppendHydroJsonSeriesEnd(buffer_, place->Fixed, place->Count + 1,
                           place->Count == 0 ? time : place->Start, time);
  const size_t tail_size = buffer_.size() - point_size;
  // Compared by address; SeriesOf has just ensured that sites_ and this site's Series are not
  // empty.
  const bool last = place == &sites_.back().Series.back();
  // A new series has no place in the file yet, so it always forces a rewrite. Any other series but
  // the last rewrites when point and tail would pass its room. Because least_room is this append's
  // size, the room after a rewrite fits it, and place stays valid since Rewrite changes only
  // offsets.
  if (added || (!last && place->ValuesEnd + buffer_.size() > place->RoomEnd)) {
    std::string content;
    // The file is read back because Rewrite copies each series' values from it.
    if (!env_->ReadWholeFile(path_, content)) return Fail(error, "cannot be read");
    if (!Rewrite(content, buffer_.size(), error)) return false;
  }
  // Whatever is left of the old tail becomes white space.
  if (place->ValuesEnd + buffer_.size() < place->TailEnd)
    buffer_.append(place->TailEnd - place->ValuesEnd - buffer_.size(), ' ');
  // After a rewrite, only the last series can get here, since its RoomEnd equals its TailEnd. The
  // write then ends past the old end of the file, so no stale bytes remain after the new closing
  // braces.
  if (place->ValuesEnd + buffer_.size() > place->RoomEnd) {
    // The document's last series, which has no room, grows at the end of
    // the file: the closing braces follow its tail, in the same write.
    place->RoomEnd = place->ValuesEnd + buffer_.size();
    buffer_ += kClosing;
  }
  // One positioned write: point, new tail and any padding or closing braces together.
  if (!file_->WriteAt(place->ValuesEnd, buffer_)) return Fail(error, "cannot be written");
  if (place->Count == 0) place->Start = time;
  place->End = time;
  ++place->Count;
  // ValuesEnd moves past the point only; the tail just written follows it at tail_size bytes.
  place->ValuesEnd += point_size;
  place->TailEnd = place->ValuesEnd + tail_size;
  return true;
}

bool THydroJsonFile::Close() {
  if (file_ == nullptr) return true;
  // The room goes: a closed document is as small as a reader expects.
  std::string content;
  std::string error;
  // Reads the current file because Rewrite copies values from it; false means no room is written.
  if (!env_->ReadWholeFile(path_, content) || !Rewrite(content, 0, error, false)) {
    sites_.clear();
    last_ = nullptr;
    return false;
  }
  // Sync runs even though the rewrite already replaced the file, and the handle is closed whether
  // Sync succeeds or not.
  sites_.clear();
  last_ = nullptr;
  bool ok = file_->Sync();
  ok = file_->Close() && ok;
  file_.reset();
  return ok;
}

bool THydroJsonFile::Fail(std::string& error, const std::string& why) {
  // Every message names the path. The file is closed without a sync, and the sites are dropped.
  error = "HydroJSON document \"" + path_ + "\" " + why;
  if (file_ != nullptr) file_->Close();
  file_.reset();
  sites_.clear();
  last_ = nullptr;
  return false;
}

}  // namespace qv
