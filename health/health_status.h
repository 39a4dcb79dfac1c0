// The status command's output: the health items read back from a running
// server (name -> text), printed as a short table or as JSON, and the
// verdict monitoring scripts act on.
#ifndef QV_HEALTH_HEALTH_STATUS_H_
#define QV_HEALTH_HEALTH_STATUS_H_

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace qv {

using THealthItemTexts = std::map<std::string, std::string, std::less<>>;

// Reads every health item through `read` (name -> its text; false when
// it cannot be read): the global items first, then the items of each
// option and station their lists name. False when a read failed.
bool ReadHealthItems(const std::function<bool(const std::string&, std::string&)>& read,
                     THealthItemTexts& items);

// True when an option is failing or a station is stale.
bool HealthIsBad(const THealthItemTexts& items);

// The short table.
std::string HealthTable(const THealthItemTexts& items);
// The same as one JSON object.
std::string HealthJson(const THealthItemTexts& items);

}  // namespace qv

#endif  // QV_HEALTH_HEALTH_STATUS_H_
