// Named statement parameters (":Name") and their translation into the
// positional placeholders of an engine.
#ifndef QV_STORAGE_DB_DB_PARAMS_H_
#define QV_STORAGE_DB_DB_PARAMS_H_

#include <string>
#include <string_view>
#include <vector>

#include "storage/db/db_value.h"

namespace qv {

// The parameters of one statement or stored-procedure call, by name. Names
// compare ignoring ASCII case; setting a name again replaces its value.
class TDbParams {
 public:
  void SetText(std::string_view name, std::string_view text);
  void SetFloat(std::string_view name, double value);
  void SetInteger(std::string_view name, int64_t value);
  void SetDateTime(std::string_view name, double date_time);
  void SetNull(std::string_view name, TDbType type);
  void Set(std::string_view name, TDbValue value);

  // The value of `name`, or nullptr when it was never set.
  const TDbValue* Find(std::string_view name) const;
  void Clear() { entries_.clear(); }
  bool empty() const { return entries_.empty(); }

  struct Entry {
    std::string Name;
    TDbValue Value;
  };
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

// A statement whose ":Name" parameters became numbered placeholders.
struct TPositionalSql {
  // The statement with placeholder i (from 1) in place of each use of Names[i-1].
  std::string Text;
  // Distinct parameter names in order of first use, as first written.
  std::vector<std::string> Names;
};

// How an engine writes placeholders and quoted identifiers.
struct TSqlDialect {
  // '$' gives "$1", '?' gives "?1".
  char Placeholder = '?';
  // When set, a back-quoted identifier `Name` becomes "name": the engine
  // folds unquoted names to lower case and does not know back-quotes.
  bool BackquotesToLowerDoubleQuotes = false;
  // When set, the word OFFSET used as a column name becomes "offset": the
  // engine reserves the word. It stays a keyword where a number, a
  // parameter or a parenthesis follows it (LIMIT 10 OFFSET 20).
  bool QuoteOffsetColumn = false;
};

// Replaces every ":Name" (a letter or "_" after the colon, then letters,
// digits and "_") outside quoted texts, quoted identifiers and comments. A
// "::" is left alone (a cast), as is a colon before anything else. A name
// used twice gets the same number.
TPositionalSql ToPositionalSql(std::string_view sql, const TSqlDialect& dialect);

}  // namespace qv

#endif  // QV_STORAGE_DB_DB_PARAMS_H_
