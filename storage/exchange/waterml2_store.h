// The WaterML 2.0 exchange store (store type 23): each dated file is one
// wml2:Collection (waterml2_writer.h), a whole document after every
// reading. Readings are appended in the order they come: a reading of the
// same station and sensor as the one before goes into the open
// wml2:MeasurementTimeseries, any other begins a new observation member
// (also the first reading after the file is opened again). Where readings
// of several series interleave, a file thus holds several members of one
// series, each with a run of its points; a reader that wants one series
// per station and sensor joins the members whose om:featureOfInterest and
// om:observedProperty agree. The end of a member's span is not known while
// it grows: its gml:endPosition is indeterminate ("unknown") and its
// resultTime is its first point's time.
//
// Every reading can be written; a text value is an xsi:nil value with the
// text as the point's wml2:comment.
#ifndef QV_STORAGE_EXCHANGE_WATERML2_STORE_H_
#define QV_STORAGE_EXCHANGE_WATERML2_STORE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "storage/exchange/exchange_store.h"

namespace qv {

class TWaterMl2Format : public TExchangeFormat {
 public:
  TWaterMl2Format();

  const char* Name() const override { return "WaterML 2.0"; }
  const char* DefaultExtension() const override { return ".xml"; }
  TWrittenFiles::TFormat FileKind() const override { return TWrittenFiles::TFormat::kXmlDocument; }
  bool IsDocument() const override { return true; }
  // The record's wml2:point.
  bool RecordText(const TExchangeRecord& record, std::string& text, std::string& why) override;
  // The document's head for a new file; the previous member's end and a
  // new member's head when the series changes or the file was opened again.
  std::string Lead(const TExchangeRecord& record, const TAppendPlace& place) override;
  // The ends of the open member and of the collection.
  std::string Trailer(const TExchangeRecord& record) override;
  // The collection's head and end, without members.
  std::string EmptyDocument() const override;
  // Where that trailer begins; 0 for an empty file or EmptyDocument; empty
  // otherwise.
  std::optional<size_t> RecordsEnd(std::string_view tail, bool whole) const override;

 private:
  // Makes the gml:id values of the members this object begins unique in
  // any file, also across restarts: the microseconds of its construction.
  std::string IdPrefix;
  uint64_t NextMember = 1;
};

class TWaterMl2Store : public TExchangeStore {
 public:
  TWaterMl2Store(const TRuraDodudGroupSetup& setup, TStorageContextPtr context)
      : TExchangeStore(setup, std::move(context), std::make_unique<TWaterMl2Format>()) {}
};

// Registers TWaterMl2Store for store type 23.
void RegisterWaterMl2Store();

}  // namespace qv

#endif  // QV_STORAGE_EXCHANGE_WATERML2_STORE_H_
