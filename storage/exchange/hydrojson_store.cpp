#include "storage/exchange/hydrojson_store.h"

#include <algorithm>
#include <filesystem>

#include "storage/exchange/exchange_series_of.h"
#include "storage/exchange/hydrojson_writer.h"
#include "storage/store_types.h"
#include "text/text_helpers.h"

namespace qv {

bool THydroJsonFormat::RecordText(const TExchangeRecord& record, std::string& text, std::string&) {
  text.clear();
  AppendHydroJsonPoint(text, PointOf(record), true);
  return true;
}

void THydroJsonStore::Prepare() {
  TExchangeStore::Prepare();
  CloseDocuments();
}

bool THydroJsonStore::Disconnect() {
  const bool closed = CloseDocuments();
  return TExchangeStore::Disconnect() && closed;
}

bool THydroJsonStore::AppendToFile(const std::string& name, const TExchangeRecord& record,
                                   std::string& why) {
  THydroJsonFile* document = Document(name, why);
  if (document == nullptr) return false;
  if (document->Append(SeriesOf(record), PointOf(record), why)) return true;
  Documents.erase(Documents.begin());  // closed by the failure
  return false;
}

THydroJsonFile* THydroJsonStore::Document(const std::string& name, std::string& why) {
  const auto found = std::find_if(Documents.begin(), Documents.end(),
                                  [&](const auto& entry) { return entry.first == name; });
  if (found != Documents.end()) {
    std::rotate(Documents.begin(), found, found + 1);
    return Documents.front().second.get();
  }
  if (Documents.size() >= kMaxOpenFiles) Documents.pop_back();
  TFileEnv* env = Context().FileEnv();
  const std::string path = NativePath(name);
  const std::string folder = std::filesystem::path(path).parent_path().string();
  if (!folder.empty() && !env->Exists(folder)) env->CreateFolders(folder);  // shows in Open
  auto document = std::make_unique<THydroJsonFile>();
  if (!document->Open(path, *env, why)) return nullptr;
  Documents.emplace(Documents.begin(), name, std::move(document));
  return Documents.front().second.get();
}

bool THydroJsonStore::CloseDocuments() {
  bool closed = true;
  for (auto& entry : Documents) closed = entry.second->Close() && closed;
  Documents.clear();
  return closed;
}

void RegisterHydroJsonStore() { RegisterStoreClassOf<THydroJsonStore>(kStoreHydroJson); }

}  // namespace qv
