// What the parameter refresh and the sibling connections need of the bus
// that joins the family's programs. platform/bus implements it over D-Bus;
// everything here is called on the main thread unless a comment says otherwise.
#ifndef QV_CONTROL_FAMILY_BUS_H_
#define QV_CONTROL_FAMILY_BUS_H_

#include <string>
#include <string_view>

#include "intake/family_events.h"
#include "setup/setup_application.h"
#include "text/family_programs.h"

namespace qv {

class IFamilyBus {
 public:
  virtual ~IFamilyBus() = default;

  // True when the program runs (it is present on the bus).
  virtual bool IsRunning(TFamilyApp app) = 0;
  // Starts the program by its FamilyProgramName from the search path,
  // detached, without waiting for it. A program this bus started before
  // that still runs is not started again (its start is still awaited): two
  // copies of a program that owns one bus name must not run. False when it
  // could not be started.
  virtual bool StartProgram(TFamilyApp app) = 0;

  // Obtains the program's object and checks that it is the program it
  // should be. The setup application's object is then MainSetup().
  // False and `error` when it is not reachable or answers wrongly.
  virtual bool Connect(TFamilyApp app, std::string& error) = 0;
  // True while the program's object is held.
  virtual bool IsConnected(TFamilyApp app) const = 0;
  // Drops the program's object (and its event handler).
  virtual void Release(TFamilyApp app) = 0;

  // The setup application's object obtained by Connect (nullptr without one).
  // For the main thread.
  virtual ISetupApplication* MainSetup() = 0;
  // A reference to whatever setup application runs at the time of each
  // call; usable from any thread, with a bounded time-out.
  virtual ISetupApplication& RunningSetup() = 0;

  // Delivers the program's events to `events` from now on (the program's
  // object must be held; `events` must stay alive until Unadvise or
  // Release). False and `error` when the program does not raise the events
  // of `event_interface_id`.
  virtual bool Advise(TFamilyApp app, std::string_view event_interface_id, IFamilyEvents& events,
                      std::string& error) = 0;
  // Stops delivering the program's events; harmless when none are delivered.
  // The readings of an acquisition program received before the call are
  // delivered first, also when the program has ended meanwhile.
  virtual void Unadvise(TFamilyApp app) = 0;

  // Returns once every event the bus routed to this program before the
  // call has arrived and waits among the main thread's pending events (a
  // round trip to the bus), so that handling them leaves none behind.
  // Base: nothing to wait for.
  virtual void SyncEvents() {}

  // One subscription call of an acquisition application: readings of
  // `data_type` for `client_id`. False and `error` on an error result.
  virtual bool Subscribe(TFamilyApp app, std::string_view client_id, std::string_view data_type,
                         std::string& error) = 0;
};

}  // namespace qv

#endif  // QV_CONTROL_FAMILY_BUS_H_
