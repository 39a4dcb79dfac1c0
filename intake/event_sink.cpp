#include "intake/event_sink.h"

#include "intake/source_ids.h"
#include "text/text_helpers.h"

namespace qv {

TEventSink::TEventSink(IEventSinkOwner& owner, TFamilyApp publisher)
    : owner_(owner), publisher_(publisher) {}

std::string_view TEventSink::EventInterfaceId() const {
  return FamilyAppIdentity(publisher_).EventInterfaceId;
}

bool TEventSink::AnswersTo(std::string_view interface_id) const {
  return SameText(interface_id, EventInterfaceId());
}

std::string TEventSink::Arg(const std::vector<std::string>& args, size_t index) {
  return index < args.size() ? args[index] : std::string();
}

// The publisher's call must never see an error: whatever escapes is dropped.
void TEventSink::Invoke(int dispatch_id, const std::vector<std::string>& args) {
  try {
    Dispatch(dispatch_id, args);
  } catch (...) {
  }
}

void TEventSink::Dispatch(int dispatch_id, const std::vector<std::string>& args) {
  if (dispatch_id == 1) {
    owner_.IntakeReading(Arg(args, 0), Arg(args, 1), Arg(args, 2));
  } else if (dispatch_id == 2) {
    owner_.AddStatusText(ShutdownMessage());
    owner_.DisconnectSink(publisher_);
  }
}

void TSetupEventSink::Invoke(int dispatch_id, const std::vector<std::string>& args) {
  try {
    if (dispatch_id == 1 || dispatch_id == 2 || dispatch_id == 3) Owner().ForgetSetupValues();
    if (dispatch_id == 1 || dispatch_id == 2) {
      if (IsOwnSourceId(Arg(args, 0))) return;
      Owner().AddStatusText("Refresh command received");
      Owner().RefreshParameters();
    } else if (dispatch_id == 3) {
      Owner().AddStatusText(ShutdownMessage());
      Owner().CloseOnSetupShutdown();
    } else if (dispatch_id == 5) {
      Owner().IntakeReading(Arg(args, 0), Arg(args, 1), Arg(args, 2));
    }
  } catch (...) {
  }
}

std::unique_ptr<TEventSink> CreateEventSink(TFamilyApp publisher, IEventSinkOwner& owner) {
  switch (publisher) {
    case TFamilyApp::kSetup:
      return std::make_unique<TSetupEventSink>(owner);
    case TFamilyApp::kDecode:
      return std::make_unique<TDecodeEventSink>(owner);
    case TFamilyApp::kMDecode:
      return std::make_unique<TMDecodeEventSink>(owner);
    case TFamilyApp::kRtu:
      return std::make_unique<TRtuEventSink>(owner);
    case TFamilyApp::kMBRtu:
      return std::make_unique<TMBRtuEventSink>(owner);
    case TFamilyApp::kCalc:
      return std::make_unique<TCalcEventSink>(owner);
    case TFamilyApp::kAlarm:
      return std::make_unique<TAlarmEventSink>(owner);
  }
  return nullptr;
}

}  // namespace qv
