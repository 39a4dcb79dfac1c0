// The event sinks: one object per publishing program that receives its
// events (dispatch ID and arguments) and hands them to the main window's
// side (IEventSinkOwner). Sinks run on the main thread, one event at a time.
#ifndef QV_INTAKE_EVENT_SINK_H_
#define QV_INTAKE_EVENT_SINK_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/family_programs.h"

namespace qv {

// What the sinks need of the main window. Main thread only.
class IEventSinkOwner {
 public:
  virtual ~IEventSinkOwner() = default;
  // The intake of one reading.
  virtual void IntakeReading(std::string source_id, std::string data_type,
                             std::string data_text) = 0;
  // Adds an informational line to the status log.
  virtual void AddStatusText(std::string_view text) = 0;
  // Disconnects the sink of `publisher` (it stays alive: it may be the one
  // that is running).
  virtual void DisconnectSink(TFamilyApp publisher) = 0;
  // Forgets the cached single setup values (the setup may have changed).
  virtual void ForgetSetupValues() = 0;
  // The parameter refresh; true when the system is ready afterwards.
  virtual bool RefreshParameters() = 0;
  // The family shuts down: stop the reconnect timer, mark the shutdown as
  // ordered by the setup application and close the main window.
  virtual void CloseOnSetupShutdown() = 0;
};

class TEventSink {
 public:
  TEventSink(IEventSinkOwner& owner, TFamilyApp publisher);
  virtual ~TEventSink() = default;
  TEventSink(const TEventSink&) = delete;
  TEventSink& operator=(const TEventSink&) = delete;

  TFamilyApp Publisher() const { return publisher_; }
  // The publisher's event interface ID, which this sink answers to.
  std::string_view EventInterfaceId() const;
  // True for the publisher's event interface ID (ignoring ASCII case).
  bool AnswersTo(std::string_view interface_id) const;

  // One event, its arguments in their declared order (missing ones count as
  // empty texts). An acquisition sink takes 1 (a reading: source ID, data
  // type tag, text) and 2 (the publisher shuts down); other IDs are ignored.
  // Never throws.
  virtual void Invoke(int dispatch_id, const std::vector<std::string>& args);

 protected:
  // Argument `index`, or the empty text.
  static std::string Arg(const std::vector<std::string>& args, size_t index);
  IEventSinkOwner& Owner() { return owner_; }

 private:
  // The status line of the publisher's shutdown notice.
  virtual std::string_view ShutdownMessage() const = 0;
  void Dispatch(int dispatch_id, const std::vector<std::string>& args);

  IEventSinkOwner& owner_;
  const TFamilyApp publisher_;
};

// The setup application's sink: 1 and 2 refresh (unless the source ID is
// the system's own), 3 shuts the family down, 4 nothing, 5 a reading.
class TSetupEventSink : public TEventSink {
 public:
  explicit TSetupEventSink(IEventSinkOwner& owner) : TEventSink(owner, TFamilyApp::kSetup) {}
  void Invoke(int dispatch_id, const std::vector<std::string>& args) override;

 private:
  std::string_view ShutdownMessage() const override { return "Shutdown command received"; }
};

class TDecodeEventSink : public TEventSink {
 public:
  explicit TDecodeEventSink(IEventSinkOwner& owner) : TEventSink(owner, TFamilyApp::kDecode) {}

 private:
  std::string_view ShutdownMessage() const override {
    return "QV Decode shutdown command received";
  }
};

// The EUMETSAT decoder reports its shutdown with the decoder's words.
class TMDecodeEventSink : public TEventSink {
 public:
  explicit TMDecodeEventSink(IEventSinkOwner& owner) : TEventSink(owner, TFamilyApp::kMDecode) {}

 private:
  std::string_view ShutdownMessage() const override {
    return "QV Decode shutdown command received";
  }
};

class TRtuEventSink : public TEventSink {
 public:
  explicit TRtuEventSink(IEventSinkOwner& owner) : TEventSink(owner, TFamilyApp::kRtu) {}

 private:
  std::string_view ShutdownMessage() const override { return "QV Rtu shutdown command received"; }
};

class TMBRtuEventSink : public TEventSink {
 public:
  explicit TMBRtuEventSink(IEventSinkOwner& owner) : TEventSink(owner, TFamilyApp::kMBRtu) {}

 private:
  std::string_view ShutdownMessage() const override { return "QV MBRtu shutdown command received"; }
};

class TCalcEventSink : public TEventSink {
 public:
  explicit TCalcEventSink(IEventSinkOwner& owner) : TEventSink(owner, TFamilyApp::kCalc) {}

 private:
  std::string_view ShutdownMessage() const override { return "QV Calc shutdown command received"; }
};

class TAlarmEventSink : public TEventSink {
 public:
  explicit TAlarmEventSink(IEventSinkOwner& owner) : TEventSink(owner, TFamilyApp::kAlarm) {}

 private:
  std::string_view ShutdownMessage() const override { return "QV Alarm shutdown command received"; }
};

// The sink of the class that serves `publisher`.
std::unique_ptr<TEventSink> CreateEventSink(TFamilyApp publisher, IEventSinkOwner& owner);

}  // namespace qv

#endif  // QV_INTAKE_EVENT_SINK_H_
