#include "storage/storage_groups.h"

#include <chrono>

#include "storage/message_text.h"
#include "storage/store_types.h"
#include "text/formatter.h"
#include "text/scanner.h"
#include "text/text_helpers.h"

namespace qv {

namespace {

// Inside a catch block: adds the error text the option had set (when any)
// and the message of the exception that escaped it.
void AddEscapedError(std::string& ErrorText, const std::string& option_error) {
  if (!option_error.empty()) AddMessage(ErrorText, option_error);
  AddMessage(ErrorText, CurrentExceptionMessage());
}

}  // namespace

TRuraDodudGroups::TRuraDodudGroups() { Items.reserve(5); }

TRuraDodudGroups::~TRuraDodudGroups() { Clear(); }

void TRuraDodudGroups::Clear() {
  while (!Items.empty()) Items.pop_back();
}

void TRuraDodudGroups::Add(std::unique_ptr<TRuraDodudGroupItem> item) {
  Items.push_back(std::move(item));
}

void TRuraDodudGroups::BuildFromSetup(const std::string& OptionKeys,
                                      const std::string& PrimaryOptionName,
                                      IStorageSetupSource& source,
                                      const TStorageContextPtr& context) {
  Clear();
  const int end = static_cast<int>(OptionKeys.size());
  int position = 1;
  while (position <= end) {
    const int start = position;
    std::string key;
    ScanAt(OptionKeys, position, "%P", key);
    if (position <= start) break;  // a line break ends the list
    TRuraDodudGroupSetup setup;
    if (!source.GetRuraDodudGroupSetup(key, setup)) setup = DefaultRuraDodudGroupSetup(key);
    if (!setup.Enabled) continue;
    auto item = std::make_unique<TRuraDodudGroupItem>();
    item->Setup = setup;
    item->Store = CreateStore(setup, context);
    Add(std::move(item));
  }
  if (!Items.empty()) PrimaryName = PrimaryOptionName;
}

bool TRuraDodudGroups::IsPrimary(const TRuraDodudGroupItem& item) const {
  return SameText(item.Setup.DatabaseName, PrimaryName);
}

bool TRuraDodudGroups::ConnectAll(const std::string& AppName, std::string& InfoText,
                                  std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  bool result = false;
  for (const auto& item : Items) {
    if (!item->Setup.Enabled) continue;
    TGenServer& store = *item->Store;
    std::string error;
    try {
      store.Prepare();
      if (!store.Connect(AppName, error)) {
        item->Outcome.NoteConnect(false);
        AddMessage(ErrorText, error);
      } else if (store.IsConnected()) {
        item->Outcome.NoteConnect(true);
        if (IsPrimary(*item)) result = true;
        AddMessage(InfoText, FormatText("Connected to database %p.", StoreTypeLabel(item->Setup)));
      } else {
        item->Outcome.NoteConnect(false);
        AddMessage(ErrorText, "Error 1200: Unable to connect to database.");
      }
    } catch (...) {
      item->Outcome.NoteConnect(false);
      AddEscapedError(ErrorText, error);
    }
  }
  return result;
}

bool TRuraDodudGroups::DisconnectAll(std::string& InfoText, std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  bool result = true;
  for (const auto& item : Items) {
    TGenServer& store = *item->Store;
    try {
      item->Outcome.NoteDisconnect();
      if (store.IsConnected() && store.Disconnect()) {
        AppendFormat(InfoText, "Disconnected from database %p.", item->Setup.DatabaseName);
        InfoText += ".\r\n";
      }
    } catch (...) {
      AddEscapedError(ErrorText, "");
      result = false;
    }
  }
  return result;
}

bool TRuraDodudGroups::CheckConnections(std::string& InfoText, std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  bool result = true;
  for (const auto& item : Items) {
    if (!item->Setup.Enabled) continue;
    std::string error;
    try {
      if (!item->Store->CheckConnection(error)) {
        AddMessage(ErrorText, error);
        if (IsPrimary(*item)) result = false;
      }
    } catch (...) {
      // A check that raises (a database error) fails the whole check, so
      // that the worker reconnects the options.
      AddEscapedError(ErrorText, error);
      result = false;
    }
  }
  return result;
}

bool TRuraDodudGroups::DailyMaintenance(std::string& InfoText, std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  bool result = true;
  for (const auto& item : Items) {
    if (!item->Setup.Enabled) continue;
    std::string info;
    std::string error;
    try {
      if (item->Store->PurgeOldData(info, error)) {
        AddMessage(InfoText, info);
      } else {
        AddMessage(ErrorText, error);
      }
    } catch (...) {
      AddEscapedError(ErrorText, error);
      result = false;
    }
  }
  return result;
}

namespace {

// How the option texts of one data operation reach the list's texts.
enum class TextRule {
  kAll,        // both texts of every option; the primary's result counts
  kByOutcome,  // info of a success, error of a failure; a primary failure counts
};

}  // namespace

// Seconds since the Unix epoch, for the options' last successful store.
static int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Walks every option with `operation` (TGenServer&, info, error) -> bool.
// The walk of data values (TextRule::kAll) notes each option's outcome.
template <typename Operation>
static bool FanOut(std::vector<std::unique_ptr<TRuraDodudGroupItem>>& items,
                   const TRuraDodudGroups& list, TextRule rule, std::string& InfoText,
                   std::string& ErrorText, Operation operation) {
  bool result = true;
  for (const auto& item : items) {
    std::string info;
    std::string error;
    bool stored = false;
    try {
      stored = operation(*item->Store, info, error);
    } catch (...) {
      // The option loses this reading; the later ones still get it.
      if (rule == TextRule::kAll) item->Outcome.NoteStore(false, false, NowSeconds());
      AddEscapedError(ErrorText, error);
      if (list.IsPrimary(*item)) result = false;
      continue;
    }
    if (rule == TextRule::kAll) {
      item->Outcome.NoteStore(stored, item->Store->FilterDeclined(), NowSeconds());
      AddMessage(ErrorText, error);
      AddMessage(InfoText, info);
      if (list.IsPrimary(*item)) result = stored;
    } else if (stored) {
      AddMessage(InfoText, info);
    } else {
      AddMessage(ErrorText, error);
      if (list.IsPrimary(*item)) result = false;
    }
  }
  return result;
}

bool TRuraDodudGroups::StoreDataValue(const std::string& Station, const std::string& Sensor,
                                      const std::string& DataType, const std::string& TimeTag,
                                      const std::string& Value, bool IsText, std::string& InfoText,
                                      std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  for (const auto& item : Items) item->Store->ClearFilterDeclined();
  const bool stored = FanOut(Items, *this, TextRule::kAll, InfoText, ErrorText,
                             [&](TGenServer& store, std::string& info, std::string& error) {
                               return store.StoreDataValue(Station, Sensor, DataType, TimeTag,
                                                           Value, IsText, info, error);
                             });
  // The result is the last primary option's, so its filter decides.
  last_store_declined_ = false;
  for (const auto& item : Items) {
    if (IsPrimary(*item)) last_store_declined_ = !stored && item->Store->FilterDeclined();
  }
  if (stored) {
    stored_count_.fetch_add(1);
  } else if (!last_store_declined_) {
    not_stored_count_.fetch_add(1);
  }
  return stored;
}

bool TRuraDodudGroups::StoreAlarmValue(const std::string& Station, const std::string& Sensor,
                                       const std::string& DataType, const std::string& TimeTag,
                                       const std::string& Value, bool IsText, std::string& InfoText,
                                       std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  return FanOut(Items, *this, TextRule::kByOutcome, InfoText, ErrorText,
                [&](TGenServer& store, std::string& info, std::string& error) {
                  return store.StoreAlarmValue(Station, Sensor, DataType, TimeTag, Value, IsText,
                                               info, error);
                });
}

// The four quality and battery operations differ only in the option
// operation they call.
using QualityOperation = bool (TGenServer::*)(const std::string&, const std::string&,
                                              const std::string&, const std::string&, std::string&,
                                              std::string&);

static bool FanOutQuality(std::vector<std::unique_ptr<TRuraDodudGroupItem>>& items,
                          const TRuraDodudGroups& list, QualityOperation operation,
                          const std::string& Station, const std::string& DataType,
                          const std::string& TimeTag, const std::string& Text,
                          std::string& InfoText, std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  return FanOut(items, list, TextRule::kByOutcome, InfoText, ErrorText,
                [&](TGenServer& store, std::string& info, std::string& error) {
                  return (store.*operation)(Station, DataType, TimeTag, Text, info, error);
                });
}

bool TRuraDodudGroups::StoreGoesQuality(const std::string& Station, const std::string& DataType,
                                        const std::string& TimeTag, const std::string& QualityText,
                                        std::string& InfoText, std::string& ErrorText) {
  return FanOutQuality(Items, *this, &TGenServer::StoreGoesQuality, Station, DataType, TimeTag,
                       QualityText, InfoText, ErrorText);
}

bool TRuraDodudGroups::StoreRtuQuality(const std::string& Station, const std::string& DataType,
                                       const std::string& TimeTag, const std::string& QualityText,
                                       std::string& InfoText, std::string& ErrorText) {
  return FanOutQuality(Items, *this, &TGenServer::StoreRtuQuality, Station, DataType, TimeTag,
                       QualityText, InfoText, ErrorText);
}

bool TRuraDodudGroups::StoreGoesBattery(const std::string& Station, const std::string& DataType,
                                        const std::string& TimeTag, const std::string& BatteryText,
                                        std::string& InfoText, std::string& ErrorText) {
  return FanOutQuality(Items, *this, &TGenServer::StoreGoesBattery, Station, DataType, TimeTag,
                       BatteryText, InfoText, ErrorText);
}

bool TRuraDodudGroups::StoreRtuBattery(const std::string& Station, const std::string& DataType,
                                       const std::string& TimeTag, const std::string& BatteryText,
                                       std::string& InfoText, std::string& ErrorText) {
  return FanOutQuality(Items, *this, &TGenServer::StoreRtuBattery, Station, DataType, TimeTag,
                       BatteryText, InfoText, ErrorText);
}

// The station time operations share one walk; a time tag that does not scan
// gives whatever the scanner could read, as for any other reading.
using StationTimeOperation = bool (TGenServer::*)(const std::string&, TimeValue, std::string&,
                                                  std::string&);

static bool FanOutStationTime(std::vector<std::unique_ptr<TRuraDodudGroupItem>>& items,
                              const TRuraDodudGroups& list, StationTimeOperation operation,
                              const std::string& Station, const std::string& TimeTag,
                              std::string& InfoText, std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  TimeValue time = 0;
  ScanText(TimeTag, "%j", time);
  return FanOut(items, list, TextRule::kByOutcome, InfoText, ErrorText,
                [&](TGenServer& store, std::string& info, std::string& error) {
                  return (store.*operation)(Station, time, info, error);
                });
}

bool TRuraDodudGroups::UpdateLastUpdate(const std::string& Station, const std::string& TimeTag,
                                        std::string& InfoText, std::string& ErrorText) {
  return FanOutStationTime(Items, *this, &TGenServer::UpdateLastUpdate, Station, TimeTag, InfoText,
                           ErrorText);
}

bool TRuraDodudGroups::UpdateLastPoll(const std::string& Station, const std::string& TimeTag,
                                      std::string& InfoText, std::string& ErrorText) {
  return FanOutStationTime(Items, *this, &TGenServer::UpdateLastPoll, Station, TimeTag, InfoText,
                           ErrorText);
}

}  // namespace qv
