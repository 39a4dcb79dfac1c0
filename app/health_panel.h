// THealthPanel: the window's live view of the server's health, beside the
// status log: readings stored per second and the input queue depth over
// the last hour (Qt Charts), and the station table (station, last update,
// readings today; a stale station in red).
#ifndef QV_APP_HEALTH_PANEL_H_
#define QV_APP_HEALTH_PANEL_H_

#include <QWidget>

#include "health/health_history.h"
#include "health/health_report.h"

class QChart;
class QChartView;
class QLineSeries;
class QTableWidget;
class QValueAxis;

namespace qv {

class THealthPanel : public QWidget {
  Q_OBJECT

 public:
  explicit THealthPanel(QWidget* parent = nullptr);

  // Draws the report and the history (once a second).
  void ShowHealth(const THealthReport& report, const THealthHistory& history);

  // What the charts and the table hold, for tests.
  QLineSeries* StoredSeries() const { return stored_; }
  QLineSeries* QueueSeries() const { return queue_; }
  QTableWidget* StationTable() const { return stations_; }

 private:
  // A chart of one series, x in minutes before now (-60 to 0).
  QChartView* MakeChart(const QString& title, QLineSeries* series, QValueAxis*& y_axis);
  void ShowSeries(const THealthHistory& history);
  void ShowStations(const THealthReport& report);

  QLineSeries* stored_ = nullptr;
  QLineSeries* queue_ = nullptr;
  QValueAxis* stored_axis_ = nullptr;
  QValueAxis* queue_axis_ = nullptr;
  QTableWidget* stations_ = nullptr;
};

}  // namespace qv

#endif  // QV_APP_HEALTH_PANEL_H_
