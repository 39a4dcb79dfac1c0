/*
 * Holds the engine-independent parts of the access layer: the gate's stepped pause, column lookup
 * in returned rows, and a default ExecuteAll that runs each statement through Execute or
 * CallProcedure in turn, one round trip apiece.
 */
#include "storage/db/db_connection.h"

#include <algorithm>
#include <thread>

#include "text/text_helpers.h"

namespace qv {
// Sleeps in steps of at most 20 ms so a Close from another thread ends the wait within one step;
// the last step shrinks to what is left, 50 ms giving 20, 20 and 10.
bool TWaitGate::Pause(std::chrono::milliseconds time) const {
  constexpr std::chrono::milliseconds kStep{20};
  const auto until = std::chrono::steady_clock::now() + time;
  for (auto now = std::chrono::steady_clock::now(); now < until;
       now = std::chrono::steady_clock::now()) {
    if (Closed()) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kStep, until - now));
  }
  // Checked again after the loop, so a close during the final sleep still reports false.
  return !Closed();
}

void TDbRows::Clear() {
  columns_.clear();
  rows_.clear();
}

void TDbRows::SetColumns(std::vector<std::string> columns) { columns_ = std::move(columns); }

int TDbRows::ColumnIndex(std::string_view name) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (SameText(columns_[i], name)) return static_cast<int>(i);
  }
  return -1;
}

const TDbValue& TDbRows::Value(size_t index, std::string_view name) const {
  static const TDbValue kNull;
  const int column = ColumnIndex(name);
  // A missing row or column returns a shared static null, so the reference stays valid for the
  // caller.
  if (index >= rows_.size() || column < 0) return kNull;
  return rows_[index][column];
}

bool IDbConnection::ExecuteAll(const std::vector<TDbStatement>& statements,
                               std::vector<TDbRows>* rows, size_t& failed, TDbError& error) {
  if (rows) rows->clear();
  for (size_t i = 0; i < statements.size(); ++i) {
    // An entry is added before each statement and removed on its failure, so `rows` ends with one
    // entry per statement that succeeded.
    TDbRows* target = rows ? &rows->emplace_back() : nullptr;
    const TDbStatement& statement = statements[i];
    const bool ok = statement.Procedure
                        ? CallProcedure(statement.Sql, statement.Params, target, error)
                        : Execute(statement.Sql, statement.Params, target, error);
    if (!ok) {
      if (rows) rows->pop_back();
      failed = i;
      return false;
    }
  }
  return true;
}

}  // namespace qv
