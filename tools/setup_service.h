// The object of the qvsetup stand-in: answers the setup application's calls
// from its setup file and raises its events on command.
#ifndef QV_TOOLS_SETUP_SERVICE_H_
#define QV_TOOLS_SETUP_SERVICE_H_

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QVariantList>

#include "tools/setup_file.h"

namespace qv {

class TSetupService : public QObject {
  Q_OBJECT

 public:
  // `file_path` empty: the defaults only. "SetupLoad" answers "LOADING"
  // until `load_delay_ms` have passed.
  TSetupService(QString file_path, int load_delay_ms, QObject* parent = nullptr);

  // Reads the setup file; the empty text on success, else what failed.
  QString LoadFile();

 public slots:
  // net.quvanet.QVSetup
  QStringList Identity();
  QVariantList GeneralSetup();
  QVariantList RtuServerSetup();
  QVariantList DecoderSetup();
  QVariantList MuxSetup(const QString& name);
  QString SetupValue(const QString& key);
  QVariantList DataServerSetup();
  QVariantList StorageOptionSetup(const QString& name);
  QVariantList ZLinkSetup();

  // net.quvanet.QVSetup.Control
  QString Reload();
  void RaiseEvent(int dispatchId, const QString& sourceId, const QString& dataType,
                  const QString& text);
  void SetValue(const QString& key, const QString& value);
  void Quit();

 signals:
  void Refresh(const QString& sourceId);
  void SetupChanged(const QString& sourceId);
  void Shutdown(const QString& sourceId);
  void Notice(const QString& sourceId);
  void Data(const QString& sourceId, const QString& dataType, const QString& text);
  // Asked to end (by Quit).
  void QuitRequested();

 private:
  QVariantList RecordReply(TSetupMethod method, const QString& name = QString());

  const QString file_path_;
  const int load_delay_ms_;
  QElapsedTimer since_start_;
  TSetupFile setup_;
};

}  // namespace qv

#endif  // QV_TOOLS_SETUP_SERVICE_H_
