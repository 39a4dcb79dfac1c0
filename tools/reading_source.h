// Where the qvacq stand-in takes its readings from: a file, standard input
// or a generator. A reading is a data type tag and a reading text.
#ifndef QV_TOOLS_READING_SOURCE_H_
#define QV_TOOLS_READING_SOURCE_H_

#include <QString>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace qv {

class TReadingSource {
 public:
  virtual ~TReadingSource() = default;
  // The next reading, when one is at hand now.
  virtual bool Next(QString& data_type, QString& text) = 0;
  // True when no reading will come any more.
  virtual bool AtEnd() const = 0;
};

// A line "TAG TEXT" (a first word starting with "$" is the tag) or "TEXT"
// (then `default_type` is the tag). False for blank lines and "#" comments.
bool ParseReadingLine(const QString& line, const QString& default_type, QString& data_type,
                      QString& text);

// The readings of a file, one per line.
std::unique_ptr<TReadingSource> MakeFileSource(const QString& path, const QString& default_type,
                                               QString& error);
// The readings of standard input, one per line, as they arrive.
std::unique_ptr<TReadingSource> MakeStdinSource(const QString& default_type);

// Generated readings of `data_type`: reading n is for station
// STN(n mod stations + first_station) and carries `sensors` triples S1..Sm
// with values that change from reading to reading, stamped with the current
// time. `count` 0 means endless. Generators whose station ranges do not
// overlap publish distinct stations (one site each).
std::unique_ptr<TReadingSource> MakeGeneratorSource(const QString& data_type, int stations,
                                                    int sensors, long long count,
                                                    long long first_station = 1);

}  // namespace qv

#endif  // QV_TOOLS_READING_SOURCE_H_
