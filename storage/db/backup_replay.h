// The replay of backup logs: the readings a database store could not write
// and kept in its backup log files are written back through the store's own
// data operation once its connection is back. A file is taken in hand by
// renaming it "<name>.replaying" (so that readings failing anew go to a
// fresh file of the old name) and, once every line was tried, renamed
// "<name>.replayed": moved aside, never deleted. A file found still
// ".replaying" (the process ended half-way) is replayed again from its
// first line not tried (a stop, and the end of the replay with its store,
// cut the lines tried from it), or from its first line after a crash; the
// SQL writes are upserts, so that is harmless.
//
// The replay works in passes of a bounded number of readings, so that the
// storage worker can run it between batches of live readings, and reads a
// file a window of lines at a time: a backup log of a long outage may hold
// millions of readings, and its replay takes little memory all the same.
#ifndef QV_STORAGE_DB_BACKUP_REPLAY_H_
#define QV_STORAGE_DB_BACKUP_REPLAY_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "env/env.h"
#include "env/line_reader.h"

namespace qv {

// A reading taken back from a backup log line.
struct TBackupReading {
  std::string TimeTag, Station, Sensor, Value;
};

// Takes a backup log line ("T,STN.SEN,T,STN.SEN,VALUE": a log line whose
// value repeats time, station and sensor; line end already removed) apart.
// False when the line is no backup line.
bool ParseBackupLine(std::string_view line, TBackupReading& reading);

// What became of one reading written back.
enum class TReplayOutcome {
  kStored,    // the store has it
  kFailed,    // not stored; the store's fault path kept it in a backup log
  kDeclined,  // the store's filter does not take it; nothing is kept
  kDown,      // not stored (kept as kFailed) and the store cannot be reached
};

// Writes a chunk of readings of one file back into their store, in order,
// and appends one outcome per reading tried to `outcomes`. It may stop
// early, after a reading found the store out of reach (kDown): the readings
// not tried are offered again later. `ErrorText` gets the store's first
// message for a reading not stored.
using TReplayStore =
    std::function<void(std::span<const TBackupReading> readings,
                       std::vector<TReplayOutcome>& outcomes, std::string& ErrorText)>;

// Whether the replay must end its pass now (the worker is asked to stop);
// an empty one never asks.
using TStopAsked = std::function<bool()>;

// The files a replay looks at, in the order to replay them (native paths).
using TBackupLister = std::function<std::vector<std::string>()>;

// What one pass did.
struct TReplayPass {
  int Replayed = 0;     // readings that came back into the store
  int Failed = 0;       // readings tried and kept in a backup log again
  int Declined = 0;     // readings the store's filter turned away
  bool Worked = false;  // a reading was tried or a file taken in hand
};

// The files of a store's backup log folder, measured: those that wait for
// the replay (the one in hand too) and those moved aside after it.
struct TBackupFolderSize {
  uint64_t WaitingBytes = 0;
  uint64_t WaitingFiles = 0;
  uint64_t ReplayedBytes = 0;
};

class TBackupReplay {
 public:
  // How long a file whose readings failed again rests before it is tried
  // anew, how long the replay waits once the database was found out of
  // reach, and the time between two looks for new backup files.
  static constexpr std::chrono::seconds kPause{60};
  // The most readings of the file in hand held in memory at once.
  static constexpr size_t kWindow = 4096;

  // Replays the files `lister` names through `env`; the first pass looks
  // at once.
  TBackupReplay(TBackupLister lister, TEnv* env);
  // Cuts the lines tried from the file in hand: a store built anew (a
  // parameter refresh rebuilds the stores) goes on with the first reading
  // not tried, also when the worker stopped between two passes.
  ~TBackupReplay();
  TBackupReplay(const TBackupReplay&) = delete;
  TBackupReplay& operator=(const TBackupReplay&) = delete;

  // The store's connection is back: the next pass looks at once.
  void ConnectionBack() { next_look_ = {}; }

  // Tries up to `budget` readings, handed to `store` in chunks (at most one
  // per file). `before_move` runs before a file is
  // renamed (the store closes its backup log's open files there, so that
  // they are reopened under the old name). `stop_asked` is looked at before
  // each chunk (the store looks at it between readings too): once it asks,
  // the pass ends and the lines already tried are cut from the file in
  // hand, so that a replay taken up again (by a store built anew, or after
  // a restart) goes on with the first reading not tried. Messages: InfoText
  // gets one line per file finished ("Backup log file ... replayed: N
  // readings came back, M stay in the backup log") or paused; ErrorText the
  // first failure.
  TReplayPass Run(size_t budget, const TReplayStore& store,
                  const std::function<void()>& before_move, const TStopAsked& stop_asked,
                  std::string& InfoText, std::string& ErrorText);

  // Whether a file is in hand (taken, not yet finished).
  bool InHand() const { return !current_.empty(); }

  // Lists the backup files of a store: the unfinished "*.replaying" files
  // of `folder`, then every file `dated` lists.
  static std::vector<std::string> WithUnfinished(TEnv& env, const std::string& folder,
                                                 const std::vector<std::string>& dated);
  // Every file of `folder` that is not moved aside, unfinished ones first;
  // for a replay by hand of a folder of backup logs.
  static std::vector<std::string> FolderFiles(TEnv& env, const std::string& folder);
  // Measures `folder` (a native path); a missing folder measures nothing.
  static TBackupFolderSize MeasureFolder(TEnv& env, const std::string& folder);

 private:
  using Clock = std::chrono::steady_clock;
  // Takes the next file in hand; false when there is none.
  bool TakeNext(const std::function<void()>& before_move, std::string& ErrorText);
  // Reads `path` through once; false when it cannot be read or holds
  // lines that are no backup lines (a file shared with a log option).
  bool Check(const std::string& path, std::string& ErrorText);
  // Opens the file in hand for reading from its start; no window yet.
  bool Open();
  // Reads the next window of the file in hand into lines_ (the lines tried
  // are dropped); false on a read error.
  bool ReadWindow();
  // Puts the file in hand down after a read error: the lines tried are cut
  // from it and it rests before it is taken up again.
  void PutDown(std::string& ErrorText);
  // Closes the file in hand and forgets its lines.
  void ReleaseFile();
  // Offers the next chunk of the file in hand (at most `budget` readings)
  // to `store` and counts the outcomes; false when the store was found out
  // of reach (the replay pauses). A chunk the store left untried for a stop
  // (`stopped`) is no sign of a store out of reach.
  bool RunChunk(size_t& budget, TReplayPass& pass, const TReplayStore& store,
                const std::function<bool()>& stopped, std::string& InfoText,
                std::string& ErrorText);
  // Counts the outcomes of a chunk in `pass` and in the file's counts; true
  // when one found the store out of reach.
  bool Count(const std::vector<TReplayOutcome>& outcomes, TReplayPass& pass);
  // Rests until the next look and says so.
  void Pause(std::string& InfoText);
  // Removes the lines tried from the file in hand (its text is replaced
  // at once, never half-written).
  void CutReplayed(std::string& ErrorText);
  // Renames the finished file "<name>.replayed" and reports it.
  void Finish(std::string& InfoText, std::string& ErrorText);

  TBackupLister lister_;
  TEnv* env_;
  Clock::time_point next_look_{};
  std::set<std::string> passed_over_;  // files refused once, not offered again
  // Files whose readings failed again, with the time they may be tried anew.
  std::map<std::string, Clock::time_point> resting_;
  std::string current_;                // the ".replaying" file in hand
  std::string original_;               // its name before the replay
  std::unique_ptr<TRandomFile> file_;  // current_, open for reading
  std::unique_ptr<TLineReader> reader_;
  bool read_all_ = false;  // reader_ reached the end of the file
  uint64_t read_to_ = 0;   // the offset after the last line read
  // The window: readings read from the file in hand, with the offset of
  // each line's start.
  std::vector<TBackupReading> lines_;
  std::vector<uint64_t> starts_;
  size_t next_ = 0;          // the next reading of lines_ to try
  TReplayPass file_counts_;  // over the whole file in hand
};

}  // namespace qv

#endif  // QV_STORAGE_DB_BACKUP_REPLAY_H_
