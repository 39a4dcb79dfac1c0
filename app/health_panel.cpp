/*
 * Builds the panel's two line charts and its station table once; ShowHealth then redraws them from
 * a report and a history. Points are re-based so the newest history point sits at x = 0 and older
 * points at negative minutes, and each y axis is rescaled to just above its largest value, never
 * below 10. The table is refilled from the report's stations, a stale station's whole row in red.
 */
#include "app/health_panel.h"

#include <QBrush>
#include <QChart>
#include <QChartView>
#include <QHeaderView>
#include <QLineSeries>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

#include "health/health_items.h"

namespace qv {

THealthPanel::THealthPanel(QWidget* parent) : QWidget(parent) {
  setObjectName("HealthPanel");
  setMinimumWidth(440);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  stored_ = new QLineSeries(this);
  stored_->setName("stored per second");
  queue_ = new QLineSeries(this);
  queue_->setName("queue depth");
  // MakeChart hands back the new y axis through its reference parameter, which is how stored_axis_
  // and queue_axis_ get set for ShowSeries to rescale later.
  layout->addWidget(MakeChart("Stored per second, last hour", stored_, stored_axis_), 1);
  layout->addWidget(MakeChart("Input queue depth, last hour", queue_, queue_axis_), 1);
  stations_ = new QTableWidget(0, 3, this);
  stations_->setObjectName("StationTable");
  stations_->setHorizontalHeaderLabels({"Station", "Last update", "Readings today"});
  stations_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  stations_->verticalHeader()->setVisible(false);
  stations_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  stations_->setStatusTip("Stations heard from since the start; a stale one in red");
  layout->addWidget(stations_, 1);
}

QChartView* THealthPanel::MakeChart(const QString& title, QLineSeries* series,
                                    QValueAxis*& y_axis) {
  // The chart gets no parent here; the QChartView made below takes ownership of it.
  auto* chart = new QChart;
  chart->setTitle(title);
  chart->legend()->hide();
  chart->addSeries(series);
  auto* x_axis = new QValueAxis;
  x_axis->setRange(-60, 0);
  x_axis->setLabelFormat("%d");
  x_axis->setTitleText("minutes");
  y_axis = new QValueAxis;
  y_axis->setRange(0, 10);
  y_axis->setLabelFormat("%d");
  chart->addAxis(x_axis, Qt::AlignBottom);
  chart->addAxis(y_axis, Qt::AlignLeft);
  series->attachAxis(x_axis);
  series->attachAxis(y_axis);
  auto* view = new QChartView(chart, this);
  view->setRenderHint(QPainter::Antialiasing);
  view->setMinimumHeight(140);
  return view;
}

void THealthPanel::ShowHealth(const THealthReport& report, const THealthHistory& history) {
  ShowSeries(history);
  ShowStations(report);
}

void THealthPanel::ShowSeries(const THealthHistory& history) {
  QList<QPointF> stored;
  QList<QPointF> queue;
  double top_stored = 10;
  double top_queue = 10;
  // now is the time of the last point rather than the clock, so the newest point always lands at x
  // = 0; with no points the loop is skipped and both series are cleared.
  const int64_t now = history.Points().empty() ? 0 : history.Points().back().Time;
  for (const THealthPoint& point : history.Points()) {
    // Example: a point 120 s older than the last gives (−120) / 60 = −2 minutes.
    const double minutes = static_cast<double>(point.Time - now) / 60.0;
    stored.append(QPointF(minutes, point.StoredPerSecond));
    queue.append(QPointF(minutes, point.QueueDepth));
    top_stored = std::max(top_stored, point.StoredPerSecond);
    top_queue = std::max(top_queue, static_cast<double>(point.QueueDepth));
  }
  stored_->replace(stored);
  queue_->replace(queue);
  // The 10 % margin keeps the top point below the chart's edge: a largest queue depth of 360 gives
  // an axis ending at 396, while an all-small history keeps the floor of 10, giving 11.
  stored_axis_->setRange(0, top_stored * 1.1);
  queue_axis_->setRange(0, top_queue * 1.1);
}

void THealthPanel::ShowStations(const THealthReport& report) {
  // Setting the row count drops rows of stations no longer reported; each setItem below replaces
  // the cell's earlier item.
  stations_->setRowCount(static_cast<int>(report.Stations.size()));
  int row = 0;
  for (const TStationHealth& station : report.Stations) {
    const QString texts[] = {QString::fromStdString(station.Station),
                             QString::fromStdString(LocalTimeText(station.LastUpdate)),
                             QString::number(station.ReadingsToday)};
    for (int column = 0; column < 3; ++column) {
      auto* item = new QTableWidgetItem(texts[column]);
      // A stale station is red in all three columns, but only its name cell carries the tooltip.
      if (station.Stale) item->setForeground(QBrush(Qt::red));
      if (station.Stale && column == 0) item->setToolTip("stale: silent for too long");
      stations_->setItem(row, column, item);
    }
    ++row;
  }
}

}  // namespace qv
