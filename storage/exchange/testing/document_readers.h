// Independent readers of the exchange documents, run as programs: OWSLib's
// WaterML 2.0 reader and xmllint, Python's json and jq. Each answers what it
// read, so tests compare the reader's view with what was written. Tests only.
#ifndef QV_STORAGE_EXCHANGE_TESTING_DOCUMENT_READERS_H_
#define QV_STORAGE_EXCHANGE_TESTING_DOCUMENT_READERS_H_

#include <string>
#include <vector>

namespace qv {

// What a reader printed (standard output and error) and whether it succeeded.
struct TReaderOutput {
  bool Ok = false;
  std::string Text;
};

// Runs `command` through the shell.
TReaderOutput RunReader(const std::string& command);

// `path` in single quotes for the shell.
std::string ShellQuoted(const std::string& path);

// Writes `content` to `path`; false when that fails.
bool WriteWholeFile(const std::string& path, const std::string& content);

// OWSLib's reading of a WaterML 2.0 file, one line per point
// (testing/read_waterml2.py).
TReaderOutput ReadWaterMl2(const std::string& path);
// The same for several files, each after a line "# <path>".
TReaderOutput ReadWaterMl2Files(const std::vector<std::string>& paths);
// xmllint's verdict on a file's well-formedness.
TReaderOutput CheckXml(const std::string& path);
// xmllint's verdict on several files.
TReaderOutput CheckXmlFiles(const std::vector<std::string>& paths);
// Python's strict reading of a HydroJSON file, one line per value
// (testing/read_hydrojson.py).
TReaderOutput ReadHydroJson(const std::string& path);
// The same for several files, each after a line "# <path>".
TReaderOutput ReadHydroJsonFiles(const std::vector<std::string>& paths);
// jq's reading: "<station>.<sensor> <count>" per series.
TReaderOutput JqSeriesCounts(const std::string& path);

}  // namespace qv

#endif  // QV_STORAGE_EXCHANGE_TESTING_DOCUMENT_READERS_H_
