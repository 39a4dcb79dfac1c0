// The event sinks: one object per publishing program that receives its
// events, typed (IFamilyEvents), hands readings straight to the storage
// pipeline and handles everything else with the main control. Sinks run on
// the main thread, one event at a time.
#ifndef QV_CONTROL_EVENT_SINK_H_
#define QV_CONTROL_EVENT_SINK_H_

#include <memory>
#include <string>
#include <string_view>

#include "intake/family_events.h"
#include "intake/storage_pipeline.h"
#include "text/family_programs.h"

namespace qv {

class TMainControl;

// The sink of an acquisition application: a reading goes to the pipeline;
// a shutdown notice is reported with the publisher's words and disconnects
// the sink. Refresh events are not the acquisition applications' and are
// ignored. What escapes the control or the pipeline stays in the sink.
class TEventSink : public IFamilyEvents {
 public:
  // `control` and `pipeline` must outlive the sink.
  TEventSink(TFamilyApp publisher, TMainControl& control, TStoragePipeline& pipeline);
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
  TMainControl& Control() { return control_; }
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
  TMainControl& control_;
  TStoragePipeline& pipeline_;
};

// The setup application's sink: a refresh or setup-changed event forgets
// the cached setup values and refreshes (unless the system itself raised
// it); a shutdown forgets them and closes the family's main window.
class TSetupEventSink : public TEventSink {
 public:
  TSetupEventSink(TMainControl& control, TStoragePipeline& pipeline)
      : TEventSink(TFamilyApp::kSetup, control, pipeline) {}
  void OnShutdown() override;
  void OnRefresh(const std::string& source_id) override;
};

// The status line of `publisher`'s shutdown notice.
std::string_view ShutdownMessage(TFamilyApp publisher);

// The sink that serves `publisher`.
std::unique_ptr<TEventSink> CreateEventSink(TFamilyApp publisher, TMainControl& control,
                                            TStoragePipeline& pipeline);

}  // namespace qv

#endif  // QV_CONTROL_EVENT_SINK_H_
