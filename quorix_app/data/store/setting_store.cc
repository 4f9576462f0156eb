/*
 * Gives three settings platform-dependent defaults: Cupertino routes on iOS and macOS, a hidden
 * title bar on desktop, and scroll switching on mobile.
 */
#include "quorix_app/data/store/setting_store.h"

#include "tessel/utils/platform.h"

namespace quorix::store {

using tessel::Platform;

StoreProperty<bool> SettingStore::cupertinoRoute() const {
  return property("cupertinoRoute", Platform::isIOS || Platform::isMacOS);
}

StoreProperty<bool> SettingStore::hideTitleBar() const {
  return property("hideTitleBar", Platform::isDesktop);
}

StoreProperty<bool> SettingStore::scrollSwitchChat() const {
  return property("scrollSwitchChat", Platform::isMobile);
}

}  // namespace quorix::store
