/*
 * Runs programs outside this code over written files and collects what they print. RunReader
 * starts a shell command with its error output joined to standard output, reads it to the end and
 * takes success from the exit status. Each read helper builds its command from a fixed program and
 * the single-quoted paths.
 */
#include "storage/exchange/testing/document_readers.h"

#include <array>
#include <cstdio>
#include <fstream>

namespace qv {

TReaderOutput RunReader(const std::string& command) {
  TReaderOutput output;
  // popen runs the command through /bin/sh; "2>&1" puts error messages into Text, where a failing
  // assertion shows them.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {false, "cannot run " + command};
  std::array<char, 4096> buffer;
  size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    output.Text.append(buffer.data(), got);
  // pclose gives the wait status, which is zero only when the program exited normally with code 0.
  output.Ok = ::pclose(pipe) == 0;
  return output;
}

std::string ShellQuoted(const std::string& path) {
  std::string quoted = "'";
  // Inside single quotes only the quote itself is special, so each one becomes '\'' (close,
  // escaped quote, reopen): a'b becomes 'a'\''b'.
  for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool WriteWholeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // flush returns the stream, whose bool is false when opening or writing failed.
  return static_cast<bool>(out.flush());
}

namespace {

// `command` followed by every path, quoted.
TReaderOutput RunOnFiles(std::string command, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) command.append(1, ' ').append(ShellQuoted(path));
  return RunReader(command);
}

// QV_EXCHANGE_TESTING must be a string literal, joined to the surrounding literals.
// PYTHONIOENCODING makes Python print UTF-8 whatever the locale says.
constexpr char kPython[] = "PYTHONIOENCODING=utf-8 /usr/bin/python3 " QV_EXCHANGE_TESTING "/";

}  // namespace

TReaderOutput ReadWaterMl2(const std::string& path) { return ReadWaterMl2Files({path}); }

TReaderOutput ReadWaterMl2Files(const std::vector<std::string>& paths) {
  return RunOnFiles(std::string(kPython) + "read_waterml2.py", paths);
}

TReaderOutput CheckXml(const std::string& path) { return CheckXmlFiles({path}); }

TReaderOutput CheckXmlFiles(const std::vector<std::string>& paths) {
  return RunOnFiles("xmllint --noout", paths);
}

TReaderOutput ReadHydroJson(const std::string& path) { return ReadHydroJsonFiles({path}); }

TReaderOutput ReadHydroJsonFiles(const std::vector<std::string>& paths) {
  return RunOnFiles(std::string(kPython) + "read_hydrojson.py", paths);
}

TReaderOutput JqSeriesCounts(const std::string& path) {
  return RunReader(
      "jq -r 'to_entries[] | .key as $s | .value.timeseries | to_entries[] | "
      "\"\\($s).\\(.key) \\(.value.count)\"' " +
      ShellQuoted(path));
}

}  // namespace qv
