/*
 * Replays the readings of a folder of backup log files into an alias's SQL store. OpenReplayStore
 * builds and connects a TDbServer whose setup lookup reports every sensor enabled.
 * RunReplayCommand then runs TBackupReplay passes of up to 1000 readings, handing each batch to
 * the store's ReplayBackupReadings and closing files through CloseBackupFiles. Pass counts are
 * summed until a pass does nothing or stops short with a file still in hand, then the store
 * disconnects and a total is printed.
 */
#include "tools/qvdb_replay.h"

#include <cstdio>
#include <memory>

#include "platform/db/family_schema.h"
#include "platform/db/platform_db_provider.h"
#include "platform/env/posix_env.h"
#include "storage/db/backup_replay.h"
#include "storage/db/db_server.h"
#include "storage/store_types.h"
#include "storage/stored_password.h"

namespace qv {

namespace {

// The operator asks for these readings: every sensor counts as enabled, so
// the store's filter takes them all; other values keep their defaults.
class TEveryEnabled : public ISetupLookup {
 public:
  // Answers "TRUE" for a key ending in ",Enable" and declines every other key; the length check
  // comes first because compare would throw std::out_of_range on a key shorter than the suffix.
  bool GetSetupValue(const std::string& key, std::string& value) override {
    const std::string enable = ",Enable";
    if (key.size() < enable.size() ||
        key.compare(key.size() - enable.size(), enable.size(), enable) != 0) {
      return false;
    }
    value = "TRUE";
    return true;
  }
};

std::unique_ptr<TDbServer> OpenReplayStore(const std::string& alias, const std::string& folder,
                                           const TQvdbLogin& login, IDbProvider& provider) {
  TRuraDodudGroupSetup setup;
  setup.Enabled = true;
  setup.StoreType = kStoreOracle;
  setup.DatabaseName = alias;
  setup.UserName = login.User;
  // The log folder gets a trailing slash unless empty or already ending in one: "logs" becomes
  // "logs/".
  setup.LogFolder = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  // An empty password is left unenciphered; a non-empty one that cannot be enciphered stops the
  // command before any connection.
  if (!login.Password.empty() &&
      !EncipherPassword(TTextCipher(), login.Password, "qvdb", setup.Password)) {
    std::fprintf(stderr, "qvdb: the password holds at most 29 characters and no \":\"\n");
    return nullptr;
  }
  auto context = std::make_shared<TStorageContext>();
  context->Services = {PosixEnv(), &provider};
  context->Lookup = std::make_shared<TEveryEnabled>();
  auto store = std::make_unique<TDbServer>(setup, context, &provider);
  // Prepare runs before Connect; a failed connection prints the store's error and gives no store.
  store->Prepare();
  std::string error;
  if (!store->Connect("qvdb", error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return nullptr;
  }
  return store;
}

}  // namespace

int RunReplayCommand(const std::string& alias, const std::string& folder, const TQvdbLogin& login) {
  TPlatformDbProvider provider(login.Aliases, login.Data);
  auto store = OpenReplayStore(alias, folder, login, provider);
  if (!store) return 1;
  TEnv* env = PosixEnv();
  // The lister captures env and folder by value and lists the folder afresh each time the replay
  // asks.
  TBackupReplay replay([env, folder] { return TBackupReplay::FolderFiles(*env, folder); }, env);
  TReplayPass total;
  for (;;) {
    std::string info, error;
    const TReplayPass pass = replay.Run(
        1000,
        [&store](std::span<const TBackupReading> readings, std::vector<TReplayOutcome>& outcomes,
                 std::string& text) { store->ReplayBackupReadings(readings, outcomes, text); },
        [&store] { store->CloseBackupFiles(); }, nullptr, info, error);
    if (!info.empty()) std::printf("%s\n", info.c_str());
    if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
    total.Replayed += pass.Replayed;
    total.Failed += pass.Failed;
    total.Declined += pass.Declined;
    // A pass that did nothing, or one that stopped short of its budget
    // with the file still in hand (the database went away), ends the run.
    if (!pass.Worked) break;
    // The 1000 here has to match the budget passed to Run, or a full pass would look short.
    if (replay.InHand() && pass.Replayed + pass.Failed + pass.Declined < 1000) break;
  }
  store->Disconnect();
  std::printf("%s: %d readings came back, %d stay in a backup log\n", alias.c_str(), total.Replayed,
              total.Failed);
  // Status is 1 while a file is still in hand, even when no reading failed.
  return total.Failed == 0 && !replay.InHand() ? 0 : 1;
}

}  // namespace qv
