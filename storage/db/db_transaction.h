// A transaction on an open database: the statements run between Begin and
// Commit take effect together or not at all. A transaction that is not
// committed is rolled back when the object goes, so every early return of
// an operation undoes its partial work. Begun inside a transaction that is
// already open (an operation called by another one), it is a savepoint of
// that transaction: its Commit keeps its work for the outer Commit, its
// rollback undoes only its own work.
//
// Example:
//   TDbTransaction work(Database);
//   if (!work.Begin(error) || !Step1(error) || !Step2(error) || !work.Commit(error)) {
//     return false;  // rolled back
//   }
#ifndef QV_STORAGE_DB_DB_TRANSACTION_H_
#define QV_STORAGE_DB_DB_TRANSACTION_H_

#include "storage/db/db_session.h"

namespace qv {

class TDbTransaction {
 public:
  explicit TDbTransaction(TDbDatabase& database) : database_(database) {}
  // Rolls back a transaction that was begun and not committed.
  ~TDbTransaction();
  TDbTransaction(const TDbTransaction&) = delete;
  TDbTransaction& operator=(const TDbTransaction&) = delete;

  // Starts the transaction; false when the database refuses.
  bool Begin(TDbError& error);
  // Makes the work durable; on failure the work is rolled back.
  bool Commit(TDbError& error);
  // Undoes the work now.
  void Rollback();

 private:
  bool Run(const char* sql, TDbError& error);

  TDbDatabase& database_;
  bool open_ = false;
  bool nested_ = false;  // a savepoint of a transaction already open
};

}  // namespace qv

#endif  // QV_STORAGE_DB_DB_TRANSACTION_H_
