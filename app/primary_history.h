// TPrimaryHistory: history rows of a sensor from the primary storage option
// when it is an SQL store (store types ORACLE, ACCESS, SQLSERVER), read on a
// connection of its own (the worker's sessions stay the worker's), opened on
// the option's alias and login at the first read and again when the option
// changed or a read failed. Main thread.
#ifndef QV_APP_PRIMARY_HISTORY_H_
#define QV_APP_PRIMARY_HISTORY_H_

#include <memory>
#include <string>

#include "serving/history_reader.h"
#include "storage/db/db_connection.h"
#include "storage/storage_groups.h"

namespace qv {

// Why a read gave no rows.
enum class THistoryFailure { kNone, kNoSqlPrimary, kFailed };

class TPrimaryHistory {
 public:
  // Reads the options of `groups`, which must outlive this.
  // `databases` opens the primary option's alias (null: every read fails).
  TPrimaryHistory(TRuraDodudGroups& groups, IDbProvider* databases)
      : groups_(groups), databases_(databases) {}

  // The next page of `query`; on failure says why, with the engine's text.
  THistoryFailure Read(const THistoryQuery& query, THistoryPage& page, std::string& error);

 private:
  // The login of the primary SQL option; false when there is none.
  bool PrimaryLogin(TDbLogin& login);

  TRuraDodudGroups& groups_;
  IDbProvider* databases_;
  std::unique_ptr<IDbConnection> connection_;
  TDbLogin open_login_;  // the login connection_ was opened with
};

}  // namespace qv

#endif  // QV_APP_PRIMARY_HISTORY_H_
