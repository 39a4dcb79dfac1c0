// The data type tags of the acquisition family, spelled here and nowhere else.
//
// Every reading of the family carries one of these tags to say what kind of
// text it is. The intake turns eight of them into records
// (text/record_kinds.h), the stores classify them (storage/data_types.h)
// and the realtime cache names its items "$ERROR", "$STATUS" and "$DBSTATUS".
// The tags are upper-case; compare received tags after upper-casing.
#ifndef QV_TEXT_DATA_TYPE_TAGS_H_
#define QV_TEXT_DATA_TYPE_TAGS_H_

#include <array>
#include <string_view>

namespace qv {

// Subscribed by the decoders, the RTU and the Modbus RTU applications; its readings make no record
// in the intake.
inline constexpr std::string_view kTagLastUpdate = "$LASTUPDATE";
// Subscribed by the RTU application only; like $LASTUPDATE, its readings make no record.
inline constexpr std::string_view kTagLastPoll = "$LASTPOLL";
inline constexpr std::string_view kTagLastAlarm = "$LASTALARM";
// Makes a data record, or an alarm record when the alarm application sends it, because that
// application's DataKind is rkAlarm.
inline constexpr std::string_view kTagTimeTag = "$TIMETAG";
// Subscribed by the RTU, Modbus RTU, calculation and alarm applications; makes a data record, or
// an alarm record from the alarm application.
inline constexpr std::string_view kTagRealTime = "$REALTIME";
inline constexpr std::string_view kTagSetup = "$SETUP";
inline constexpr std::string_view kTagInbox = "$INBOX";
inline constexpr std::string_view kTagOutbox = "$OUTBOX";
// Readings tagged with it make no record in the intake.
inline constexpr std::string_view kTagStatus = "$STATUS";
inline constexpr std::string_view kTagError = "$ERROR";
inline constexpr std::string_view kTagDdePoke = "$DDEPOKE";
inline constexpr std::string_view kTagDdeRequest = "$DDEREQUEST";
// Makes a quality record whichever application sends it, the alarm application included, since
// only rkData kinds are swapped for the sender's DataKind.
inline constexpr std::string_view kTagQuality = "$QUALITY";
inline constexpr std::string_view kTagPollStatus = "$POLLSTATUS";
inline constexpr std::string_view kTagRxCount = "$RXCOUNT";
inline constexpr std::string_view kTagRxBad = "$RXBAD";
inline constexpr std::string_view kTagRxTotal = "$RXTOTAL";
inline constexpr std::string_view kTagTxCount = "$TXCOUNT";
inline constexpr std::string_view kTagTxBad = "$TXBAD";
inline constexpr std::string_view kTagPriTxCount = "$PRITXCOUNT";
inline constexpr std::string_view kTagPriTxBad = "$PRITXBAD";
// Makes an alarm record from every sender.
inline constexpr std::string_view kTagAlarm = "$ALARM";
// Makes a data record like $REALTIME, though no application is subscribed to it.
inline constexpr std::string_view kTagCurrent = "$CURRENT";
inline constexpr std::string_view kTagBertGood = "$BERTGOOD";
inline constexpr std::string_view kTagBertBad = "$BERTBAD";
inline constexpr std::string_view kTagBertDist = "$BERTDIST";
inline constexpr std::string_view kTagIsPolling = "$ISPOLLING";
// Makes a battery record; subscribed by the decoders and both RTU applications.
inline constexpr std::string_view kTagBattery = "$BATTERY";
inline constexpr std::string_view kTagDbStatus = "$DBSTATUS";
inline constexpr std::string_view kTagPort = "$PORT";
inline constexpr std::string_view kTagRxTx = "$RXTX";
inline constexpr std::string_view kTagSeqNum = "$SEQNUM";
inline constexpr std::string_view kTagOpCode = "$OPCODE";
inline constexpr std::string_view kTagRetries = "$RETRIES";
inline constexpr std::string_view kTagGood = "$GOOD";
inline constexpr std::string_view kTagBad = "$BAD";
inline constexpr std::string_view kTagCrc = "$CRC";
inline constexpr std::string_view kTagFailureCode = "$FAILURE_CODE";
inline constexpr std::string_view kTagSignalStrength = "$SIGNAL_STRENGTH";
// Matching is exact, so a received tag must keep its underscores: "$FREQUENCY_ERROR" is accepted,
// while the same letters without the underscore are not.
inline constexpr std::string_view kTagFrequencyError = "$FREQUENCY_ERROR";
inline constexpr std::string_view kTagModulation = "$MODULATION";
inline constexpr std::string_view kTagDataQuality = "$DATA_QUALITY";
inline constexpr std::string_view kTagGoesSpacecraft = "$GOES_SPACECRAFT";
inline constexpr std::string_view kTagUplinkCarrier = "$UPLINK_CARRIER";
inline constexpr std::string_view kTagOriginalLength = "$ORIGINAL_LENGTH";
inline constexpr std::string_view kTagActualLength = "$ACTUAL_LENGTH";
inline constexpr std::string_view kTagParity = "$PARITY";
inline constexpr std::string_view kTagBufferEmpty = "$BUFFER_EMPTY";
inline constexpr std::string_view kTagBatteryVoltage = "$BATTERY_VOLTAGE";
inline constexpr std::string_view kTagMuxData = "$MUX_DATA";
inline constexpr std::string_view kTagNesData = "$NES_DATA";
inline constexpr std::string_view kTagBadData = "$BAD_DATA";
inline constexpr std::string_view kTagSignalNoise = "$SIGNAL_NOISE";
inline constexpr std::string_view kTagDemod = "$DEMOD";
inline constexpr std::string_view kTagRxTime = "$RXTIME";
inline constexpr std::string_view kTagLastDate = "$LAST_DATE";
inline constexpr std::string_view kTagChannel = "$CHANNEL";
inline constexpr std::string_view kTagSatId = "$SATID";
inline constexpr std::string_view kTagStation = "$STATION";
inline constexpr std::string_view kTagInput = "$INPUT";
inline constexpr std::string_view kTagOutput = "$OUTPUT";
inline constexpr std::string_view kTagResult = "$RESULT";
inline constexpr std::string_view kTagReset = "$RESET";
// First tag the decoders subscribe to; makes a data record, and kTypeGoesTimed below is the same
// name without the "$".
inline constexpr std::string_view kTagGoesTimed = "$GOESTIMED";
// Second decoder tag; makes a data record like $GOESTIMED.
inline constexpr std::string_view kTagGoesRandom = "$GOESRANDOM";
inline constexpr std::string_view kTagArgos = "$ARGOS";
// Pairs with kTypeIntlTimed below, but unlike $GOESTIMED no application is subscribed to it.
inline constexpr std::string_view kTagIntlTimed = "$INTLTIMED";
// A new tag must also go into kDataTypeTags below, whose size is written out as 68: a list longer
// than that fails to compile, and a shorter one leaves empty views at the end.
inline constexpr std::string_view kTagIntlRandom = "$INTLRANDOM";

// All 68 tags in the family's order.
inline constexpr std::array<std::string_view, 68> kDataTypeTags = {
    kTagLastUpdate,   kTagLastPoll,    kTagLastAlarm,      kTagTimeTag,        kTagRealTime,
    kTagSetup,        kTagInbox,       kTagOutbox,         kTagStatus,         kTagError,
    kTagDdePoke,      kTagDdeRequest,  kTagQuality,        kTagPollStatus,     kTagRxCount,
    kTagRxBad,        kTagRxTotal,     kTagTxCount,        kTagTxBad,          kTagPriTxCount,
    kTagPriTxBad,     kTagAlarm,       kTagCurrent,        kTagBertGood,       kTagBertBad,
    kTagBertDist,     kTagIsPolling,   kTagBattery,        kTagDbStatus,       kTagPort,
    kTagRxTx,         kTagSeqNum,      kTagOpCode,         kTagRetries,        kTagGood,
    kTagBad,          kTagCrc,         kTagFailureCode,    kTagSignalStrength, kTagFrequencyError,
    kTagModulation,   kTagDataQuality, kTagGoesSpacecraft, kTagUplinkCarrier,  kTagOriginalLength,
    kTagActualLength, kTagParity,      kTagBufferEmpty,    kTagBatteryVoltage, kTagMuxData,
    kTagNesData,      kTagBadData,     kTagSignalNoise,    kTagDemod,          kTagRxTime,
    kTagLastDate,     kTagChannel,     kTagSatId,          kTagStation,        kTagInput,
    kTagOutput,       kTagResult,      kTagReset,          kTagGoesTimed,      kTagGoesRandom,
    kTagArgos,        kTagIntlTimed,   kTagIntlRandom,
};

// Data type names without the "$" (and the RTU's own two) that the stores
// classify beside the tags (storage/data_types.h).
inline constexpr std::string_view kTypeGoesTimed = "GOESTIMED";
// Like every name in this group, IsDataTypeTag rejects it because it lacks the "$"; only
// "$GOESRANDOM" is a tag.
inline constexpr std::string_view kTypeGoesRandom = "GOESRANDOM";
inline constexpr std::string_view kTypeIntlTimed = "INTLTIMED";
inline constexpr std::string_view kTypeIntlRandom = "INTLRANDOM";
// Unlike the four names above, this and RTUTT have no tag of the same letters in kDataTypeTags.
inline constexpr std::string_view kTypeRtuRealTime = "RTURT";
inline constexpr std::string_view kTypeRtuTimeTag = "RTUTT";
// The one name whose source letter is itself; compared with case.
inline constexpr std::string_view kTypeSelfLettered = "X";

// True when `tag` is one of the family's tags (exact, upper-case match).
bool IsDataTypeTag(std::string_view tag);

}  // namespace qv

#endif  // QV_TEXT_DATA_TYPE_TAGS_H_
