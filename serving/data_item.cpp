#include "serving/data_item.h"

#include "text/time_value.h"

namespace qv {

double NowDateTime() { return TimeValueToDateTime(CurrentTimeValue()); }

TDataItem::TDataItem(std::string name) : name_(std::move(name)), time_stamp_(NowDateTime()) {}

void TDataItem::SetValue(const std::string& value) {
  SetReading(value, NowDateTime(), TItemQuality::kGood);
}

void TDataItem::SetReading(const std::string& value, double time_stamp, TItemQuality quality) {
  if (value != value_) changed_ = true;
  value_ = value;
  time_stamp_ = time_stamp;
  quality_ = quality;
}

}  // namespace qv
