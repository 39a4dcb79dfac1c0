#include "serving/data_item.h"

#include "text/time_value.h"

namespace qv {

double NowDateTime() { return TimeValueToDateTime(CurrentTimeValue()); }

TDataItem::TDataItem(std::string name) : name_(std::move(name)), time_stamp_(NowDateTime()) {}

void TDataItem::SetValue(const std::string& value) {
  if (value != value_) changed_ = true;
  value_ = value;
  time_stamp_ = NowDateTime();
}

}  // namespace qv
