// qvdat: day data files (.DAT) from the command line, through the day data
// file store's own operations.
//
//   qvdat [--folder DIR] show FILE [--csv]      header, sensors and values
//   qvdat [--folder DIR] build FILE DEFINITION  a new file from a definition
//   qvdat [--folder DIR] read FILE REQUEST [--binary] [--continued]
//                        [--skip-empty] [--no-time]    ReadFileData
//   qvdat [--folder DIR] write FILE REQUEST [--binary] [--no-time]
//                        < VALUES                       WriteFileData
//   qvdat [--folder DIR] summary FILE [--short] GetStationSummary
//   qvdat [--folder DIR] recreate FILE DEFINITION       RecreateDataFile
//   qvdat [--folder DIR] start FILE DATE        SetDataFileStart
//   qvdat [--folder DIR] archive FILE DATE      TruncateDataFile (.OLD)
//
// FILE is completed with the folder (default: the current one) and ".DAT".
// Messages go to standard error; the exit status is 0 on success. A file
// that a running server holds open (its lock, see TDataFile::Open) is
// refused by every command, with a message saying so.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/env/posix_env.h"
#include "platform/workbook/ooxml_workbook.h"
#include "storage/files/file_server.h"
#include "text/formatter.h"
#include "text/text_helpers.h"

namespace qv {
namespace {

struct Options {
  std::string Folder = ".";
  std::vector<std::string> Words;
  bool Csv = false, Binary = false, Continued = false, SkipEmpty = false, NoTime = false,
       ShortForm = false;
};

int Usage() {
  std::fprintf(stderr,
               "usage: qvdat [--folder DIR] show FILE [--csv]\n"
               "       qvdat [--folder DIR] build FILE DEFINITION\n"
               "       qvdat [--folder DIR] read FILE REQUEST [--binary] [--continued] "
               "[--skip-empty] [--no-time]\n"
               "       qvdat [--folder DIR] write FILE REQUEST [--binary] [--no-time] < VALUES\n"
               "       qvdat [--folder DIR] summary FILE [--short]\n"
               "       qvdat [--folder DIR] recreate FILE DEFINITION\n"
               "       qvdat [--folder DIR] start|archive FILE DATE\n");
  return 2;
}

bool ParseArgs(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--folder") {
      if (++i == argc) return false;
      o.Folder = argv[i];
    } else if (arg == "--csv") {
      o.Csv = true;
    } else if (arg == "--binary") {
      o.Binary = true;
    } else if (arg == "--continued") {
      o.Continued = true;
    } else if (arg == "--skip-empty") {
      o.SkipEmpty = true;
    } else if (arg == "--no-time") {
      o.NoTime = true;
    } else if (arg == "--short") {
      o.ShortForm = true;
    } else if (arg.rfind("--", 0) == 0) {
      return false;
    } else {
      o.Words.push_back(arg);
    }
  }
  return o.Words.size() >= 2;
}

// A store of one option whose general data folder is `folder`.
std::unique_ptr<TFileServer> MakeStore(const Options& o) {
  // The workbook layer serves reads into a workbook (REQUEST>APP|BOOK!R1C1).
  static TOoxmlWorkbookProvider workbooks;
  auto context = std::make_shared<TStorageContext>();
  context->Services = {PosixEnv(), nullptr, &workbooks};
  context->DataFolder = o.Folder;
  TRuraDodudGroupSetup setup;
  setup.StoreType = kStoreVardex;
  setup.FileStoreName = o.Folder;
  auto store = std::make_unique<TFileServer>(setup, context);
  std::string error;
  store->Connect("qvdat", error);
  return store;
}

int Report(bool ok, const std::string& info, const std::string& error) {
  if (!info.empty()) std::fprintf(stderr, "%s\n", info.c_str());
  if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
  return ok ? 0 : 1;
}

// Prints the whole file: the header (unless CSV), then the table of all
// records, read in pieces so that no size limit applies.
int Show(TFileServer& store, const Options& o) {
  std::string full;
  TDataFile* file = store.DataName(o.Words[1], full) ? store.FindFile(full) : nullptr;
  if (file == nullptr) return Report(false, "", "Unable to open " + full);
  if (!o.Csv) {
    std::printf(
        "file: %s\nstation: %s\nstart day: %s\ntime offset: %s\ninterval: %s\n"
        "end of interval: %s\nsensors: %d\nheader size: %d\nrecord size: %d\n"
        "day size: %d\nrecords: %lld\nend: %s\n",
        file->FileName().c_str(), file->StationName().c_str(),
        FormatText("%d", static_cast<int>(file->StartDay())).c_str(),
        FormatText("%t", file->TimeOffset()).c_str(), FormatText("%t", file->Interval()).c_str(),
        file->EndOfInterval() ? "yes" : "no", file->SensorCount(), file->HeaderSize(),
        file->RecordSize(), file->DaySize(),
        static_cast<long long>((file->FileSize() - file->HeaderSize()) / file->RecordSize()),
        FormatText("%j", file->EndTime()).c_str());
    for (const TDataSensor& sensor : file->Sensors())
      std::printf("sensor %d: %s (%d digits)\n", sensor.Number, sensor.Name.c_str(),
                  sensor.RightDigits);
    std::printf("\n");
  }
  std::string from = FormatText("%j", file->RealTimeOf(file->StartTime()));
  const std::string to = FormatText("%j", file->RealTimeOf(file->EndTime()));
  for (bool first = true;; first = false) {
    TTransferRequest transfer;
    transfer.Continued = true;
    std::string info, error;
    if (!store.ReadFileData(o.Words[1], from + "," + to, transfer, info, error))
      return Report(false, "", error);
    std::string piece = transfer.Buffer.substr(21);
    if (!first) piece.erase(0, piece.find('\n') + 1);  // the heading, printed once
    std::fwrite(piece.data(), 1, piece.size(), stdout);
    if (transfer.Buffer.compare(0, 19, "00/00/0000 00:00:00") == 0) break;
    from = transfer.Buffer.substr(0, 19);
  }
  return 0;
}

int Read(TFileServer& store, const Options& o) {
  if (o.Words.size() < 3) return Usage();
  TTransferRequest transfer;
  transfer.Binary = o.Binary;
  transfer.Continued = o.Continued;
  transfer.SkipEmpty = o.SkipEmpty;
  transfer.NoTimeColumn = o.NoTime;
  std::string info, error;
  const bool ok = store.ReadFileData(o.Words[1], o.Words[2], transfer, info, error);
  if (ok) std::fwrite(transfer.Buffer.data(), 1, transfer.Buffer.size(), stdout);
  return Report(ok, o.Binary ? info : "", error);
}

int Write(TFileServer& store, const Options& o) {
  if (o.Words.size() < 3) return Usage();
  TTransferRequest transfer;
  transfer.Binary = o.Binary;
  transfer.NoTimeColumn = o.NoTime;
  transfer.Buffer.assign(std::istreambuf_iterator<char>(std::cin), {});
  // Values typed or piped with Unix line ends are taken as the file's own.
  std::string buffer;
  for (char c : transfer.Buffer) {
    if (c == '\n' && (buffer.empty() || buffer.back() != '\r')) buffer.push_back('\r');
    buffer.push_back(c);
  }
  transfer.Buffer = buffer;
  std::string info, error;
  const bool ok = store.WriteFileData(o.Words[1], o.Words[2], transfer, info, error);
  return Report(ok, info, error);
}

int Run(const Options& o) {
  auto store = MakeStore(o);
  const std::string& command = o.Words[0];
  const std::string& file = o.Words[1];
  int status = 2;
  if (command != "build") store->OpenDataFile(file, "", false);
  if (command == "show") {
    status = Show(*store, o);
  } else if (command == "read") {
    status = Read(*store, o);
  } else if (command == "write") {
    status = Write(*store, o);
  } else if (command == "build" && o.Words.size() == 3) {
    const int result = store->OpenDataFile(file, o.Words[2], true);
    status = Report(result == 1, "",
                    result == 3 ? "Already registered: " + file : store->TakeFileMessages());
  } else if (command == "summary") {
    std::string line;
    const bool ok = store->GetStationSummary(file, o.ShortForm, line);
    if (ok) std::printf("%s\n", line.c_str());
    status = Report(ok, "", ok ? "" : "Unable to open " + file + "\n" + store->TakeFileMessages());
  } else if (command == "recreate" && o.Words.size() == 3) {
    const bool ok = store->RecreateDataFile(file, o.Words[2]);
    status =
        Report(ok, "", ok ? "" : "Unable to rebuild " + file + "\n" + store->TakeFileMessages());
  } else if ((command == "start" || command == "archive") && o.Words.size() == 3) {
    const bool ok = command == "start" ? store->SetDataFileStart(file, o.Words[2])
                                       : store->TruncateDataFile(file, o.Words[2]);
    status = Report(
        ok, "", ok ? "" : "Unable to move the start of " + file + "\n" + store->TakeFileMessages());
  } else {
    return Usage();
  }
  // The messages of a file that could not be opened (held by a running
  // server, a damaged header) say why the command failed.
  const std::string messages = status == 0 ? std::string() : store->TakeFileMessages();
  if (!messages.empty()) std::fprintf(stderr, "%s\n", messages.c_str());
  return status;
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  qv::Options options;
  if (!qv::ParseArgs(argc, argv, options)) return qv::Usage();
  return qv::Run(options);
}
