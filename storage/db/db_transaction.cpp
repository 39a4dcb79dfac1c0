/*
 * Runs BEGIN, or a savepoint named qv_work when the connection is already in a transaction, and
 * ends it with COMMIT or RELEASE; open_ guards every end, so a second Rollback or the destructor
 * after Commit does nothing.
 */
#include "storage/db/db_transaction.h"

namespace qv {

TDbTransaction::~TDbTransaction() { Rollback(); }

bool TDbTransaction::Run(const char* sql, TDbError& error) {
  IDbConnection* connection = database_.connection();
  if (!connection) {
    error.Clear();
    error.Message = "The database is not open";
    return false;
  }
  return connection->Execute(sql, {}, nullptr, error);
}

// Savepoints of one name nest: each RELEASE or ROLLBACK TO names the
// newest one still open.
bool TDbTransaction::Begin(TDbError& error) {
  IDbConnection* connection = database_.connection();
  nested_ = connection != nullptr && connection->InTransaction();
  open_ = Run(nested_ ? "SAVEPOINT qv_work" : "BEGIN", error);
  return open_;
}

bool TDbTransaction::Commit(TDbError& error) {
  if (!open_) return false;
  if (Run(nested_ ? "RELEASE SAVEPOINT qv_work" : "COMMIT", error)) {
    open_ = false;
    return true;
  }
  Rollback();
  return false;
}

void TDbTransaction::Rollback() {
  if (!open_) return;
  // Cleared before any SQL runs, so the destructor after an explicit Rollback issues nothing.
  open_ = false;
  TDbError ignored;
  if (!nested_) {
    Run("ROLLBACK", ignored);
    return;
  }
  Run("ROLLBACK TO SAVEPOINT qv_work", ignored);
  // ROLLBACK TO leaves the savepoint open; releasing it leaves the outer transaction as it was
  // before Begin.
  Run("RELEASE SAVEPOINT qv_work", ignored);
}

}  // namespace qv
