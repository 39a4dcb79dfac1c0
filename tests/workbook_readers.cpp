/*
 * Lets tests read and make workbooks with outside tools: a Python reader script run with its
 * commands read, sheets and make, and LibreOffice run headless to convert workbooks to and from
 * CSV. Each helper builds a shell command with single-quoted arguments, runs it through popen with
 * standard error merged into the output, and turns that output into rows or names. The reader
 * prints cells as hex text, which FromHex decodes. Each LibreOffice run gets a temporary folder of
 * its own for its profile, input and output, removed afterwards.
 */
#include "tests/workbook_readers.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qv {
namespace {

namespace fs = std::filesystem;

// Wraps text in single quotes for the shell; an embedded quote becomes '\'' (close, escaped quote,
// reopen), e.g. it's gives 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs `command` through the shell; its standard output into `out`.
bool Run(const std::string& command, std::string& out, std::string& error) {
  out.clear();
  // Standard error is merged so a failing command's message ends up in out and in the error text.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    error = "cannot run " + command;
    return false;
  }
  std::array<char, 4096> buffer;
  size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    out.append(buffer.data(), got);
  // pclose returns the wait status; any nonzero status, including one from a signal, counts as
  // failure.
  const int status = ::pclose(pipe);
  if (status != 0) error = command + " failed: " + out;
  return status == 0;
}

// Two hex digits per byte, e.g. "4142" gives "AB"; an odd trailing digit is dropped, and a non-hex
// pair makes std::stoi throw.
std::string FromHex(std::string_view hex) {
  std::string text;
  for (size_t at = 0; at + 1 < hex.size(); at += 2) {
    text.push_back(static_cast<char>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16)));
  }
  return text;
}

std::string Reader() { return std::string("/usr/bin/python3 ") + Quoted(QV_WORKBOOK_READER); }

// A folder of its own for each LibreOffice run: its profile and its output,
// so that runs in parallel do not meet.
fs::path LibreOfficeFolder() {
  // The process id keeps processes apart and the atomic counter keeps runs within one process
  // apart, even from several threads.
  static std::atomic<int> count{0};
  const fs::path folder = fs::temp_directory_path() /
                          ("qv_lo_" + std::to_string(::getpid()) + "_" + std::to_string(count++));
  fs::create_directories(folder);
  return folder;
}

// HOME and the user installation both point into the run's folder so each run has its own profile;
// the trailing space lets callers append options.
std::string LibreOffice(const fs::path& folder) {
  return "HOME=" + Quoted(folder.string()) + " soffice -env:UserInstallation=file://" +
         folder.string() + "/profile --headless --norestore ";
}

// Parses comma-separated text: a doubled quote inside quotes gives one quote, a newline ends a row
// and carriage returns are dropped, e.g. a,"b""c"\r\n gives one row [a, b"c].
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (quoted) {
      if (c == '"' && at + 1 < text.size() && text[at + 1] == '"') {
        field += '"';
        ++at;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
    } else if (c == '\n') {
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
    } else if (c != '\r') {
      field += c;
    }
  }
  // A last line without a newline keeps its final field only when it is not empty, and an empty
  // last row is removed.
  if (!field.empty()) rows.back().push_back(field);
  if (rows.back().empty()) rows.pop_back();
  // Trailing empty fields are trimmed, so a,,\n gives [a] and rows compare whatever trailing
  // commas were written.
  for (auto& row : rows) {
    while (!row.empty() && row.back().empty()) row.pop_back();
  }
  return rows;
}

}  // namespace

// The reader prints "R<row>" to select a row and "C<col>=<hex>" for a 1-based cell, e.g. R3 then
// C2=4142 gives row 3 as ["", "AB"]; cell lines before any row line are skipped.
bool ReadWithOpenpyxl(const std::string& path, TSheetRows& rows, std::string& error, int sheet) {
  std::string out;
  rows.clear();
  if (!Run(Reader() + " read " + Quoted(path) + " " + std::to_string(sheet), out, error)) {
    return false;
  }
  std::istringstream lines(out);
  std::string line;
  std::vector<std::string>* row = nullptr;
  while (std::getline(lines, line)) {
    if (line.rfind('R', 0) == 0) {
      row = &rows[std::stoll(line.substr(1))];
    } else if (line.rfind('C', 0) == 0 && row != nullptr) {
      const size_t equals = line.find('=');
      const size_t column = std::stoul(line.substr(1, equals - 1));
      // Resizing only grows the row, so a later, lower column keeps the width already reached.
      if (row->size() < column) row->resize(column);
      (*row)[column - 1] = FromHex(line.substr(equals + 1));
    }
  }
  return true;
}

// The reader prints one hex-encoded sheet name per line, kept in output order.
bool SheetNamesWithOpenpyxl(const std::string& path, std::vector<std::string>& names,
                            std::string& error) {
  std::string out;
  names.clear();
  if (!Run(Reader() + " sheets " + Quoted(path), out, error)) return false;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) names.push_back(FromHex(line));
  return true;
}

// Each row text is passed as its own quoted argument; the output matters only as failure text.
bool MakeWithOpenpyxl(const std::string& path, const std::vector<std::string>& rows,
                      std::string& error) {
  std::string command = Reader() + " make " + Quoted(path);
  for (const std::string& row : rows) command.append(" ").append(Quoted(row));
  std::string out;
  return Run(command, out, error);
}

// The input filter is named, since the stores' workbooks keep extensions
// such as ".log" by which LibreOffice would take them for text.
bool ReadWithLibreOffice(const std::string& path, std::vector<std::vector<std::string>>& rows,
                         std::string& error) {
  const fs::path folder = LibreOfficeFolder();
  // A fixed input name makes LibreOffice write input.csv at a known path; copy_file without an
  // error_code throws if the copy fails.
  const fs::path input = folder / "input.xlsx";
  fs::copy_file(path, input);
  std::string out;
  const bool ran = Run(LibreOffice(folder) +
                           "--infilter='Calc MS Excel 2007 XML' --convert-to "
                           "'csv:Text - txt - csv (StarCalc):44,34,76,1' --outdir " +
                           Quoted(folder.string()) + " " + Quoted(input.string()),
                       out, error);
  std::ifstream csv(folder / "input.csv", std::ios::binary);
  std::stringstream text;
  text << csv.rdbuf();
  // Reading succeeds only if the command ran and the CSV opened; when the command itself failed,
  // Run's error text is kept.
  const bool read = ran && csv.good();
  if (ran && !read) error = "LibreOffice wrote no CSV: " + out;
  if (read) rows = ParseCsv(text.str());
  std::error_code ignored;
  // The folder goes whether or not the conversion worked, and removal errors are ignored.
  fs::remove_all(folder, ignored);
  return read;
}

bool ConvertCsvWithLibreOffice(const std::string& csv_path, const std::string& xlsx_path,
                               std::string& error) {
  const fs::path folder = LibreOfficeFolder();
  const fs::path input = folder / "input.csv";
  fs::copy_file(csv_path, input);
  std::string out;
  bool ok = Run(LibreOffice(folder) + "--infilter=CSV:44,34,76,1 --convert-to xlsx --outdir " +
                    Quoted(folder.string()) + " " + Quoted(input.string()),
                out, error);
  std::error_code copy_error;
  // The converted workbook is copied to xlsx_path, overwriting any file already there.
  if (ok)
    fs::copy_file(folder / "input.xlsx", xlsx_path, fs::copy_options::overwrite_existing,
                  copy_error);
  if (ok && copy_error) {
    error = "LibreOffice wrote no workbook: " + out;
    ok = false;
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return ok;
}

// Each byte from 0x80 up becomes two UTF-8 bytes, 0xC0|(b>>6) and 0x80|(b&0x3F), e.g. 0xE9 gives
// C3 A9; lower bytes pass unchanged.
std::string Latin1ToUtf8(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return out;
}

}  // namespace qv
