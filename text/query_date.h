// Relative date expressions: "TODAY", "LAST 2 HOURS", "NOW - 0/1/0",
// "12/31/2003 08:00:00 + 0:90:0".
#ifndef QV_TEXT_QUERY_DATE_H_
#define QV_TEXT_QUERY_DATE_H_

#include <string_view>

#include "text/time_value.h"

namespace qv {

// The time value that `text` names. A word is taken relative to `base`,
// which callers set to their env's `Now()` for "TODAY" to mean today; an
// absolute date and time ignores `base`. The scanner's "%Q" takes its
// target's value as the base. Unknown words give
// the start of the base's hour; an empty base part counts as "NOW".
// Never fails.
TimeValue QueryDate(std::string_view text, TimeValue base);

}  // namespace qv

#endif  // QV_TEXT_QUERY_DATE_H_
