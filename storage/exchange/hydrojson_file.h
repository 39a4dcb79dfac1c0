// One HydroJSON document on disk that grows a point at a time and is a
// whole, valid document after every point: one object per site and one
// series per sensor however the readings of different stations and sensors
// interleave.
//
// Each series but the document's last is followed by room: white space,
// which JSON allows between any two tokens. A point is written in one
// positioned write at the end of its series' values, together with the
// series' new tail (count, span, closing brace), into that room; the rest
// of the file does not move. The last series grows at the end of the file,
// its tail followed by the document's closing braces in the same write.
// When another series has no room left, or a site or series is new, the
// document is written again whole with fresh room for every series (as
// much as its values take, at least kMinRoom bytes) under a temporary name
// and renamed over the file, so a crash leaves the old document or the new
// one. Room thus costs up to the size of the values again; the rewrites
// are rare (the room doubles each time). The room is not written into
// when one station's sensor reports alone, which keeps that common case as
// cheap as an append (on ext4, writes into pages written a moment before
// cost far more than writes at the end of a file).
//
// Closing writes the document once more without room. An existing file
// is read once when opened: a document of this shape is
// taken up (and written again with room); anything else is refused and
// left as it is.
#ifndef QV_STORAGE_EXCHANGE_HYDROJSON_FILE_H_
#define QV_STORAGE_EXCHANGE_HYDROJSON_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "env/env.h"
#include "storage/exchange/exchange_series.h"

namespace qv {

class THydroJsonFile {
 public:
  // The least room a series gets after a rewrite, in bytes.
  static constexpr size_t kMinRoom = 512;

  THydroJsonFile() = default;
  ~THydroJsonFile() { Close(); }
  THydroJsonFile(const THydroJsonFile&) = delete;
  THydroJsonFile& operator=(const THydroJsonFile&) = delete;

  // Opens the native path `path` (its folder must exist): a missing or
  // empty file becomes an empty document. False, and closed, with `error`
  // saying why, when the file cannot be read or written or is not a
  // HydroJSON document of this program's shape.
  bool Open(const std::string& path, TEnv& env, std::string& error);
  // Adds `point` to the series of `series`' station and sensor (the site
  // and series are made from `series` when new; their points are not
  // written). False, and closed, with `error`, when the file cannot be
  // written; the file then still holds the document as it was.
  bool Append(const TExchangeSeries& series, const TExchangePoint& point, std::string& error);
  // Writes the document once more without room and closes the file; false
  // when that failed (the file then holds the document with its room).
  // True when not open.
  bool Close();

  bool IsOpen() const { return file_ != nullptr; }
  const std::string& Path() const { return path_; }
  // How many times the document was written whole since Open (tests, bench).
  size_t Rewrites() const { return rewrites_; }

 private:
  // A series as it lies in the file. Texts are JSON texts.
  struct TSeries {
    std::string Key;    // the sensor
    std::string Fixed;  // HydroJsonSeriesFixed
    size_t Count = 0;
    std::string Start;  // "null" with no points
    std::string End;
    uint64_t ValuesBegin = 0;  // the values between "[" and "]"
    uint64_t ValuesEnd = 0;
    uint64_t TailEnd = 0;  // after the series' closing brace
    uint64_t RoomEnd = 0;  // after its room
  };
  struct TSite {
    std::string Key;   // the station
    std::string Body;  // AppendHydroJsonSiteBody
    std::vector<TSeries> Series;
  };

  bool Take(const std::string& content, std::string& error);
  bool TakeSite(const std::string& content, size_t key_begin, size_t key_end, size_t value_begin,
                size_t value_end, std::string& error);
  // The place of the series' station and sensor, made when new (`added`).
  TSeries& SeriesOf(const TExchangeSeries& series, bool& added);
  TSeries& FindOrAdd(const TExchangeSeries& series, bool& added);
  // Writes the document again with room for every series (none when not
  // `room`); the values come from `content` (the file as it is) at each
  // series' place.
  bool Rewrite(const std::string& content, size_t least_room, std::string& error, bool room = true);
  bool Fail(std::string& error, const std::string& why);

  std::string path_;
  TEnv* env_ = nullptr;
  std::unique_ptr<TRandomFile> file_;
  std::vector<TSite> sites_;
  // The series last appended to (null when none or the places moved).
  TSeries* last_ = nullptr;
  std::string last_station_;
  std::string last_sensor_;
  size_t rewrites_ = 0;
  std::string buffer_;  // the text of one append
};

}  // namespace qv

#endif  // QV_STORAGE_EXCHANGE_HYDROJSON_FILE_H_
