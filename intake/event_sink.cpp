/*
 * Sinks that turn a publisher's typed events into calls on the storage pipeline and the main
 * control; the setup application's sink adds forgetting cached values, refreshing and closing the
 * family. CreateEventSink picks the class by publisher, and every handler runs inside Guarded, so
 * nothing thrown reaches the publisher.
 */
#include "intake/event_sink.h"

#include <array>

#include "intake/source_ids.h"
#include "text/text_helpers.h"

namespace qv {
namespace {

struct TShutdownNotice {
  TFamilyApp App;
  std::string_view Message;
};

// The EUMETSAT decoder reports its shutdown with the decoder's words.
constexpr std::array<TShutdownNotice, kFamilyAppCount> kShutdownNotices = {{
    {TFamilyApp::kSetup, "Shutdown command received"},
    {TFamilyApp::kDecode, "QV Decode shutdown command received"},
    {TFamilyApp::kMDecode, "QV Decode shutdown command received"},
    {TFamilyApp::kRtu, "QV Rtu shutdown command received"},
    {TFamilyApp::kMBRtu, "QV MBRtu shutdown command received"},
    {TFamilyApp::kCalc, "QV Calc shutdown command received"},
    {TFamilyApp::kAlarm, "QV Alarm shutdown command received"},
}};

}  // namespace

// Linear search of the seven-entry table; a publisher absent from it yields an empty view, which
// AddStatusText then receives as the status text.
std::string_view ShutdownMessage(TFamilyApp publisher) {
  for (const TShutdownNotice& notice : kShutdownNotices) {
    if (notice.App == publisher) return notice.Message;
  }
  return {};
}

TEventSink::TEventSink(TFamilyApp publisher, IEventSinkOwner& owner, TStoragePipeline& pipeline)
    : publisher_(publisher), owner_(owner), pipeline_(pipeline) {}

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
    owner_.AddStatusText(ShutdownMessage(publisher_));
    owner_.DisconnectSink(publisher_);
  });
}

void TSetupEventSink::OnShutdown() {
  Guarded([&] {
    Owner().ForgetSetupValues();
    Owner().AddStatusText(ShutdownMessage(Publisher()));
    Owner().CloseOnSetupShutdown();
  });
}

void TSetupEventSink::OnRefresh(const std::string& source_id) {
  Guarded([&] {
    // The cached values are forgotten even for the system's own refresh; only the status line and
    // the parameter refresh are skipped for it.
    Owner().ForgetSetupValues();
    if (IsOwnSourceId(source_id)) return;
    Owner().AddStatusText("Refresh command received");
    Owner().RefreshParameters();
  });
}

std::unique_ptr<TEventSink> CreateEventSink(TFamilyApp publisher, IEventSinkOwner& owner,
                                            TStoragePipeline& pipeline) {
  // Only the setup application gets the refresh-handling sink; every other publisher gets the
  // plain one, whose OnRefresh does nothing.
  if (publisher == TFamilyApp::kSetup) return std::make_unique<TSetupEventSink>(owner, pipeline);
  return std::make_unique<TEventSink>(publisher, owner, pipeline);
}

}  // namespace qv
