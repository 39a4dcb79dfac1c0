// TOptionWatch: what the last connect and the last data-value store of one
// storage option came to, for the health items. The worker writes it while
// the main thread reads it, so every field is atomic.
#ifndef QV_STORAGE_OPTION_WATCH_H_
#define QV_STORAGE_OPTION_WATCH_H_

#include <atomic>
#include <cstdint>
#include <string_view>

namespace qv {

// The state an option shows in the health items.
enum class TOptionState { kConnected, kDisconnected, kFailing, kPaused };

// "connected", "disconnected", "failing" or "paused".
std::string_view OptionStateName(TOptionState state);

// An option's answers to data values.
struct TOptionCounts {
  uint64_t Stored = 0;
  uint64_t NotStored = 0;
  uint64_t Declined = 0;  // its storage filter turned them away
};

class TOptionWatch {
 public:
  // A connect of the option and whether it succeeded.
  void NoteConnect(bool connected);
  // A disconnect on purpose (a refresh, a reconnect).
  void NoteDisconnect();
  // The option's answer to a data value; `declined` when its storage
  // filter refused it (neither a success nor a failure). `now` is seconds
  // since the Unix epoch.
  void NoteStore(bool stored, bool declined, int64_t now);

  // Connected and its last store did not fail: kConnected; a connect that
  // failed or a failed last store: kFailing; disconnected on purpose:
  // kDisconnected. `paused` (storage paused) wins over the rest.
  TOptionState State(bool paused) const;
  // Seconds since the Unix epoch of the last successful store; 0 for none.
  int64_t LastSuccess() const { return last_success_.load(); }
  // The answers NoteStore was given since the watch was made, plus those
  // added by AddCounts. A rolled-back batch's readings count again when
  // they are stored anew.
  TOptionCounts Counts() const;
  // Carries the counts of the option's earlier watch (a refresh made the
  // option anew) into this one.
  void AddCounts(const TOptionCounts& counts);

 private:
  std::atomic<bool> connect_failed_{false};
  std::atomic<bool> connected_{false};
  std::atomic<bool> last_store_ok_{true};
  std::atomic<int64_t> last_success_{0};
  std::atomic<uint64_t> stored_count_{0};
  std::atomic<uint64_t> not_stored_count_{0};
  std::atomic<uint64_t> declined_count_{0};
};

}  // namespace qv

#endif  // QV_STORAGE_OPTION_WATCH_H_
