/*
 * Pairs each data function name from procedure_statements.h with its ordered parameter list, and
 * hands the five pairs out as one static table through DataProcedures. The setup functions
 * kWriteStation, kWriteSensor and kWritePollGroup are not in the table.
 */
#include "storage/db/procedure_statements.h"

namespace qv::procedure_sql {
namespace {

// Each list's order is the order TProcedure::Params carries, so reordering an entry here changes
// how that function's parameters are listed.
constexpr std::string_view kNumberParams[] = {kStation, kSensor,    kTimeTag,
                                              kSource,  kOrigValue, kEdValue};
constexpr std::string_view kTextParams[] = {kStation, kSensor, kTimeTag, kSource, kTextValue};
constexpr std::string_view kLastUpdateParams[] = {kLastUpdate, kStation};
constexpr std::string_view kLastPollParams[] = {kLastPoll, kStation};
// These quality parameter names are spelled inline rather than taken from the header constants;
// only IN_TIME_TAG, IN_SOURCE and IN_STATION_ID match names defined there.
constexpr std::string_view kGoesParams[] = {
    "IN_NESDIS_ID",    "IN_TIME_TAG",       "IN_SOURCE",      "IN_STATION_ID", "IN_FAILURE_CODE",
    "IN_SIG_STRENGTH", "IN_FREQ_OFFSET",    "IN_MOD_INDEX",   "IN_MOD_QUAL",   "IN_CHANNEL",
    "IN_SAT_LOC",      "IN_UC_STATUS",      "IN_MESSAGE_LEN", "IN_ACTUAL_LEN", "IN_PARITY",
    "IN_BUFFER_EMPTY", "IN_BATTERY_VOLTAGE"};

constexpr TProcedure kDataProcedures[] = {{kStoreNumber, kNumberParams},
                                          {kStoreText, kTextParams},
                                          {kMoveLastUpdate, kLastUpdateParams},
                                          {kMoveLastPoll, kLastPollParams},
                                          {kStoreGoesQuality, kGoesParams}};

}  // namespace

// The span views static storage, so callers may keep it for the program's life.
std::span<const TProcedure> DataProcedures() { return kDataProcedures; }

}  // namespace qv::procedure_sql
