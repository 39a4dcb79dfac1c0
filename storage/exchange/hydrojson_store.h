// The HydroJSON exchange store (store type 24): each dated file is one
// HydroJSON document (hydrojson_writer.h) with one object per site and one
// series per sensor, whole and valid after every reading however readings
// of different stations and sensors interleave: the documents grow in
// place, each series into room of its own (hydrojson_file.h).
//
// Every reading can be written: a text value is written as its text, a
// missing or non-finite one as null.
#ifndef QV_STORAGE_EXCHANGE_HYDROJSON_STORE_H_
#define QV_STORAGE_EXCHANGE_HYDROJSON_STORE_H_

#include <memory>
#include <string>
#include <utility>

#include "storage/exchange/exchange_store.h"

namespace qv {

class THydroJsonFormat : public TExchangeFormat {
 public:
  const char* Name() const override { return "HydroJSON"; }
  const char* DefaultExtension() const override { return ".json"; }
  bool IsDocument() const override { return true; }
  // The record's entry of a "values" array.
  bool RecordText(const TExchangeRecord& record, std::string& text, std::string& why) override;
  // An object without sites.
  std::string EmptyDocument() const override { return "{\n}\n"; }
  // Documents that grow in place (hydrojson_file_set.h).
  std::unique_ptr<TExchangeFiles> MakeFiles(size_t max_open) const override;
};

class THydroJsonStore : public TExchangeStore {
 public:
  THydroJsonStore(const TRuraDodudGroupSetup& setup, TStorageContextPtr context)
      : TExchangeStore(setup, std::move(context), std::make_unique<THydroJsonFormat>()) {}
};

// Registers THydroJsonStore for store type 24.
void RegisterHydroJsonStore();

}  // namespace qv

#endif  // QV_STORAGE_EXCHANGE_HYDROJSON_STORE_H_
