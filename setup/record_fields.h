// Generic access to the fields of a setup record through its field visitor
// (VisitRecordFields), so that the element order is written down once per
// record and serves reading, writing and naming alike.
#ifndef QV_SETUP_RECORD_FIELDS_H_
#define QV_SETUP_RECORD_FIELDS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "setup/setup_variant.h"

namespace qv {

// Field visitor of the records that carry their own VisitFields.
template <class R, class V>
auto VisitRecordFields(R& record, V&& visitor) -> decltype(record.VisitFields(visitor)) {
  return record.VisitFields(visitor);
}

// Converts one element into a field of the given type; false when it does
// not convert (the field is then unchanged).
bool ConvertElement(const TSetupVariant& element, std::string& field);
bool ConvertElement(const TSetupVariant& element, uint8_t& field);
bool ConvertElement(const TSetupVariant& element, uint16_t& field);
bool ConvertElement(const TSetupVariant& element, int32_t& field);
bool ConvertElement(const TSetupVariant& element, float& field);
bool ConvertElement(const TSetupVariant& element, bool& field);

// The element a field is sent as.
TSetupVariant ElementOf(const std::string& field);
TSetupVariant ElementOf(uint8_t field);
TSetupVariant ElementOf(uint16_t field);
TSetupVariant ElementOf(int32_t field);
TSetupVariant ElementOf(float field);
TSetupVariant ElementOf(bool field);

// Visitor that fills the visited fields from consecutive elements; ok() turns
// false at the first element that is missing or does not convert.
class TElementReader {
 public:
  explicit TElementReader(const TSetupArray& array) : array_(array) {}
  template <class T>
  void operator()(const char*, T& field) {
    if (!ok_) return;
    ok_ = next_ < array_.size() && ConvertElement(array_[next_], field);
    ++next_;
  }
  bool ok() const { return ok_; }
  // Number of elements the visited fields took.
  size_t count() const { return next_; }

 private:
  const TSetupArray& array_;
  size_t next_ = 0;
  bool ok_ = true;
};

// Visitor that appends the visited fields as elements.
class TElementWriter {
 public:
  template <class T>
  void operator()(const char*, T& field) {
    array_.push_back(ElementOf(field));
  }
  TSetupArray& array() { return array_; }

 private:
  TSetupArray array_;
};

// Fills a fresh record of type R from `array`; on failure `record` gets R's
// defaults and the result is false.
template <class R>
bool FillRecord(const TSetupArray& array, R& record) {
  R fresh;
  TElementReader reader(array);
  VisitRecordFields(fresh, reader);
  if (!reader.ok()) {
    record = R();
    return false;
  }
  record = std::move(fresh);
  return true;
}

// The elements of `record` in field order.
template <class R>
TSetupArray ArrayOfRecord(R& record) {
  TElementWriter writer;
  VisitRecordFields(record, writer);
  return std::move(writer.array());
}

// True when `field_name` equals `name` ignoring ASCII case.
bool FieldNameIs(std::string_view field_name, std::string_view name);

// Sets the field called `name` (ignoring ASCII case) from `text`, converted
// as a text element would be. False when no field has that name or the text
// does not convert.
template <class R>
bool SetRecordField(R& record, std::string_view name, std::string_view text) {
  bool done = false;
  TSetupVariant element{std::string(text)};
  VisitRecordFields(record, [&](const char* field_name, auto& field) {
    if (!done && FieldNameIs(field_name, name)) done = ConvertElement(element, field);
  });
  return done;
}

}  // namespace qv

#endif  // QV_SETUP_RECORD_FIELDS_H_
