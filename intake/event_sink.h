// The event sinks: one object per publishing program that receives its
// events, typed (IFamilyEvents), hands readings straight to the storage
// pipeline and everything else to the main control (IEventSinkOwner).
// Sinks run on the main thread, one event at a time.
#ifndef QV_INTAKE_EVENT_SINK_H_
#define QV_INTAKE_EVENT_SINK_H_

#include <memory>
#include <string>
#include <string_view>

#include "intake/family_events.h"
#include "intake/storage_pipeline.h"
#include "text/family_programs.h"

namespace qv {

// What the sinks need of the main control. Main thread only.
class IEventSinkOwner {
 public:
  virtual ~IEventSinkOwner() = default;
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

// The sink of an acquisition application: a reading goes to the pipeline;
// a shutdown notice is reported with the publisher's words and disconnects
// the sink. Refresh events are not the acquisition applications' and are
// ignored. What escapes the owner or the pipeline stays in the sink.
class TEventSink : public IFamilyEvents {
 public:
  // `owner` and `pipeline` must outlive the sink.
  TEventSink(TFamilyApp publisher, IEventSinkOwner& owner, TStoragePipeline& pipeline);
  TEventSink(const TEventSink&) = delete;
  TEventSink& operator=(const TEventSink&) = delete;

  TFamilyApp Publisher() const { return publisher_; }
  // The publisher's event interface ID, which this sink answers to.
  std::string_view EventInterfaceId() const;
  // True for the publisher's event interface ID (ignoring ASCII case).
  bool AnswersTo(std::string_view interface_id) const;

  void OnReading(TReading reading) override;
  void OnShutdown() override;
  void OnRefresh(const std::string&) override {}

 protected:
  IEventSinkOwner& Owner() { return owner_; }
  // Runs `event`, dropping whatever it throws: the publisher's call must
  // never see an error of the system.
  template <typename Event>
  static void Guarded(Event&& event) {
    try {
      event();
    } catch (...) {
    }
  }

 private:
  const TFamilyApp publisher_;
  IEventSinkOwner& owner_;
  TStoragePipeline& pipeline_;
};

// The setup application's sink: a refresh or setup-changed event forgets
// the cached setup values and refreshes (unless the system itself raised
// it); a shutdown forgets them and closes the family's main window.
class TSetupEventSink : public TEventSink {
 public:
  TSetupEventSink(IEventSinkOwner& owner, TStoragePipeline& pipeline)
      : TEventSink(TFamilyApp::kSetup, owner, pipeline) {}
  void OnShutdown() override;
  void OnRefresh(const std::string& source_id) override;
};

// The status line of `publisher`'s shutdown notice.
std::string_view ShutdownMessage(TFamilyApp publisher);

// The sink that serves `publisher`.
std::unique_ptr<TEventSink> CreateEventSink(TFamilyApp publisher, IEventSinkOwner& owner,
                                            TStoragePipeline& pipeline);

}  // namespace qv

#endif  // QV_INTAKE_EVENT_SINK_H_
