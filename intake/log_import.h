// The import of acquisition log files: every line that begins with a date
// and time ("01/02/2003 04:05:06,STN1.WL,12.5,...") becomes input records,
// as a data event would. Runs on the main thread; records are queued as
// lines are read, so the worker stores them while the import goes on.
#ifndef QV_INTAKE_LOG_IMPORT_H_
#define QV_INTAKE_LOG_IMPORT_H_

#include <string>

#include "env/env.h"
#include "intake/import_progress.h"
#include "intake/input_item.h"
#include "intake/reading_intake.h"
#include "text/status_sink.h"

namespace qv {

// What the operator (or an automation client) asks to import.
struct TImportRequest {
  std::string FileName;
  // Skip the file's first line (a column header).
  bool IgnoreFirstLine = false;
  // Store the values without updating the stations' last-update times.
  bool SkipLastUpdate = false;
};

// Which acquisition applications are connected and which the general setup
// marks as in use; they choose the source of imported records.
struct TImportSources {
  bool DecodeConnected = false, RtuConnected = false, MBRtuConnected = false;
  bool DecodeInUse = false, RtuInUse = false, MBRtuInUse = false;
};

// The first connected of the GOES decoder, RTU and Modbus RTU applications;
// else the first of them marked in use; else the RTU application, whose
// records keep alarm values (a decoder's alarm records are not stored).
TRecordSource ChooseImportSource(const TImportSources& sources);

// `typed` with the extension of its file name (not of a folder) replaced
// by ".LOG"; a name without one gets ".LOG" appended.
std::string ImportFileName(const std::string& typed);

// The file the import dialog settles on: ImportFileName (typed) when that
// file exists; else, when exactly one file of its folder has that name in
// another letter case ("20261212.log" on a case-sensitive file system),
// that file; else ImportFileName (typed), which does not exist. The
// folder is read through `env`.
std::string FindImportFile(TEnv& env, const std::string& typed);

// Imports the file `request.FileName` (a "\" is a folder separator) with
// records of `source`. A line whose sensors carry the alarm mark ":2" is
// "$REALTIME", any other "$TIMETAG". Lines whose leading date and time do
// not scan are skipped (reported when the date lies past the last time that
// can be stored); an error in a line reports "Error 637: ..." and the import goes
// on; a file that cannot be read reports "Error 101: Unable to read file "
// and the name. Returns the number of lines that made records. An
// `observer` sees the progress (lines read, records queued, lines skipped
// by reason) as the import runs and at its end, and may cancel it; `env`
// gives the file's size for it.
int ImportFile(TEnv& env, const TImportRequest& request, TRecordSource source,
               TReadingIntake& intake, IStatusSink& status, TDataAvailableEvent& data_available,
               IImportObserver* observer = nullptr);

}  // namespace qv

#endif  // QV_INTAKE_LOG_IMPORT_H_
