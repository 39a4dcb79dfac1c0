// The intake of acquisition readings: one data event (source ID, data type
// tag, reading text) becomes input records in the input queue.
//
// A reading text starts with its date and time ("01/02/2003 04:05:06,") and
// goes on by kind: `station.sensor,value` triples for data, the whole text
// for quality, `station.sensor,field,value,value...` for alarms and
// `first,station.sensor,value` for battery readings.
#ifndef QV_INTAKE_READING_INTAKE_H_
#define QV_INTAKE_READING_INTAKE_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "intake/input_item.h"
#include "intake/input_queue.h"
#include "intake/journal/intake_journal.h"
#include "sync/data_available_event.h"
#include "text/status_sink.h"
#include "text/time_value.h"

namespace qv {

// The record kind that a reading with the upper-cased tag `data_type` from
// `source` produces, as the tag table (text/record_kinds.h) and the sending
// program's row (text/family_programs.h) say: data for "$GOESTIMED",
// "$GOESRANDOM", "$TIMETAG", "$REALTIME" and "$CURRENT" (alarm from the alarm
// application), quality for "$QUALITY", alarm for "$ALARM", battery for
// "$BATTERY". False for any other tag, whose readings are not stored, and for
// a source outside the table.
bool RecordKindOfTag(std::string_view data_type, TRecordSource source, TRecordKind& kind);

// Why a reading (or an imported line) whose date and time lie past the
// largest time value is not stored, with its text.
std::string TimeBeyondRangeText(std::string_view reading_text);

// The last record made from a journalled reading, held back until the
// reading's walk ends: only that record carries the reading's journal
// sequence, so that the worker reports a reading finished only once all of
// its records are.
struct TRecordHold {
  std::unique_ptr<TInputSensorItem> Record;
};

// What all records of one reading share.
struct TReadingHeader {
  TRecordSource Source;
  // The kind of a triple whose sensor does not carry the ":2" alarm mark.
  TRecordKind Kind;
  TimeValue TimeTag;
  std::string DataType;
  // The records leave the station's last-update time alone (log imports).
  bool SkipLastUpdate = false;
  // The reading's journal sequence (0: not journalled) and the hold of its
  // last record (null: records are queued as they are made).
  uint64_t JournalSequence = 0;
  TRecordHold* Hold = nullptr;
};

class TReadingIntake {
 public:
  // All four must outlive the intake. `not_ready` is the main window's flag:
  // readings are dropped while it is set (start-up, parameter refresh).
  TReadingIntake(IStatusSink& status, TInputStationSensorBuffer& queue,
                 TDataAvailableEvent& data_available, const std::atomic<bool>& not_ready);

  // Main thread. Takes one reading apart, queues its records and signals the
  // worker. Readings are dropped without a word while not ready, from the
  // system's own or an unknown source ID, with a tag that makes no records,
  // or when the leading date and time do not scan. Once the queue is closed
  // (a shutdown) a reading is journalled and kept there for the next start
  // instead of queued; one the journal does not take is reported. Errors
  // are reported as "Error 637: ..."; never throws. Works on its own copies of the texts, so
  // events handled while it waits in a full queue cannot disturb it. A
  // reading that arrives while a push waits is held rather than waiting in
  // turn, and queued after the reading whose push waited; one that finds the
  // held list full is reported as an error and not stored.
  void IntakeReading(std::string source_id, std::string data_type, std::string data_text);

  // Main thread, before the first reading. Every reading that makes
  // records is appended to `journal` (which must outlive the intake) and
  // its last record carries the journal sequence; null: none.
  void SetJournal(TIntakeJournal* journal) { journal_ = journal; }

  // Main thread. Takes a reading read back from the journal apart as
  // IntakeReading does, with its own sequence; it is not appended again.
  void ReplayReading(const TJournalEvent& event);

  // Main thread. Walks the `station.sensor,value` triples of `text` from
  // `position` (1-based, just after the leading date and time) and queues one
  // record per triple. The first triple always makes a record. A sensor that
  // holds ":2" loses its last two characters and makes an alarm record; a
  // later triple with such a sensor and the value "OK" (any case) makes
  // none. The walk ends at the end of the text, or where a scan consumes
  // nothing (the rest of the text is then dropped). Used by the intake and
  // by the import of log files; may throw on allocation failure.
  void QueueDataTriples(const TReadingHeader& header, std::string_view text, int position);

  // Main thread. Outside any push, queues the records that readings
  // arriving while a push waited left held (see TInputStationSensorBuffer),
  // in arrival order, and signals the worker; inside one it does nothing.
  // IntakeReading does it before and after each reading; the import of log
  // files after each line.
  void QueueHeldRecords();

  // Records this intake pushed (queued or held) since it was made.
  uint64_t QueuedCount() const { return queued_count_; }

 private:
  // Steps after the source check; exceptions go to the caller.
  void IntakeKnownSource(std::string_view source_id, std::string_view data_type,
                         const std::string& data_text, uint64_t replay_sequence);
  // IntakeReading's steps after the readiness checks, errors reported.
  void IntakeGuarded(std::string_view source_id, std::string_view data_type,
                     const std::string& data_text, uint64_t replay_sequence);
  // The journal sequence of a reading: `replay_sequence`, else a new one
  // (0 when there is no journal or it takes nothing).
  uint64_t JournalSequenceOf(std::string_view source_id, std::string_view data_type,
                             const std::string& data_text, uint64_t replay_sequence);
  // Walks the reading by kind; with a journal sequence, through a hold.
  void QueueByKind(TReadingHeader& header, const std::string& data_text, int position);
  void QueueRecords(const TReadingHeader& header, const std::string& data_text, int position);
  // Queues the held last record with the reading's sequence.
  void QueueHeldLast(const TReadingHeader& header);
  void QueueQuality(const TReadingHeader& header, const std::string& text);
  void QueueAlarmFields(const TReadingHeader& header, std::string_view text, int position);
  void QueueBattery(const TReadingHeader& header, std::string_view text, int position);
  // Handles one scanned triple; `first` is true for the reading's first one.
  void QueueTriple(const TReadingHeader& header, std::string& station, std::string& sensor,
                   std::string& value, bool first);
  // Makes a record and pushes it into the queue.
  void Queue(const TReadingHeader& header, std::string station, std::string sensor,
             std::string value, TRecordKind kind, std::string data_type);
  // Adds "Error 637: " and `message` to the status log.
  void ReportError(std::string_view message);
  bool ShowsHighDetail() const;
  void AddInfo(std::string_view text);

  IStatusSink& status_;
  TInputStationSensorBuffer& queue_;
  TDataAvailableEvent& data_available_;
  const std::atomic<bool>& not_ready_;
  TIntakeJournal* journal_ = nullptr;
  uint64_t queued_count_ = 0;
};

}  // namespace qv

#endif  // QV_INTAKE_READING_INTAKE_H_
