// Cache of single setup values, so that the look-ups made for every reading
// do not each cost a round trip to the setup application.
#ifndef QV_SETUP_SETUP_VALUE_CACHE_H_
#define QV_SETUP_SETUP_VALUE_CACHE_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qv {

// Holds the setup application's answers by key. An answer older than the
// maximum age is not given out, so a value changed without an event is
// picked up within that age. Thread-safe.
class TSetupValueCache {
 public:
  using Clock = std::chrono::steady_clock;
  using NowFunction = std::function<Clock::time_point()>;

  static constexpr std::chrono::milliseconds kDefaultMaxAge{60000};
  // Above this many entries the cache starts afresh rather than grow on.
  static constexpr size_t kMaxEntries = 100000;

  // `now` replaces the steady clock (tests).
  explicit TSetupValueCache(std::chrono::milliseconds max_age = kDefaultMaxAge,
                            NowFunction now = Clock::now);

  // True and the answer when `key` holds an answer younger than the maximum age.
  bool Find(std::string_view key, std::string& answer) const;
  // True and the last answer stored for `key`, however old (for use while
  // the setup application cannot be asked again).
  bool FindLast(std::string_view key, std::string& answer) const;
  // Remembers the answer for `key`, stamped now. Does nothing when the
  // maximum age is zero (caching off).
  void Store(std::string_view key, std::string answer);
  // Forgets every answer.
  void Clear();
  size_t Size() const;

  // A maximum age of zero turns caching off.
  void SetMaxAge(std::chrono::milliseconds max_age);
  std::chrono::milliseconds MaxAge() const;

 private:
  struct Entry {
    std::string Answer;
    Clock::time_point Stored;
  };
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
  };

  const NowFunction now_;
  mutable std::mutex mutex_;
  // State below is protected by mutex_.
  std::chrono::milliseconds max_age_;
  std::unordered_map<std::string, Entry, KeyHash, std::equal_to<>> entries_;
};

}  // namespace qv

#endif  // QV_SETUP_SETUP_VALUE_CACHE_H_
