// Texts every exchange format writes the same way: times with their offset
// and the numbers of readings.
#ifndef QV_STORAGE_EXCHANGE_EXCHANGE_TEXT_H_
#define QV_STORAGE_EXCHANGE_EXCHANGE_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "storage/exchange/exchange_record.h"

namespace qv {

// "+hh:mm" or "-hh:mm" of an offset in seconds east of UTC ("+00:00" for 0).
std::string OffsetText(int32_t offset);
// ISO 8601 local time with its offset: "2003-12-31T23:59:05-05:00".
std::string IsoTimeText(const TExchangeRecord& record);
// The same instant in UTC, "2003-12-31T23:59:05Z".
std::string IsoUtcTimeText(const TExchangeRecord& record);
// The reading's number as a text: the value as received (blanks and a
// leading "+" dropped) when it is a plain decimal, else the shortest text
// that reads back as the same number. Only for a record with a Number.
std::string NumberText(const TExchangeRecord& record);
// The first character of `text` below a blank (a control character) or
// one of `forbidden`; npos when there is none.
size_t ForbiddenCharAt(std::string_view text, std::string_view forbidden);
// How a forbidden character is named in messages: "'|'" or "code 10".
std::string CharName(char c);

}  // namespace qv

#endif  // QV_STORAGE_EXCHANGE_EXCHANGE_TEXT_H_
