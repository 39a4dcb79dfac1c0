/*
 * Stores readings into one named cache item; a value differing from the held one sets the changed
 * flag, and every write restamps it.
 */
#include "serving/data_item.h"

namespace qv {

TDataItem::TDataItem(std::string name, double time_stamp)
    : name_(std::move(name)), time_stamp_(time_stamp) {}

void TDataItem::SetReading(const std::string& value, double time_stamp, TItemQuality quality) {
  if (value != value_) changed_ = true;
  value_ = value;
  time_stamp_ = time_stamp;
  quality_ = quality;
}

}  // namespace qv
