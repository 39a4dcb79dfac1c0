// The walks of TReadingTextStore over reading texts.
#include "storage/reading_text_store.h"

#include "storage/message_text.h"
#include "text/formatter.h"
#include "text/scanner.h"
#include "text/text_helpers.h"

namespace qv {

// Stores one value, tagged with the environment's current time, for an item written
// "station.sensor". Both texts are cleared first.
bool TReadingTextStore::StoreItemValue(const std::string& Item, const std::string& DataType,
                                       const std::string& Value, bool IsText, std::string& InfoText,
                                       std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  std::string station;
  std::string sensor;
  // For example, "STN1.WL" gives station "STN1" and sensor "WL".
  ScanText(Item, "%s.%p", station, sensor);
  const std::string time_tag = FormatText("%j", Context().Env()->Now());
  const bool stored =
      StoreDataValue(station, sensor, DataType, time_tag, Value, IsText, InfoText, ErrorText);
  // A failed store's error ends with a line break, while an empty error text stays empty.
  if (!stored && !ErrorText.empty()) ErrorText += "\r\n";
  return stored;
}

bool TReadingTextStore::StoreItemValueAt(const std::string& Station, const std::string& DataType,
                                         const std::string& ReadingText, bool IsText,
                                         std::string& InfoText, std::string& ErrorText) {
  return StoreReadingText(Station, DataType, ReadingText, TReadingForm::kPairs, IsText, InfoText,
                          ErrorText);
}

bool TReadingTextStore::StoreWildcardValue(const std::string& Station, const std::string& DataType,
                                           const std::string& ReadingText, bool Realtime,
                                           bool IsText, std::string& InfoText,
                                           std::string& ErrorText) {
  const TReadingForm form =
      Realtime ? TReadingForm::kWildcardRealtime : TReadingForm::kWildcardTimed;
  return StoreReadingText(Station, DataType, ReadingText, form, IsText, InfoText, ErrorText);
}

// The form is not used in this text; only the station and the whole reading text appear in it.
std::string TReadingTextStore::UndecodedTimeText(TReadingForm, const std::string& Station,
                                                 const std::string& ReadingText) {
  return FormatText("Error 611: Unable to decode date/time in %p data for data \"%p\"", Station,
                    ReadingText);
}

// Adds nothing after a failed pair's error.
std::string TReadingTextStore::FailedPairText(TReadingForm, const std::string&, const std::string&,
                                              const std::string&) {
  return "";
}

// The walk over "time,sensor,value,..." (or "time,any.sensor,value,...").
// It stops where a scan no longer moves on (a line break ends every field),
// so a text with a trailing line break cannot loop for ever.
bool TReadingTextStore::StoreReadingText(const std::string& Station, const std::string& DataType,
                                         const std::string& ReadingText, TReadingForm Form,
                                         bool IsText, std::string& InfoText,
                                         std::string& ErrorText) {
  const bool wildcard = Form != TReadingForm::kPairs;
  InfoText.clear();
  ErrorText.clear();
  // Positions count from 1, so the loop runs while position is no more than the text's size.
  int position = 1;
  TimeValue time = 0;
  if (!ScanAt(ReadingText, position, "%J", time)) {
    ErrorText = UndecodedTimeText(Form, Station, ReadingText);
    return false;
  }
  const std::string time_tag = FormatText("%j", time);
  const int end = static_cast<int>(ReadingText.size());
  // For a text with a time but no pair, this starting value is the answer: false for pairs and
  // true for the wildcard forms.
  bool result = wildcard;
  std::string infos;
  std::string errors;
  while (position <= end) {
    const int start = position;
    std::string part, sensor, value, info, error;
    if (wildcard) {
      ScanAt(ReadingText, position, "%s.%P%P", part, sensor, value);
    } else {
      ScanAt(ReadingText, position, "%P%P", sensor, value);
    }
    // A scan that doesn't move on ends the walk, so a trailing line break can't make it loop for
    // ever.
    if (position <= start) break;
    // Overwritten on every pair, so the call answers with the last pair's result.
    result = StoreDataValue(Station, sensor, DataType, time_tag, value, IsText, info, error);
    if (result) {
      AddLine(infos, info);
    } else {
      // With the empty text for a failed pair, "failed WL" becomes "failed WL\r\n". AddLine then
      // joins the pairs' errors.
      if (!error.empty()) error += "\r\n";
      error += FailedPairText(Form, Station, part, sensor);
      AddLine(errors, error);
    }
  }
  // Assigned only once the walk ends. When the time fails, the outputs cleared at the start leave
  // only message 611.
  InfoText = infos;
  ErrorText = errors;
  return result;
}

}  // namespace qv
