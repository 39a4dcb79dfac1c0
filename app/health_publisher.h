// THealthPublisher: once a second, samples the server's health (input
// queue, stores' counters, options, stations) into a health monitor, writes
// the health items into the realtime cache (a changed item is signalled like
// any other change), reports stations that go stale or come back in the
// status log, and hands the report to its listeners (the window's charts).
#ifndef QV_APP_HEALTH_PUBLISHER_H_
#define QV_APP_HEALTH_PUBLISHER_H_

#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "control/main_control.h"
#include "health/health_history.h"
#include "health/health_items.h"
#include "health/health_monitor.h"
#include "intake/storage_pipeline.h"
#include "serving/ruradodud_database.h"
#include "text/status_sink.h"

namespace qv {

class THealthPublisher : public QObject {
  Q_OBJECT

 public:
  using TCacheGetter = std::function<TQVRuraDodudDatabase*()>;
  using TStatusLine = std::function<void(std::string_view, TMessageLevel)>;
  using TListener = std::function<void(const THealthReport&, const THealthHistory&)>;
  static constexpr int kIntervalMs = 1000;

  // Watches the arrivals at the control's input queue from now on. `cache`
  // may answer null (freed at shutdown): nothing is written then. All must
  // outlive the publisher.
  THealthPublisher(TMainControl& control, TStoragePipeline& pipeline, TCacheGetter cache,
                   TStatusLine status, QObject* parent = nullptr);

  // Seconds of silence after which a station is stale; 0 learns it.
  void SetStaleThreshold(int64_t seconds) { monitor_.SetStaleThreshold(seconds); }
  // Starts and stops the once-a-second tick.
  void Start() { timer_.start(); }
  void Stop() { timer_.stop(); }
  // One tick's work, at the current time.
  void Tick();
  // Called with every report, after the items are written.
  void AddListener(TListener listener) { listeners_.push_back(std::move(listener)); }
  const THealthReport& Report() const { return report_; }
  // Unix seconds of the last tick; 0 before the first.
  int64_t LastTick() const { return last_tick_; }
  // The items of the last tick, consistent with one another.
  THealthSnapshot Snapshot() const;
  const THealthHistory& History() const { return history_; }

 private:
  THealthSample TakeSample() const;
  void AddOptions(THealthReport& report);
  void ReportStaleChanges(THealthTime now);
  // Writes the items whose text changed since the last tick.
  void WriteItems();

  TMainControl& control_;
  TStoragePipeline& pipeline_;
  TCacheGetter cache_;
  TStatusLine status_;
  THealthMonitor monitor_;
  THealthHistory history_;
  THealthReport report_;
  int64_t last_tick_ = 0;
  std::map<std::string, std::string> written_;
  std::vector<TListener> listeners_;
  QTimer timer_;
};

}  // namespace qv

#endif  // QV_APP_HEALTH_PUBLISHER_H_
