/*
 * Reads history pages from the primary storage option when that option is an SQL store, over a
 * connection kept between reads. Read looks up the option's login, opens a new connection only
 * when none is open or the login differs from the one it was opened with, then reads a page. A
 * failed read drops the connection.
 */
#include "app/primary_history.h"

#include "storage/stored_password.h"
#include "storage/text_cipher.h"

namespace qv {
namespace {

bool IsSqlStore(uint8_t store_type) {
  return store_type == kStoreOracle || store_type == kStoreAccess || store_type == kStoreSqlServer;
}

bool SameLogin(const TDbLogin& a, const TDbLogin& b) {
  return a.Alias == b.Alias && a.User == b.User && a.Password == b.Password;
}

}  // namespace

// The first group item that is primary and has an SQL store type wins; its stored password is
// deciphered before use.
bool TPrimaryHistory::PrimaryLogin(TDbLogin& login) {
  for (size_t i = 0; i < groups_.Count(); ++i) {
    const TRuraDodudGroupItem& item = groups_.Item(i);
    if (!groups_.IsPrimary(item) || !IsSqlStore(item.Setup.StoreType)) continue;
    login.Alias = item.Setup.DatabaseName;
    login.User = item.Setup.UserName;
    login.Password = DecipherStoredPassword(TTextCipher(), item.Setup.Password);
    return true;
  }
  return false;
}

THistoryFailure TPrimaryHistory::Read(const THistoryQuery& query, THistoryPage& page,
                                      std::string& error) {
  TDbLogin login;
  if (!PrimaryLogin(login)) {
    error = "the primary storage option is not an SQL store";
    return THistoryFailure::kNoSqlPrimary;
  }
  // Comparing alias, user and password catches an option edited since the last open.
  if (!connection_ || !SameLogin(login, open_login_)) {
    connection_.reset();
    IDbProvider* provider = databases_;
    TDbError db_error;
    if (provider != nullptr) connection_ = provider->Open(login, db_error);
    if (!connection_) {
      error = provider == nullptr ? "no database provider" : db_error.Message;
      return THistoryFailure::kFailed;
    }
    open_login_ = login;
  }
  if (ReadHistory(*connection_, query, page, error)) return THistoryFailure::kNone;
  connection_.reset();  // opened again at the next read
  return THistoryFailure::kFailed;
}

}  // namespace qv
