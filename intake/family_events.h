// The events of a family program as the system receives them, with their
// arguments typed: a reading is a source ID, a data type tag and a text.
#ifndef QV_INTAKE_FAMILY_EVENTS_H_
#define QV_INTAKE_FAMILY_EVENTS_H_

#include <string>

namespace qv {

// One reading as an acquisition application (or the setup application)
// raises it.
struct TReading {
  std::string SourceId;  // the raising program's source ID
  std::string DataType;  // the data type tag, e.g. "$GOESTIMED"
  std::string Text;      // the date and time, then the values
};

// What a program raises. The bus calls these on the main thread, one event
// at a time; implementations never throw.
class IFamilyEvents {
 public:
  virtual ~IFamilyEvents() = default;
  // A reading: an acquisition application's data event, or the setup
  // application's.
  virtual void OnReading(TReading reading) = 0;
  // The program shuts down; from the setup application, the whole family.
  virtual void OnShutdown() = 0;
  // The setup application's refresh or setup-changed event, raised by the
  // program whose source ID is `source_id`.
  virtual void OnRefresh(const std::string& source_id) = 0;
};

}  // namespace qv

#endif  // QV_INTAKE_FAMILY_EVENTS_H_
