/*
 * Turns a THealthView into Prometheus text exposition. HealthMetricsText calls the Add* functions
 * in a fixed order, and each one writes its families into one shared TExposition, whose text is
 * then taken as a whole. Every label value passes through Label and therefore MetricsLabelValue.
 * Stations whose Order is at or past the bound do not get series of their own; they are folded
 * into a single "_other" series.
 */
#include "serving/health_metrics.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "health/health_items.h"
#include "storage/files/xml_text.h"

namespace qv {
namespace {

// Writes metric families: a HELP and a TYPE line, then the samples.
class TExposition {
 public:
  // HELP comes before TYPE, and name and help are written exactly as given, with no escaping. Help
  // text must therefore hold no line feed, or the exposition breaks.
  void Family(std::string_view name, std::string_view type, std::string_view help) {
    text_.append("# HELP ").append(name).append(" ").append(help).append("\n");
    text_.append("# TYPE ").append(name).append(" ").append(type).append("\n");
  }
  // One sample; `labels` is empty or `name="value",...` already escaped.
  void Sample(std::string_view name, std::string_view labels, double value) {
    text_.append(name);
    // Braces appear only when there are labels, so a sample reads either `name 7` or
    // `name{option="QVLog"} 5`.
    if (!labels.empty()) text_.append("{").append(labels).append("}");
    text_.append(" ").append(Number(value)).append("\n");
  }
  // A family of one sample without labels.
  void Single(std::string_view name, std::string_view type, std::string_view help, double value) {
    Family(name, type, help);
    Sample(name, "", value);
  }
  // Moves the text out and leaves the buffer moved-from, so call it once, after the last family.
  std::string Take() { return std::move(text_); }

 private:
  // NaN is spelled the way the format spells it. std::to_chars writes the shortest form that reads
  // back exactly, for example 20 as "20" and 1796999997 as "1796999997". Thirty-two bytes is more
  // than any such form needs, and "0" is written only if conversion fails.
  static std::string Number(double value) {
    if (std::isnan(value)) return "NaN";
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : "0";
  }

  std::string text_;
};

// Only the value is escaped, so the name must already be a valid label name. Label("option",
// "QVLog") gives option="QVLog".
std::string Label(std::string_view name, std::string_view value) {
  return std::string(name) + "=\"" + MetricsLabelValue(value) + "\"";
}

void AddProcess(const THealthView& view, TExposition& out) {
  out.Family("qvruradodud_build_info", "gauge", "The program's version, as a label; always 1.");
  out.Sample("qvruradodud_build_info", Label("version", view.Version), 1);
  out.Single("qvruradodud_start_time_seconds", "gauge", "Unix time the server started, in seconds.",
             static_cast<double>(view.StartTime));
  out.Single("qvruradodud_health_tick_timestamp_seconds", "gauge",
             "Unix time of the health tick these figures come from, in seconds.",
             static_cast<double>(view.Tick));
  // Uses the same test as /health: the state text must be exactly "OK". A failing option or a
  // stale station gives 0.
  out.Single("qvruradodud_health_ok", "gauge",
             "1 when no option is failing and no station is stale, else 0.",
             HealthStateText(view.Report) == "OK" ? 1 : 0);
}

void AddQueue(const THealthReport& report, TExposition& out) {
  out.Single("qvruradodud_queue_depth", "gauge", "Records waiting in the input queue.",
             report.QueueDepth);
  out.Single("qvruradodud_queue_depth_high_water", "gauge",
             "The most records that waited in the input queue at once since the start.",
             report.QueueHighWater);
  out.Single("qvruradodud_queue_oldest_age_seconds", "gauge",
             "Age of the oldest record waiting in the input queue, in seconds.",
             static_cast<double>(report.OldestQueuedSeconds));
}

void AddReadings(const THealthReport& report, TExposition& out) {
  out.Single("qvruradodud_readings_received_total", "counter",
             "Records that arrived at the input queue (imports included).",
             static_cast<double>(report.Received));
  out.Single("qvruradodud_readings_stored_total", "counter",
             "Data values the storage options stored (the primary option's answer).",
             static_cast<double>(report.StoredTotal));
  out.Single("qvruradodud_readings_not_stored_total", "counter",
             "Data values the storage options reported not stored.",
             static_cast<double>(report.NotStored));
  out.Single("qvruradodud_readings_declined_total", "counter",
             "Data values the primary option's storage filter turned away.",
             static_cast<double>(report.Declined));
}

// One counter family over the options, its value taken by `count`.
template <typename Count>
void AddOptionCounter(const THealthReport& report, std::string_view name, std::string_view help,
                      Count count, TExposition& out) {
  // The HELP and TYPE lines are written even when there are no options, so the family is always
  // present, possibly with no samples.
  out.Family(name, "counter", help);
  for (const TOptionHealth& option : report.Options) {
    out.Sample(name, Label("option", option.Name), static_cast<double>(count(option)));
  }
}

void AddOptions(const THealthReport& report, TExposition& out) {
  AddOptionCounter(
      report, "qvruradodud_option_readings_stored_total", "Data values the option stored.",
      [](const TOptionHealth& o) { return o.Stored; }, out);
  AddOptionCounter(
      report, "qvruradodud_option_readings_not_stored_total",
      "Data values the option did not store.", [](const TOptionHealth& o) { return o.NotStored; },
      out);
  AddOptionCounter(
      report, "qvruradodud_option_readings_declined_total",
      "Data values the option's storage filter turned away.",
      [](const TOptionHealth& o) { return o.Declined; }, out);
  // Every option gets one sample per listed state, and only the sample for its own state is 1. A
  // failing option yields four lines: failing 1, and 0 for connected, paused and disconnected.
  constexpr TOptionState kStates[] = {TOptionState::kConnected, TOptionState::kFailing,
                                      TOptionState::kPaused, TOptionState::kDisconnected};
  out.Family("qvruradodud_option_state", "gauge",
             "1 for the option's state (connected, failing, paused, disconnected), 0 for the "
             "others.");
  for (const TOptionHealth& option : report.Options) {
    for (TOptionState state : kStates) {
      out.Sample("qvruradodud_option_state",
                 Label("option", option.Name) + "," + Label("state", OptionStateName(state)),
                 option.State == state ? 1 : 0);
    }
  }
  out.Family("qvruradodud_option_last_store_timestamp_seconds", "gauge",
             "Unix time of the option's last stored data value, in seconds; 0 for none.");
  for (const TOptionHealth& option : report.Options) {
    out.Sample("qvruradodud_option_last_store_timestamp_seconds", Label("option", option.Name),
               static_cast<double>(option.LastSuccess));
  }
}

void AddBackupLogs(const THealthReport& report, TExposition& out) {
  // Each entry pairs a family with a pointer to the TOptionHealth member it reads, so one loop
  // writes all three families the same way.
  const struct {
    const char* name;
    const char* help;
    uint64_t TOptionHealth::*value;
  } families[] = {
      {"qvruradodud_backup_log_size_bytes",
       "Bytes of the option's backup log files waiting to be written back.",
       &TOptionHealth::BackupBytes},
      {"qvruradodud_backup_log_files", "Backup log files of the option waiting to be written back.",
       &TOptionHealth::BackupFiles},
      {"qvruradodud_backup_log_replayed_bytes",
       "Bytes of the option's backup log files written back and moved aside.",
       &TOptionHealth::BackupReplayedBytes},
  };
  for (const auto& family : families) {
    out.Family(family.name, "gauge", family.help);
    for (const TOptionHealth& option : report.Options) {
      // The family lines are still written, but options without a backup log get no sample at all
      // rather than a 0.
      if (!option.HasBackupLog) continue;
      out.Sample(family.name, Label("option", option.Name),
                 static_cast<double>(option.*family.value));
    }
  }
}

void AddJournal(const TJournalFigures& journal, TExposition& out) {
  out.Single("qvruradodud_journal_open", "gauge",
             "1 when the intake journal is on and open, else 0.", journal.On ? 1 : 0);
  out.Single("qvruradodud_journal_size_bytes", "gauge", "Bytes the intake journal's files take.",
             static_cast<double>(journal.Bytes));
  out.Single("qvruradodud_journal_size_limit_bytes", "gauge",
             "The journal's size bound in bytes; past it readings are not journalled.",
             static_cast<double>(journal.BoundBytes));
  out.Single("qvruradodud_journal_unflushed_readings", "gauge",
             "Readings journalled and not yet on disk.", static_cast<double>(journal.Unflushed));
  out.Single("qvruradodud_journal_unstored_readings", "gauge",
             "Readings journalled and not yet stored.", static_cast<double>(journal.Unstored));
}

// The stations past the bound, summed.
struct TOthers {
  // Any decides whether the "_other" samples are written at all. LastUpdate keeps the latest time,
  // Readings the sum, and Stale the count of stale stations.
  bool Any = false;
  int64_t LastUpdate = 0;
  uint64_t Readings = 0;
  int Stale = 0;
};

// Stations with Order below `bound` get their own series, and the rest are summed. With bound 3
// and Orders 0 to 4, STN0 to STN2 are their own. STN3 and STN4 become "_other": readings 10+10=20,
// last update max(1796999997, 1796999996)=1796999997, and stale 1, because only STN3 is stale.
void AddStations(const THealthReport& report, size_t bound, TExposition& out) {
  std::vector<const TStationHealth*> own;
  TOthers others;
  // Counts stale stations over all of them, summed ones included, so the total matches the
  // stations gauge.
  int stale = 0;
  for (const TStationHealth& station : report.Stations) {
    stale += station.Stale ? 1 : 0;
    // A negative Order turns into a huge size_t and is therefore summed with the others.
    if (static_cast<size_t>(station.Order) < bound) {
      own.push_back(&station);
      continue;
    }
    others.Any = true;
    // Starting from 0, the maximum is right only for non-negative times.
    others.LastUpdate = std::max(others.LastUpdate, station.LastUpdate);
    others.Readings += station.Readings;
    others.Stale += station.Stale ? 1 : 0;
  }
  out.Single("qvruradodud_stations", "gauge", "Stations heard from since the start.",
             static_cast<double>(report.Stations.size()));
  out.Single("qvruradodud_stations_stale", "gauge", "Stations that are stale now.", stale);
  const struct {
    const char* name;
    const char* type;
    const char* help;
    // Captureless lambdas below convert to this plain function pointer. `others` is the
    // already-summed value for the "_other" sample.
    double (*own)(const TStationHealth&);
    double others;
  } families[] = {
      {"qvruradodud_station_last_update_timestamp_seconds", "gauge",
       "Unix time the station's last record arrived, in seconds.",
       [](const TStationHealth& s) { return static_cast<double>(s.LastUpdate); },
       static_cast<double>(others.LastUpdate)},
      {"qvruradodud_station_readings_total", "counter",
       "Records of the station that arrived since the start.",
       [](const TStationHealth& s) { return static_cast<double>(s.Readings); },
       static_cast<double>(others.Readings)},
      {"qvruradodud_station_stale", "gauge",
       "1 when the station is stale, else 0 (for station=\"_other\": how many are).",
       [](const TStationHealth& s) { return s.Stale ? 1.0 : 0.0; },
       static_cast<double>(others.Stale)},
  };
  // Built once, because the same label is used by all three families.
  const std::string other = Label("station", kOtherStations);
  for (const auto& family : families) {
    out.Family(family.name, family.type, family.help);
    for (const TStationHealth* s : own) {
      out.Sample(family.name, Label("station", s->Station), family.own(*s));
    }
    // When every station is within the bound, no "_other" sample is written.
    if (others.Any) out.Sample(family.name, other, family.others);
  }
}

}  // namespace

// Backslash, double quote and line feed are escaped. Every other byte goes through
// AppendCodePageByte, which turns bytes from 0x80 up into multi-byte UTF-8, so the reserve is only
// a lower bound.
std::string MetricsLabelValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      AppendCodePageByte(out, c);
    }
  }
  return out;
}

// The order of the calls fixes the order of the families in the answer.
std::string HealthMetricsText(const THealthView& view, size_t station_bound) {
  TExposition out;
  AddProcess(view, out);
  AddQueue(view.Report, out);
  AddReadings(view.Report, out);
  AddOptions(view.Report, out);
  AddBackupLogs(view.Report, out);
  AddJournal(view.Journal, out);
  AddStations(view.Report, station_bound, out);
  return out.Take();
}

}  // namespace qv
