/*
 * Maps each storage option's StoreType code to the object that serves it. A fixed table gives each
 * known code its name and label. A mutex-guarded table of 256 factories, one slot per possible
 * code, holds the classes registered at start-up. CreateStore looks in the factory table first,
 * then falls back to TMissingStore for a code of the fixed table and to a plain TGenServer for any
 * other code. Registration should come before options are built, since a store already created
 * keeps its class.
 */
#include "storage/store_types.h"

#include <array>
#include <mutex>

#include "text/formatter.h"

namespace qv {

namespace {

// The store types, in code order.
constexpr TStoreTypeRow kStoreTypes[] = {
    {kStoreVardex, "day data files", "VARDEX2 - ", &TRuraDodudGroupSetup::FileStoreName},
    {kStoreOracle, "SQL database", "ODBC - ", &TRuraDodudGroupSetup::DatabaseName},
    {kStoreLogger, "log files", "LOGGER - ", &TRuraDodudGroupSetup::LogFolder},
    {kStoreAccess, "SQL database", "ODBC - ", &TRuraDodudGroupSetup::DatabaseName},
    {kStoreExcel, "Excel workbooks", "EXCEL - ", &TRuraDodudGroupSetup::LogFolder},
    {kStoreXml, "XML files", "XML - ", &TRuraDodudGroupSetup::LogFolder},
    {kStoreSqlServer, "SQL database", "ODBC - ", &TRuraDodudGroupSetup::DatabaseName},
    {kStoreHdb, "HDB database", "ODBC - ", &TRuraDodudGroupSetup::DatabaseName},
    {kStoreInSql, "InSQL database", "ODBC - ", &TRuraDodudGroupSetup::DatabaseName},
    // This system's own, beyond the family's codes.
    {kStoreCsv, "CSV files", "CSV - ", &TRuraDodudGroupSetup::LogFolder},
    {kStoreZrxp, "ZRXP files", "ZRXP - ", &TRuraDodudGroupSetup::LogFolder},
    {kStoreShef, "SHEF files", "SHEF - ", &TRuraDodudGroupSetup::LogFolder},
    {kStoreWaterMl2, "WaterML 2.0 files", "WATERML2 - ", &TRuraDodudGroupSetup::LogFolder},
    {kStoreHydroJson, "HydroJSON files", "HYDROJSON - ", &TRuraDodudGroupSetup::LogFolder},
};

// The option of a store type whose class is not registered in this
// program: it never connects and never reports a reading stored, so that
// the primary option's result and the status log tell the truth. A class
// registered later takes over at the next build of the list.
class TMissingStore : public TGenServer {
 public:
  using TGenServer::TGenServer;

  // Never reports a connection, and Connect below always fails as well, so this option can never
  // count as ready.
  bool IsConnected() override { return false; }
  // Always fails, filling ErrorText with the numbered connection error followed by Why(), so the
  // message names the option and its type.
  bool Connect(const std::string&, std::string& ErrorText) override {
    ErrorText = FormatText("Error 1200: Unable to connect to database. %p", Why());
    return false;
  }
  bool StoreDataValue(const std::string& Station, const std::string& Sensor, const std::string&,
                      const std::string& TimeTag, const std::string&, bool, std::string&,
                      std::string& ErrorText) override {
    // Each store and update method ends in NotStored: nothing is written, and false comes back
    // with ErrorText naming the option, the item and its time.
    return NotStored(Station + "." + Sensor, TimeTag, ErrorText);
  }
  bool StoreAlarmValue(const std::string& Station, const std::string& Sensor, const std::string&,
                       const std::string& TimeTag, const std::string&, bool, std::string&,
                       std::string& ErrorText) override {
    return NotStored(Station + "." + Sensor, TimeTag, ErrorText);
  }
  bool StoreGoesQuality(const std::string& Station, const std::string&, const std::string& TimeTag,
                        const std::string&, std::string&, std::string& ErrorText) override {
    return NotStored(Station, TimeTag, ErrorText);
  }
  bool StoreRtuQuality(const std::string& Station, const std::string&, const std::string& TimeTag,
                       const std::string&, std::string&, std::string& ErrorText) override {
    return NotStored(Station, TimeTag, ErrorText);
  }
  bool StoreGoesBattery(const std::string& Station, const std::string&, const std::string& TimeTag,
                        const std::string&, std::string&, std::string& ErrorText) override {
    return NotStored(Station, TimeTag, ErrorText);
  }
  bool StoreRtuBattery(const std::string& Station, const std::string&, const std::string& TimeTag,
                       const std::string&, std::string&, std::string& ErrorText) override {
    return NotStored(Station, TimeTag, ErrorText);
  }
  bool UpdateLastUpdate(const std::string& Station, TimeValue Time, std::string&,
                        std::string& ErrorText) override {
    // These take a TimeValue rather than a time tag, so the time is formatted into text to fill
    // the message's time slot.
    return NotStored(Station, FormatText("%j", Time), ErrorText);
  }
  bool UpdateLastPoll(const std::string& Station, TimeValue Time, std::string&,
                      std::string& ErrorText) override {
    return NotStored(Station, FormatText("%j", Time), ErrorText);
  }

 private:
  // The row is looked up without a null check because CreateStore builds this class only when
  // FindStoreType found the option's code. For an Excel option named "Main", the text gives
  // "Main", its code and "Excel workbooks".
  std::string Why() const {
    return FormatText(
        "Storage option \"%p\" is of store type %i (%p), which has no store in this "
        "program",
        GetSetup().DatabaseName, static_cast<int>(GetSetup().StoreType),
        FindStoreType(GetSetup().StoreType)->Name);
  }
  bool NotStored(const std::string& what, const std::string& time, std::string& ErrorText) const {
    // For station "STN1" and sensor "WL", the item reads "STN1.WL" and follows Why()'s text.
    ErrorText = FormatText("%p: \"%p\" for %p not stored", Why(), what, time);
    return false;
  }
};

// There is one slot per uint8_t value, so any StoreType indexes it without a range check. An empty
// std::function means no class is registered for that code.
struct StoreClassTable {
  std::mutex mutex;  // guards factories
  std::array<TStoreFactory, 256> factories;
};

// A function-local static is built on its first call, and that is thread-safe since C++11, so
// registrations from other start-up code never meet an unbuilt table.
StoreClassTable& Table() {
  static StoreClassTable table;
  return table;
}

}  // namespace

std::span<const TStoreTypeRow> StoreTypeRows() { return kStoreTypes; }

// Scans the 14 rows in order and returns the first one with that code, or null when none matches.
const TStoreTypeRow* FindStoreType(uint8_t store_type) {
  for (const TStoreTypeRow& row : kStoreTypes) {
    if (row.Type == store_type) return &row;
  }
  return nullptr;
}

void RegisterStoreClass(uint8_t store_type, TStoreFactory factory) {
  StoreClassTable& table = Table();
  std::lock_guard<std::mutex> guard(table.mutex);
  // Overwrites the slot, so the last registration for a code wins, and an empty factory clears it.
  table.factories[store_type] = std::move(factory);
}

bool HasStoreClass(uint8_t store_type) {
  StoreClassTable& table = Table();
  std::lock_guard<std::mutex> guard(table.mutex);
  // True only when the slot holds a non-empty factory.
  return static_cast<bool>(table.factories[store_type]);
}

std::unique_ptr<TGenServer> CreateStore(const TRuraDodudGroupSetup& setup,
                                        const TStorageContextPtr& context) {
  // The factory is copied out under the lock and called after the lock is released. A factory that
  // registers a class itself therefore cannot deadlock on the non-recursive mutex, and a
  // concurrent replacement does not affect this call.
  TStoreFactory factory;
  {
    StoreClassTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    factory = table.factories[setup.StoreType];
  }
  if (factory) return factory(setup, context);
  // A code in the table without a class gets TMissingStore, so every operation fails with a
  // message; a code outside the table gets the base TGenServer.
  if (FindStoreType(setup.StoreType) != nullptr)
    return std::make_unique<TMissingStore>(setup, context);
  return std::make_unique<TGenServer>(setup, context);
}

std::string StoreTypeLabel(const TRuraDodudGroupSetup& setup) {
  const TStoreTypeRow* row = FindStoreType(setup.StoreType);
  // Joins the row's prefix with the setup field the row points to. An Oracle option whose
  // DatabaseName is "WX" gets "ODBC - WX", and an Excel option gets its LogFolder after "EXCEL -
  // ".
  return row == nullptr ? std::string() : row->LabelPrefix + setup.*row->LabelField;
}

}  // namespace qv
