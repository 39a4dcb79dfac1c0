#include "intake/reading_intake.h"

#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

#include "intake/source_ids.h"
#include "text/family_programs.h"
#include "text/formatter.h"
#include "text/scanner.h"
#include "text/text_helpers.h"

namespace qv {

namespace {

// The mark that makes a data triple an alarm value.
constexpr std::string_view kAlarmSensorMark = ":2";

// Why a reading that arrived while the input queue was full is dropped.
constexpr char kHeldListFull[] =
    "Input queue full and too many readings waiting for it; reading not stored";
// Why a reading that arrived during the shutdown is not stored.
constexpr char kQueueClosed[] = "Shutting down; reading not stored";

// A record the input queue refused: the rest of its reading is not stored
// either, and the report names the reading.
class TReadingNotQueued : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Sets the data-available event when the reading's parsing ends, also when
// it ends with an error.
class TSignalOnExit {
 public:
  explicit TSignalOnExit(TDataAvailableEvent& event) : event_(event) {}
  ~TSignalOnExit() { event_.SignalDataAvailable(); }
  TSignalOnExit(const TSignalOnExit&) = delete;
  TSignalOnExit& operator=(const TSignalOnExit&) = delete;

 private:
  TDataAvailableEvent& event_;
};

}  // namespace

std::string TimeBeyondRangeText(std::string_view reading_text) {
  return FormatText(
      "Reading time after 01/18/2053 03:14:07, the last time that can be stored; reading not "
      "stored: %p",
      reading_text);
}

bool RecordKindOfTag(std::string_view data_type, TRecordSource source, TRecordKind& kind) {
  const TFamilyAppIdentity* sender = SenderOf(source);
  return sender != nullptr && KindOfReading(*sender, data_type, kind);
}

TReadingIntake::TReadingIntake(IStatusSink& status, TInputStationSensorBuffer& queue,
                               TDataAvailableEvent& data_available,
                               const std::atomic<bool>& not_ready)
    : status_(status), queue_(queue), data_available_(data_available), not_ready_(not_ready) {}

// Records held while an earlier push waited are older than this reading;
// those held while this reading's pushes waited follow it.
void TReadingIntake::IntakeReading(std::string source_id, std::string data_type,
                                   std::string data_text) {
  QueueHeldRecords();
  if (not_ready_.load()) return;
  if (IsOwnSourceId(source_id)) return;
  IntakeGuarded(source_id, data_type, data_text, 0);
  QueueHeldRecords();
}

void TReadingIntake::ReplayReading(const TJournalEvent& event) {
  QueueHeldRecords();
  IntakeGuarded(event.SourceId, event.DataType, event.Text, event.Sequence);
  QueueHeldRecords();
}

void TReadingIntake::IntakeGuarded(std::string_view source_id, std::string_view data_type,
                                   const std::string& data_text, uint64_t replay_sequence) {
  try {
    IntakeKnownSource(source_id, data_type, data_text, replay_sequence);
  } catch (const TReadingNotQueued& e) {
    ReportError(FormatText("%p: %p", e.what(), data_text));
  } catch (const std::exception& e) {
    ReportError(e.what());
  } catch (...) {
    ReportError("Unknown exception");
  }
}

void TReadingIntake::QueueHeldRecords() {
  if (queue_.HeldCount() == 0 || queue_.PushDepth() > 0) return;
  queue_.PushHeld();
  data_available_.SignalDataAvailable();
}

void TReadingIntake::ReportError(std::string_view message) {
  try {
    status_.AddStatusLine(FormatText("Error 637: %p", message), mlError);
  } catch (...) {
    // Nowhere left to report to; the intake must not throw at its edge.
  }
}

void TReadingIntake::IntakeKnownSource(std::string_view source_id, std::string_view data_type,
                                       const std::string& data_text, uint64_t replay_sequence) {
  const TSourceIdEntry* source = FindSourceId(source_id);
  if (source == nullptr) return;
  TReadingHeader header{source->Source, rkData, 0, UpperCase(data_type)};
  if (!RecordKindOfTag(header.DataType, source->Source, header.Kind)) return;
  if (ShowsHighDetail()) {
    AddInfo(
        FormatText("Received data from  %p:  %p - %p ", source->Text, header.DataType, data_text));
  }
  int position = 1;
  if (!ScanAt(data_text, position, "%J", header.TimeTag)) {
    // A text that is no reading is dropped; a reading whose time the time
    // value cannot hold is lost all the same, so it is reported with its text.
    if (DateTimeBeyondRange(data_text, 1)) ReportError(TimeBeyondRangeText(data_text));
    return;
  }

  header.JournalSequence = JournalSequenceOf(source_id, data_type, data_text, replay_sequence);
  // A shutdown closed the queue: the reading waits in the journal for the
  // next start, or, where the journal did not take it, is reported.
  if (queue_.Closed()) {
    if (header.JournalSequence == 0) ReportError(FormatText("%p: %p", kQueueClosed, data_text));
    return;
  }
  TSignalOnExit signal(data_available_);
  QueueByKind(header, data_text, position);
}

uint64_t TReadingIntake::JournalSequenceOf(std::string_view source_id, std::string_view data_type,
                                           const std::string& data_text, uint64_t replay_sequence) {
  if (replay_sequence != 0 || journal_ == nullptr) return replay_sequence;
  TJournalNotice notice;
  const uint64_t sequence = journal_->Append(source_id, data_type, data_text, notice);
  if (!notice.Text.empty()) {
    status_.AddStatusLine(notice.Text, notice.Error ? mlError : mlInformation);
  }
  return sequence;
}

// The records parsed before an error stay queued, the held last one too.
void TReadingIntake::QueueByKind(TReadingHeader& header, const std::string& data_text,
                                 int position) {
  if (header.JournalSequence == 0) return QueueRecords(header, data_text, position);
  TRecordHold hold;
  header.Hold = &hold;
  try {
    QueueRecords(header, data_text, position);
  } catch (...) {
    QueueHeldLast(header);
    throw;
  }
  QueueHeldLast(header);
}

void TReadingIntake::QueueHeldLast(const TReadingHeader& header) {
  std::unique_ptr<TInputSensorItem> last = std::move(header.Hold->Record);
  if (!last) return;
  last->JournalSequence = header.JournalSequence;
  if (!queue_.Push(std::move(last))) {
    throw TReadingNotQueued(queue_.Closed() ? kQueueClosed : kHeldListFull);
  }
}

void TReadingIntake::QueueRecords(const TReadingHeader& header, const std::string& data_text,
                                  int position) {
  switch (header.Kind) {
    case rkQuality:
      QueueQuality(header, data_text);
      break;
    case rkAlarm:
      QueueAlarmFields(header, data_text, position);
      break;
    case rkBattery:
      QueueBattery(header, data_text, position);
      break;
    default:
      QueueDataTriples(header, data_text, position);
      break;
  }
}

void TReadingIntake::QueueDataTriples(const TReadingHeader& header, std::string_view text,
                                      int position) {
  const int length = static_cast<int>(text.size());
  std::string station, sensor, value;
  ScanAt(text, position, "%s.%P%P", station, sensor, value);
  QueueTriple(header, station, sensor, value, true);
  while (position <= length) {
    const int before = position;
    ScanAt(text, position, "%s.%P%P", station, sensor, value);
    // A scan that consumed nothing would repeat forever (a character the
    // scanner stops at); the rest of the text is dropped.
    if (position == before) break;
    QueueTriple(header, station, sensor, value, false);
  }
}

void TReadingIntake::QueueTriple(const TReadingHeader& header, std::string& station,
                                 std::string& sensor, std::string& value, bool first) {
  const bool detail = ShowsHighDetail();
  std::string fields;
  if (detail) {
    fields = FormatText("%p - %p: %p ", station, sensor, value);
    AddInfo("Scanned sensors : " + fields);
  }
  TRecordKind kind = header.Kind;
  if (sensor.find(kAlarmSensorMark) != std::string::npos) {
    if (!first && SameText(value, "OK")) return;
    sensor.erase(sensor.size() - 2);
    kind = rkAlarm;
  }
  Queue(header, station, sensor, value, kind, header.DataType);
  if (detail) AddInfo("Adding data to buffer  " + fields);
}

void TReadingIntake::QueueQuality(const TReadingHeader& header, const std::string& text) {
  TimeValue time_tag = 0;
  std::string rest, station, sensor;
  ScanText(text, "%J%s", time_tag, rest);
  ScanText(rest, "%s.%P", station, sensor);
  Queue(header, std::move(station), std::move(sensor), text, rkQuality, header.DataType);
}

void TReadingIntake::QueueAlarmFields(const TReadingHeader& header, std::string_view text,
                                      int position) {
  std::string station, sensor, unused, rest;
  ScanAt(text, position, "%s.%P%P%s", station, sensor, unused, rest);
  const int length = static_cast<int>(rest.size());
  int field_position = 1;
  std::string field;
  while (field_position <= length) {
    const int before = field_position;
    ScanAt(rest, field_position, "%P", field);
    // A field that stops in front of a line break (or any character the
    // scanner stops at) consumes nothing; the rest of the list is dropped.
    if (field_position == before) break;
    Queue(header, station, sensor, field, rkAlarm, header.DataType);
  }
}

void TReadingIntake::QueueBattery(const TReadingHeader& header, std::string_view text,
                                  int position) {
  std::string first, station, sensor, value;
  ScanAt(text, position, "%P%s.%P%p", first, station, sensor, value);
  Queue(header, std::move(station), std::move(sensor), std::move(value), rkBattery,
        std::move(first));
}

void TReadingIntake::Queue(const TReadingHeader& header, std::string station, std::string sensor,
                           std::string value, TRecordKind kind, std::string data_type) {
  auto record = std::make_unique<TInputSensorItem>(
      std::move(station), std::move(value), kind, header.Source, header.TimeTag,
      std::move(data_type), std::move(sensor), header.SkipLastUpdate);
  // A journalled reading queues its records one behind: the last one waits
  // for the end of the walk (QueueHeldLast).
  if (header.Hold != nullptr) std::swap(record, header.Hold->Record);
  if (!record) return;
  // A push fails only once the queue is closed or the held records fill
  // their list; the record is gone and must be reported.
  if (!queue_.Push(std::move(record))) {
    throw TReadingNotQueued(queue_.Closed() ? kQueueClosed : kHeldListFull);
  }
  ++queued_count_;
}

bool TReadingIntake::ShowsHighDetail() const {
  return ShowsDetail(status_.DetailLevel(), kDetailMarkHigh);
}

void TReadingIntake::AddInfo(std::string_view text) { status_.AddStatusLine(text, mlInformation); }

}  // namespace qv
