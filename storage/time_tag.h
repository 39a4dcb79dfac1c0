// Time tags in the "%j" form ("12/31/2003 23:59:05", with the locale's
// separators) read and written without the general scanner and formatter.
// Every tag the worker hands to the stores has this form; the stores that
// write a line per reading use these on their hot path.
#ifndef QV_STORAGE_TIME_TAG_H_
#define QV_STORAGE_TIME_TAG_H_

#include <string>
#include <string_view>

#include "env/env.h"
#include "text/time_value.h"

namespace qv {

// The time value of `tag` when it has exactly the "%j" layout (two-digit
// month, day, hour, minute, second, four-digit year, the current separators);
// the value is the one "%J" scans. False, `time` untouched, for any other
// text (the caller then scans it) and for a time past the largest time
// value, which "%J" refuses as well.
bool ReadTimeTag(std::string_view tag, TimeValue& time);
// ReadTimeTag; `exact` then tells whether `tag` is the very "%j" text of
// `time` (every part within its range, a year from 1985 on), so that a store
// may write the tag as it stands instead of formatting the time again.
bool ReadTimeTag(std::string_view tag, TimeValue& time, bool& exact);

// The time of a reading's tag in the file stores: now (`env`'s clock) for an empty tag,
// else the tag read exactly (ReadTimeTag) or scanned with "%J". False, and
// `time` untouched, when it does not read: filed under any time, the
// reading would land in a file of another period (one of 1984).
bool ReadingTime(TEnv& env, std::string_view tag, TimeValue& time);

// ReadingTime; when the tag does not read, ErrorText := "Error 611: Unable
// to decode date/time in <station> data for data "<data>"" (data: the
// reading's text) and the result is false.
bool ReadingTimeOrRefuse(TEnv& env, std::string_view tag, std::string_view station,
                         std::string_view data, TimeValue& time, std::string& ErrorText);

// Appends the "%j" text of `time` to `output`: `tag` itself when it already
// is exactly that text, else the formatted time.
void AppendTimeText(std::string& output, TimeValue time, std::string_view tag);

}  // namespace qv

#endif  // QV_STORAGE_TIME_TAG_H_
