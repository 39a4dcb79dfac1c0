// Fuzzes the DDE service with any sequence of requests, pokes, executes,
// advise links, departures and changes, on any names and texts: it may not
// crash, and every cache item's LinkCount must stay the number of links on
// it, however the clients spell topics and items.
//
// Input: records of an operation byte (bits 0-2 the operation, 3-4 the
// topic, 5 the format, 6 the hot flag, 7 makes sends to that client throw),
// a client byte, a name up to a 0 byte and, for pokes and changes, a text up
// to a 0 byte.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/env/posix_env.h"
#include "serving/dde_service.h"
#include "serving/pending_dde_updates.h"
#include "serving/ruradodud_database.h"
#include "text/text_helpers.h"

namespace {

class Transport : public qv::IDdeTransport {
 public:
  bool OnMainThread() const override { return true; }
  void PostToMain(std::function<void()> call) override { call(); }
  bool SendAdviseData(const std::string& client, const std::string&, const std::string&, int,
                      const std::string& text) override {
    if (!client.empty() && client.back() == '!') throw std::runtime_error("gone");
    Bytes += text.size();
    return true;
  }
  size_t Bytes = 0;
};

std::string Take(const uint8_t*& data, const uint8_t* end) {
  std::string text;
  while (data < end && *data != 0) text += static_cast<char>(*data++);
  if (data < end) ++data;
  return text;
}

void CheckLinkCounts(qv::TQVDataBase& cache, const qv::TDdeService& service) {
  size_t total = 0;
  std::lock_guard<std::recursive_mutex> lock(cache.Lock());
  qv::TQVDataBaseImpl& store = cache.Store();
  for (int32_t i = 0; i < store.Count(); ++i) {
    const qv::TDataItem* item = store.At(i);
    const size_t links = service.Links().LinksOn("DATA", item->Name()).size();
    if (static_cast<size_t>(item->LinkCount) != links) __builtin_trap();
    total += links;
  }
  if (total != service.Links().Size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kTopics[] = {"DATA", "data", "SYSTEM", "OTHER"};
  Transport transport;
  qv::TDdeService service(transport);
  auto cache = qv::CreateSystemCache(&service, *qv::PosixEnv());
  service.SetCache(cache.get());
  const uint8_t* end = data + size;
  while (end - data >= 2) {
    const uint8_t op = *data++;
    const std::string client = ":1." + std::to_string(*data++) + ((op & 0x80) != 0 ? "!" : "");
    const std::string topic = kTopics[(op >> 3) & 3];
    const int format = (op & 0x20) != 0 ? 1 : static_cast<int>(op);
    const bool hot = (op & 0x40) != 0;
    const std::string name = Take(data, end);
    switch (op & 7) {
      case 0:
        service.Request(topic, name, format);
        break;
      case 1:
        service.Poke(topic, name, format, Take(data, end));
        break;
      case 2:
        if (service.Execute(topic, name)) __builtin_trap();
        break;
      case 3:
        service.Advise(client, topic, name, format, hot);
        break;
      case 4:
        service.Unadvise(client, topic, name, format);
        break;
      case 5:
        service.ClientLeft(client);
        break;
      default:
        if (cache->SetItemValue(name, Take(data, end))) cache->ItemChanged(name);
        break;
    }
    CheckLinkCounts(*cache, service);
  }
  qv::PendingDDEUpdates().TakeAll();
  return 0;
}
