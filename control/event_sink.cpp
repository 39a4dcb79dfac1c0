/*
 * Runs every event body through Guarded, so nothing thrown by the control or the pipeline reaches
 * the publisher. A reading goes straight to the pipeline's intake. A shutdown posts the
 * publisher's words and disconnects the sink. The setup sink forgets the cached setup values first
 * on both refresh and shutdown, and CreateEventSink gives it only to kSetup.
 */
#include "control/event_sink.h"

#include "control/main_control.h"
#include "intake/source_ids.h"
#include "text/text_helpers.h"

namespace qv {

std::string_view ShutdownMessage(TFamilyApp publisher) {
  return FamilyAppIdentity(publisher).ShutdownWords;
}

TEventSink::TEventSink(TFamilyApp publisher, TMainControl& control, TStoragePipeline& pipeline)
    : publisher_(publisher), control_(control), pipeline_(pipeline) {}

std::string_view TEventSink::EventInterfaceId() const {
  return FamilyAppIdentity(publisher_).EventInterfaceId;
}

bool TEventSink::AnswersTo(std::string_view interface_id) const {
  return SameText(interface_id, EventInterfaceId());
}

void TEventSink::OnReading(TReading reading) {
  Guarded([&] { pipeline_.IntakeReading(std::move(reading)); });
}

void TEventSink::OnShutdown() {
  Guarded([&] {
    control_.AddStatusText(ShutdownMessage(publisher_));
    control_.DisconnectSink(publisher_);
  });
}

void TSetupEventSink::OnShutdown() {
  Guarded([&] {
    Control().ForgetSetupValues();
    Control().AddStatusText(ShutdownMessage(Publisher()));
    Control().CloseOnSetupShutdown();
  });
}

void TSetupEventSink::OnRefresh(const std::string& source_id) {
  Guarded([&] {
    Control().ForgetSetupValues();
    // The values are forgotten before this check, so a refresh the system raised itself still
    // drops them.
    if (IsOwnSourceId(source_id)) return;
    Control().AddStatusText("Refresh command received");
    Control().RefreshParameters();
  });
}

std::unique_ptr<TEventSink> CreateEventSink(TFamilyApp publisher, TMainControl& control,
                                            TStoragePipeline& pipeline) {
  if (publisher == TFamilyApp::kSetup) return std::make_unique<TSetupEventSink>(control, pipeline);
  return std::make_unique<TEventSink>(publisher, control, pipeline);
}

}  // namespace qv
