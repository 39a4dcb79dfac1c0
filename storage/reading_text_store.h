// TReadingTextStore: an option that stores the reading texts of operations 36-38
// value by value, each through its own StoreDataValue (so its filter, its
// checks and its messages apply to every value). A store derives from it
// instead of TGenServer to get the three operations.
#ifndef QV_STORAGE_READING_TEXT_STORE_H_
#define QV_STORAGE_READING_TEXT_STORE_H_

#include <string>

#include "storage/gen_server.h"

namespace qv {

class TReadingTextStore : public TGenServer {
 public:
  using TGenServer::TGenServer;

  // Stores `Value` under the "station.sensor" of `Item` at the current time.
  // False with the store's error text (a line break added) when it failed.
  bool StoreItemValue(const std::string& Item, const std::string& DataType,
                      const std::string& Value, bool IsText, std::string& InfoText,
                      std::string& ErrorText) override;
  // Stores each "sensor,value" pair of "time,sensor,value,..." under
  // `Station`. Message 611 and false when the time does not read; else the
  // result of the last pair, with the texts of all pairs.
  bool StoreItemValueAt(const std::string& Station, const std::string& DataType,
                        const std::string& ReadingText, bool IsText, std::string& InfoText,
                        std::string& ErrorText) override;
  // As StoreItemValueAt over "time,any.sensor,value,...": the station part
  // of each name is skipped, every value goes under `Station`. `Realtime`
  // reaches only the texts of the form.
  bool StoreWildcardValue(const std::string& Station, const std::string& DataType,
                          const std::string& ReadingText, bool Realtime, bool IsText,
                          std::string& InfoText, std::string& ErrorText) override;

 protected:
  // The form of a reading text: plain pairs (StoreItemValueAt) or wildcard
  // names (StoreWildcardValue, realtime or timed).
  enum class TReadingForm { kPairs, kWildcardRealtime, kWildcardTimed };
  // The error text when the time of `ReadingText` does not read; message
  // 611 here.
  virtual std::string UndecodedTimeText(TReadingForm Form, const std::string& Station,
                                        const std::string& ReadingText);
  // A line added to the error text of a pair that was not stored (`Part` is
  // the station part of a wildcard name); none here.
  virtual std::string FailedPairText(TReadingForm Form, const std::string& Station,
                                     const std::string& Part, const std::string& Sensor);

 private:
  bool StoreReadingText(const std::string& Station, const std::string& DataType,
                        const std::string& ReadingText, TReadingForm Form, bool IsText,
                        std::string& InfoText, std::string& ErrorText);
};

}  // namespace qv

#endif  // QV_STORAGE_READING_TEXT_STORE_H_
