// qvsample: realistic readings for the stand-in acquisition programs, one
// "TAG TEXT" line each, for `qvacq --stdin` or `qvacq --file`.
//
//   qvsample --profile goes|rtu|alarm --stations A,B --sensors WL,TA
//            [--count N] [--malformed-every K] [--start "MM/DD/YYYY hh:mm:ss"]
//            [--rate R]
//
// goes:  self-timed and random messages ($GOESTIMED, $GOESRANDOM) with a
//        quality text ($QUALITY) and a battery reading ($BATTERY) now and then
// rtu:   real-time readings ($REALTIME) with poll quality texts ($QUALITY)
// alarm: alarm states of the first sensor, as the alarm application sends them
// Every K-th line (0: never) is malformed: its date does not scan, so the
// system drops it without a record. Readings are stamped from --start (else
// ending now), one minute apart. With --rate, R lines a second are written as
// time goes by, each stamped with the clock when it is written, as an
// acquisition program stamps what it receives. A summary goes to standard error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/env/posix_env.h"
#include "text/formatter.h"
#include "text/scanner.h"
#include "text/time_value.h"

namespace {

std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> items;
  std::string item;
  int position = 1;
  while (position <= static_cast<int>(list.size())) {
    qv::ScanAt(list, position, "%P", item);
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

struct Options {
  std::string Profile = "goes";
  std::vector<std::string> Stations = {"STN1"};
  std::vector<std::string> Sensors = {"WL"};
  long Count = 100;
  long MalformedEvery = 0;
  qv::TimeValue Start = 0;
  double Rate = 0;  // lines a second, stamped live; 0: a series at once
};

bool Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!value) return false;
    if (arg == "--profile")
      o.Profile = value;
    else if (arg == "--stations")
      o.Stations = SplitList(value);
    else if (arg == "--sensors")
      o.Sensors = SplitList(value);
    else if (arg == "--count")
      o.Count = std::atol(value);
    else if (arg == "--malformed-every")
      o.MalformedEvery = std::atol(value);
    else if (arg == "--rate")
      o.Rate = std::atof(value);
    else if (arg == "--start") {
      if (!qv::ScanText(value, "%j", o.Start)) return false;
    } else {
      return false;
    }
    ++i;
  }
  return (o.Profile == "goes" || o.Profile == "rtu" || o.Profile == "alarm") &&
         !o.Stations.empty() && !o.Sensors.empty() && o.Count >= 0 && o.Rate >= 0 &&
         !(o.Rate > 0 && o.Start);
}

// A value that drifts smoothly per station and sensor.
std::string ValueOf(long n, size_t station, size_t sensor) {
  const double v = 10.0 * static_cast<double>(sensor + 1) + static_cast<double>(station) +
                   static_cast<double>((n * 7 + static_cast<long>(sensor) * 3) % 100) / 100.0;
  return qv::FormatText("%.2r", v);
}

std::string DataText(const Options& o, long n, qv::TimeValue t, size_t station) {
  std::string text = qv::FormatText("%j", t);
  for (size_t s = 0; s < o.Sensors.size(); ++s) {
    qv::AppendFormat(text, "%P.%p%P", o.Stations[station], o.Sensors[s], ValueOf(n, station, s));
  }
  return text;
}

std::string GoesQuality(qv::TimeValue t, const std::string& station, long n) {
  return qv::FormatText(
      "%j,%p.QC,$GOESTIMED,CHANNEL,%i,ADDRESS,CE%06i,FAILURE_CODE,G,SIGNAL_STRENGTH,%i,"
      "FREQUENCY_ERROR,%i,MODULATION,N,DATA_QUALITY,N,SPACECRAFT,E,CARRIER,OK,"
      "ORIGINAL_LENGTH,%i,ACTUAL_LENGTH,%i,PARITY,0,BUFFER_EMPTY,0",
      t, station, 195, n % 1000000, 40 + n % 8, n % 3 - 1, 120, 120);
}

std::string RtuQuality(qv::TimeValue t, const std::string& station, long n) {
  return qv::FormatText(
      "%j,%p.QC,COM1,RXTX,R,SEQNUM,%i,OPCODE,3,STATUS,0,RETRIES,%i,GOOD,%i,BAD,0,CRC,0", t, station,
      n % 65536, n % 2, 10 + n % 5);
}

// The line of reading `n`: what its profile sends at that place.
std::string Line(const Options& o, long n, qv::TimeValue t) {
  const size_t station = static_cast<size_t>(n) % o.Stations.size();
  const std::string& name = o.Stations[station];
  if (o.Profile == "alarm") {
    // Set (1) or cleared (0), then the limit: h high, H high-high, l low.
    static const char* const kStates[] = {"1h", "1H", "0h", "1l"};
    return qv::FormatText("$REALTIME %j,%p.%p,%p", t, name, o.Sensors[0], kStates[n % 4]);
  }
  if (o.Profile == "rtu") {
    if (n % 10 == 9) return "$QUALITY " + RtuQuality(t, name, n);
    return "$REALTIME " + DataText(o, n, t, station);
  }
  if (n % 10 == 8) return "$QUALITY " + GoesQuality(t, name, n);
  if (n % 10 == 9) {
    return qv::FormatText("$BATTERY %j,$GOESTIMED,%p.BV,%.1r", t, name,
                          12.0 + static_cast<double>(n % 10) / 10.0);
  }
  return (n % 5 == 4 ? "$GOESRANDOM " : "$GOESTIMED ") + DataText(o, n, t, station);
}

// Waits until line `n` is due at `rate` lines a second from `begin`.
void Pace(std::chrono::steady_clock::time_point begin, double rate, long n) {
  const auto due = begin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(static_cast<double>(n) / rate));
  if (std::chrono::steady_clock::now() < due) {
    std::fflush(stdout);
    std::this_thread::sleep_until(due);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, o)) {
    std::fprintf(
        stderr,
        "usage: qvsample --profile goes|rtu|alarm --stations A,B --sensors WL,TA\n"
        "                [--count N] [--malformed-every K] [--start \"MM/DD/YYYY "
        "hh:mm:ss\"]\n"
        "                [--rate R]   (R lines a second, stamped live; not with --start)\n");
    return 2;
  }
  const qv::TimeValue start = o.Start ? o.Start : qv::PosixEnv()->Now() - 60 * o.Count;
  const auto begin = std::chrono::steady_clock::now();
  long malformed = 0;
  for (long n = 0; n < o.Count; ++n) {
    if (o.Rate > 0) Pace(begin, o.Rate, n);
    const qv::TimeValue t =
        o.Rate > 0 ? qv::PosixEnv()->Now() : start + static_cast<qv::TimeValue>(60 * n);
    if (o.MalformedEvery > 0 && n % o.MalformedEvery == o.MalformedEvery - 1) {
      std::printf("$GOESTIMED 13/45/20xx 99:99:99,%s.WL,garbled\n", o.Stations[0].c_str());
      ++malformed;
      continue;
    }
    std::printf("%s\n", Line(o, n, t).c_str());
  }
  std::fprintf(stderr, "qvsample: %ld readings (%ld malformed) of profile %s\n", o.Count, malformed,
               o.Profile.c_str());
  return 0;
}
