/*
 * Runs one-time updates of saved settings at start-up. migrate passes the stored last_ver to each
 * migration and then records currentBuild. appendV1ToUrl adds "/v1" to each profile URL that lacks
 * it when last_ver is below 314. It asks the user first unless every affected profile is the
 * untouched default.
 */
#include "quorix_app/core/res/migrations.h"

#include <algorithm>

#include "quorix_app/core/home/home_state.h"
#include "quorix_app/core/res/open_ai_cfg.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/async/spawn.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/log/print.h"
#include "tessel/store/pref_store.h"

namespace quorix::res {
namespace {

// The default of 0 means a store with no record gets every migration.
tessel::store::PrefPropDefault<int64_t> lastVer() { return {"last_ver", 0}; }

// The question has only an OK button, and dismissing it counts as yes.
tessel::Task<void> showMigrationDialog(std::string text) {
  const auto& lib = tessel::l10n::LibL10n::current();
  co_await home::ui().alert(lib.migrateCfg(), lib.migrateCfgTip() + ":\n\n" + text);
}

// The profile start-up writes on a new install: nobody chose its address, so nobody is
// asked before it changes.
bool isUntouchedDefault(const chat::ChatConfig& profile) {
  // The id is set to defaultId before comparing, so only the other fields decide.
  return profile.copyWith({.id = std::string(chat::ChatConfig::defaultId)}) ==
         chat::ChatConfig::defaults();
}

}  // namespace

tessel::Task<void> MigrationFns::appendV1ToUrl(int64_t lastVer) {
  if (lastVer >= 314) co_return;
  auto profiles = store::Stores::config().fetchAll();
  // Only the profiles that still need the suffix are kept.
  std::erase_if(profiles, [](const auto& entry) { return entry.second.url.ends_with("/v1"); });
  if (std::any_of(profiles.begin(), profiles.end(),
                  [](const auto& entry) { return !isUntouchedDefault(entry.second); })) {
    co_await showMigrationDialog(l10n::l10n.migrationV1UrlTip());
  }
  for (const auto& [id, profile] : profiles) {
    const std::string url = profile.url + (profile.url.ends_with("/") ? "v1" : "/v1");
    const chat::ChatConfig migrated = profile.copyWith({.url = url});
    co_await store::Stores::config().put(migrated);
    // Keeps the active in-memory config the same as the stored one.
    if (OpenAICfg::current().id == id) OpenAICfg::setTo(migrated);
    tessel::dprint("Migration: append /v1 to " + profile.url);
  }
}

tessel::Task<void> MigrationFns::migrate() {
  co_await appendV1ToUrl(lastVer().get());
  // The write is reached only after the migrations finish, so if one raises, the old version stays
  // and they run again next start. spawn does not await the write.
  tessel::spawn(lastVer().set(currentBuild));
}

}  // namespace quorix::res
