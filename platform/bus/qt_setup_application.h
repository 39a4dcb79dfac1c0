// The setup application reached over D-Bus.
#ifndef QV_PLATFORM_BUS_QT_SETUP_APPLICATION_H_
#define QV_PLATFORM_BUS_QT_SETUP_APPLICATION_H_

#include <QDBusConnection>
#include <QString>

#include "setup/setup_application.h"

namespace qv {

// The method of the setup interface that answers `method`.
const char* SetupMethodName(TSetupMethod method);

// Calls the setup application under its well-known name. Each call is one
// blocking D-Bus call with the given time-out, made through the connection
// itself (which is thread-safe), so any thread may call and no call needs
// the main thread's event loop. A call that finds no owner of the name
// reports kNotRunning.
class TQtSetupApplication : public ISetupApplication {
 public:
  TQtSetupApplication(QDBusConnection connection, QString bus_name, int timeout_ms);

  TCallStatus GetRecord(TSetupMethod method, std::string_view name, TSetupRecordAnswer& answer,
                        std::string& error) override;
  TCallStatus GetValue(std::string_view key, std::string& answer, std::string& error) override;

 private:
  TCallStatus Call(const char* method, const QVariantList& args, QVariant& result,
                   std::string& error);

  QDBusConnection connection_;
  const QString bus_name_;
  const QString path_;
  const int timeout_ms_;
};

}  // namespace qv

#endif  // QV_PLATFORM_BUS_QT_SETUP_APPLICATION_H_
