// A growable array of owned entries kept in key order, with binary search.
// Positional errors (an index outside the array, a capacity that cannot
// grow) throw TCollectionError; callers catch it at their operation's edge.
#ifndef QV_SERVING_SORTED_COLLECTION_H_
#define QV_SERVING_SORTED_COLLECTION_H_

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Raised with code -1 for an index outside the array and -2 for an overflow.
class TCollectionError : public std::runtime_error {
 public:
  TCollectionError(int code, int info)
      : std::runtime_error("collection error " + std::to_string(code)), code_(code), info_(info) {}
  int code() const { return code_; }
  int info() const { return info_; }

 private:
  int code_;
  int info_;
};

template <typename T>
class TSortedCollection {
 public:
  static constexpr int32_t kMaxCapacity = 0x1FFFFFFF;

  TSortedCollection(int32_t limit, int32_t delta) : Delta(delta) { SetLimit(limit); }
  virtual ~TSortedCollection() = default;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  int32_t Limit() const { return limit_; }
  int32_t Delta;
  bool Duplicates = false;

  // Reports a positional error; throws.
  virtual void Error(int code, int info) { throw TCollectionError(code, info); }
  // Releases an entry that leaves the collection.
  virtual void FreeItem(std::unique_ptr<T> entry) { entry.reset(); }
  // Position of the entry with the entry's key, or -1.
  virtual int32_t IndexOf(const T& entry) {
    int32_t index = 0;
    return Search(KeyOf(entry), index) ? index : -1;
  }
  // Inserts at the key's place; with Duplicates off an existing key leaves
  // the collection unchanged and the entry is released. Returns the
  // position, or -1 when nothing was inserted.
  virtual int32_t Insert(std::unique_ptr<T> entry) {
    int32_t index = 0;
    if (Search(KeyOf(*entry), index) && !Duplicates) {
      FreeItem(std::move(entry));
      return -1;
    }
    AtInsert(index, std::move(entry));
    return index;
  }
  // Sets the capacity, clamped to [Count, kMaxCapacity].
  virtual void SetLimit(int32_t limit) {
    if (limit < Count()) limit = Count();
    if (limit > kMaxCapacity) limit = kMaxCapacity;
    if (limit == limit_) return;
    limit_ = limit;
    items_.reserve(static_cast<size_t>(limit_));
  }
  // <0, 0, >0 as key a sorts before, with or after key b.
  virtual int Compare(std::string_view a, std::string_view b) = 0;
  // Binary search: true when found; `index` is the match or the insert place.
  virtual bool Search(std::string_view key, int32_t& index) {
    int32_t lo = 0, hi = Count() - 1;
    bool found = false;
    while (hi >= lo) {
      const int32_t mid = lo + (hi - lo) / 2;
      const int c = Compare(KeyOf(*items_[static_cast<size_t>(mid)]), key);
      if (c < 0) {
        lo = mid + 1;
      } else {
        hi = mid - 1;
        if (c == 0) {
          found = true;
          if (!Duplicates) lo = mid;
        }
      }
    }
    index = lo;
    return found;
  }
  // The sort key of an entry.
  virtual std::string_view KeyOf(const T& entry) = 0;

  T* At(int32_t index) {
    CheckIndex(index, Count() - 1);
    return items_[static_cast<size_t>(index)].get();
  }
  void AtInsert(int32_t index, std::unique_ptr<T> entry) {
    CheckIndex(index, Count());
    if (Count() == limit_) {
      if (limit_ >= kMaxCapacity) Error(-2, 0);
      SetLimit(limit_ + (Delta > 0 ? Delta : 1));
    }
    items_.insert(items_.begin() + index, std::move(entry));
  }
  // Removes the entry and hands it back to the caller.
  std::unique_ptr<T> AtDelete(int32_t index) {
    CheckIndex(index, Count() - 1);
    std::unique_ptr<T> entry = std::move(items_[static_cast<size_t>(index)]);
    items_.erase(items_.begin() + index);
    ++removals_;
    return entry;
  }
  // How many entries ever left the collection: a pointer to an entry taken
  // when this count was N stays valid while it is still N.
  uint64_t Removals() const { return removals_; }
  void FreeAll() {
    while (Count() > 0) FreeItem(AtDelete(Count() - 1));
  }

 private:
  void CheckIndex(int32_t index, int32_t highest) {
    if (index < 0 || index > highest) Error(-1, index);
  }

  std::vector<std::unique_ptr<T>> items_;
  int32_t limit_ = -1;
  uint64_t removals_ = 0;
};

}  // namespace qv

#endif  // QV_SERVING_SORTED_COLLECTION_H_
