// One named text value of the realtime cache.
#ifndef QV_SERVING_DATA_ITEM_H_
#define QV_SERVING_DATA_ITEM_H_

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// How far a value can be trusted, as the OPC DA quality bits: an assignment
// by a writer is good; a reading states its own (TReadingCacheWriter).
enum class TItemQuality : uint16_t {
  kBad = 0x00,
  kUncertain = 0x40,
  kGood = 0xC0,
};

class TDataItem {
 public:
  // A new item: empty value, not changed, stamped `time_stamp` (a local
  // date-time).
  TDataItem(std::string name, double time_stamp);

  // Stores a reading's value, time stamp (a local date-time) and quality;
  // Changed becomes true (for good) when the value differs from the stored
  // one, exactly and case-sensitively. Every assignment stamps, also one of
  // the same value.
  void SetReading(const std::string& value, double time_stamp, TItemQuality quality);

  const std::string& Name() const { return name_; }
  const std::string& Value() const { return value_; }
  bool Changed() const { return changed_; }
  // Local date-time (days since 1899-12-30) of creation or last assignment.
  double TimeStamp() const { return time_stamp_; }
  TItemQuality Quality() const { return quality_; }

  // DDE advise links on the item; changes are pushed to DDE only above 0.
  int32_t LinkCount = 0;
  // Parties that asked for change broadcasts; broadcast only when not empty.
  std::vector<std::string> Subscribers;

 private:
  std::string name_;
  std::string value_;
  bool changed_ = false;
  double time_stamp_;
  TItemQuality quality_ = TItemQuality::kGood;
};

// What a reader of the whole cache gets of one item.
struct TItemState {
  std::string Name;
  std::string Value;
  double TimeStamp = 0;  // local date-time
  TItemQuality Quality = TItemQuality::kGood;
};

}  // namespace qv

#endif  // QV_SERVING_DATA_ITEM_H_
