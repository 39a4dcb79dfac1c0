// TExchangeFormat: how one exchange format writes readings into a file. The
// exchange store (exchange_store.h) owns the dated files and calls these
// hooks; a format writes text and nothing else.
//
// Appending one record to a file writes, in one write at the end of the
// file's records:
//   Lead(record, place)  -- a new file's header, a block header, ...
//   the record's text     -- RecordText
//   Trailer(record)       -- the text every complete file ends with
// A line format (CSV, ZRXP, SHEF) has no trailer: each record is whole
// lines and a file cut after any line is a complete file.
//
// A document format (XML, JSON) plugs in the same way: IsDocument() true,
// Lead opens the document for a new file (and, when the series changes,
// closes the previous element and opens the next), Trailer closes whatever
// is open. The store writes the next record over the old trailer and the
// new trailer after it, so the file is a complete document after every
// record. When it opens an existing file it asks RecordsEnd where the
// records end (where the trailer begins); a document whose end it does not
// recognise is refused, never appended to.
#ifndef QV_STORAGE_EXCHANGE_EXCHANGE_FORMAT_H_
#define QV_STORAGE_EXCHANGE_EXCHANGE_FORMAT_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "storage/exchange/exchange_record.h"
#include "storage/written_files.h"

namespace qv {

class TExchangeFiles;

// Where a record is appended.
struct TAppendPlace {
  // The file holds no record yet (it is new or empty).
  bool NewFile = true;
  // The record written last into this file since the store opened it;
  // null right after opening (also for a file that already holds records).
  const TExchangeRecord* Previous = nullptr;
};

class TExchangeFormat {
 public:
  virtual ~TExchangeFormat() = default;

  // The format's name in messages ("CSV").
  virtual const char* Name() const = 0;
  // The extension of its files when the picture names none, with its ".".
  virtual const char* DefaultExtension() const = 0;
  // How the option list sees its files (the two-options rule).
  virtual TWrittenFiles::TFormat FileKind() const { return TWrittenFiles::TFormat::kTextLines; }

  // The text of `record`, or false with why it cannot be written in this
  // format (a text value where only numbers go, a forbidden character, a
  // missing code); `why` is a whole sentence without the reading's name.
  virtual bool RecordText(const TExchangeRecord& record, std::string& text, std::string& why) = 0;
  // Whether the format has a place for the reading's station and sensor at
  // all (the codes it needs are in their setup): false with why when not;
  // such a reading is passed over as one of a sensor the store does not
  // hold, reported once per station or sensor (the key `reported_as`).
  // Here: true.
  virtual bool Holds(const TExchangeRecord& record, std::string& why, std::string& reported_as) {
    (void)record, (void)why, (void)reported_as;
    return true;
  }
  // The text before the record: a file header, a block header, or none.
  virtual std::string Lead(const TExchangeRecord& record, const TAppendPlace& place) {
    (void)record, (void)place;
    return {};
  }
  // The text after the last record (document formats); none here.
  virtual std::string Trailer(const TExchangeRecord& record) {
    (void)record;
    return {};
  }
  // Whether a file is one document (its end is a trailer to write over).
  virtual bool IsDocument() const { return false; }
  // What a file without records holds (an export of no readings): nothing
  // for a line format, an empty document for a document format. An
  // existing file that holds just this takes records as a new one does.
  virtual std::string EmptyDocument() const { return {}; }
  // The open files of a store or an export of this format, at most
  // `max_open` at a time. Here the file set (exchange_file_set.h), which
  // writes each record at the end of a file's records.
  virtual std::unique_ptr<TExchangeFiles> MakeFiles(size_t max_open) const;
  // Where the records end in `tail`, the last bytes of an existing file
  // (the whole file when `whole`): the position after which the trailer or
  // an unfinished record lies. Empty when `tail` does not show it (the
  // store then reads a longer tail). Here: after the last line feed, or 0
  // for a whole file without one.
  virtual std::optional<size_t> RecordsEnd(std::string_view tail, bool whole) const {
    const size_t line_end = tail.rfind('\n');
    if (line_end != std::string_view::npos) return line_end + 1;
    if (whole) return 0;
    return std::nullopt;
  }
};

}  // namespace qv

#endif  // QV_STORAGE_EXCHANGE_EXCHANGE_FORMAT_H_
