// The object of the qvacq stand-in: plays one acquisition application,
// records subscriptions and publishes readings.
#ifndef QV_TOOLS_ACQUISITION_SERVICE_H_
#define QV_TOOLS_ACQUISITION_SERVICE_H_

#include <QObject>
#include <QSet>
#include <QStringList>

#include "text/family_programs.h"

namespace qv {

class TAcquisitionService : public QObject {
  Q_OBJECT

 public:
  explicit TAcquisitionService(TFamilyApp app, QObject* parent = nullptr);

  // True once any client subscribed to `data_type` (ignoring case).
  bool IsSubscribed(const QString& data_type) const;
  bool HasSubscriptions() const { return !subscriptions_.isEmpty(); }
  // Raises Data with the application's source ID.
  void PublishReading(const QString& data_type, const QString& text);

 public slots:
  // net.quvanet.Acquisition
  QStringList Identity();
  void Subscribe(const QString& clientId, const QString& dataType);

  // net.quvanet.Acquisition.Control
  QStringList Subscriptions();
  void Publish(const QString& dataType, const QString& text);
  void Quit();

 signals:
  void Data(const QString& sourceId, const QString& dataType, const QString& text);
  void Shutdown();
  // A client subscribed (for the publishing loop).
  void Subscribed();
  // Asked to end (by Quit).
  void QuitRequested();

 private:
  const TFamilyApp app_;
  QStringList subscriptions_;       // "clientId dataType", in arrival order
  QSet<QString> subscribed_types_;  // upper-cased tags
};

}  // namespace qv

#endif  // QV_TOOLS_ACQUISITION_SERVICE_H_
