#include "storage/db/db_transaction.h"

namespace qv {

TDbTransaction::~TDbTransaction() { Rollback(); }

bool TDbTransaction::Run(const char* sql, TDbError& error) {
  IDbConnection* connection = database_.connection();
  if (!connection) {
    error.Clear();
    error.message = "The database is not open";
    return false;
  }
  return connection->Execute(sql, {}, nullptr, error);
}

bool TDbTransaction::Begin(TDbError& error) {
  open_ = Run("BEGIN", error);
  return open_;
}

bool TDbTransaction::Commit(TDbError& error) {
  if (!open_) return false;
  if (Run("COMMIT", error)) {
    open_ = false;
    return true;
  }
  Rollback();
  return false;
}

void TDbTransaction::Rollback() {
  if (!open_) return;
  open_ = false;
  TDbError ignored;
  Run("ROLLBACK", ignored);
}

}  // namespace qv
