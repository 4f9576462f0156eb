#pragma once

#include <cstdint>
#include <string>

#include "tessel/store/persistent_store.h"

namespace quorix::store {

using tessel::store::StoreProperty;

// The app settings, in the box "setting". Each member is the property of the key with its
// name. The sync settings do not stamp the box, so changing them does not make local data
// look newer to backup and sync.
class SettingStore : public tessel::store::PersistentStore {
 public:
  SettingStore() : PersistentStore("setting") {}

  StoreProperty<int64_t> themeMode() const { return property<int64_t>("themeMode", 0); }
  // 0xFF880E4F: opaque, red 136, green 14, blue 79.
  StoreProperty<int64_t> themeColorSeed() const {
    return property<int64_t>("themeColorSeed", 4287106639);
  }
  StoreProperty<bool> autoCheckUpdate() const { return property("autoCheckUpdate", true); }
  StoreProperty<bool> scrollBottom() const { return property("scrollBottom", true); }
  StoreProperty<std::string> locale() const { return property<std::string>("locale", ""); }
  StoreProperty<bool> softWrap() const { return property("softWrap", true); }
  StoreProperty<bool> autoRmDupChat() const { return property("autoRmDupChat", true); }
  StoreProperty<bool> genTitle() const { return property("genTitle", true); }
  StoreProperty<bool> webdavSync() const { return property("webdavSync", false, false); }
  StoreProperty<std::string> webdavUrl() const {
    return property<std::string>("webdavUrl", "", false);
  }
  StoreProperty<std::string> webdavUser() const {
    return property<std::string>("webdavUser", "", false);
  }
  StoreProperty<std::string> webdavPwd() const {
    return property<std::string>("webdavPwd", "", false);
  }
  StoreProperty<bool> icloudSync() const { return property("icloudSync", false, false); }
  // Whether sync has a storage to go to; without one there is nothing to start.
  bool remoteSyncOn() const { return webdavSync().fetch() || icloudSync().fetch(); }
  StoreProperty<bool> initHelpShown() const { return property("initHelpShown", false); }
  StoreProperty<bool> cupertinoRoute() const;
  StoreProperty<bool> hideTitleBar() const;
  // The stored key is spelt so.
  StoreProperty<bool> confrimDel() const { return property("confrimDel", true); }
  StoreProperty<bool> joinBeta() const { return property("joinBeta", false); }
  StoreProperty<bool> compressImg() const { return property("compressImg", true); }
  StoreProperty<bool> saveErrChat() const { return property("saveErrChat", false); }
  StoreProperty<bool> scrollSwitchChat() const;
  StoreProperty<std::string> windowSize() const { return property<std::string>("windowSize", ""); }
  StoreProperty<std::string> avatar() const { return property<std::string>("avatar", "🧐"); }
  StoreProperty<int64_t> introVer() const { return property<int64_t>("introVer", 0); }
  StoreProperty<bool> scrollAfterSwitch() const { return property("scrollAfterSwitch", false); }
  StoreProperty<bool> usePhotograph() const { return property("usePhotograph", true); }
  // Whether answers show the model's thinking and the tokens they used.
  StoreProperty<bool> showReasoning() const { return property("showReasoning", true); }
  StoreProperty<bool> showUsage() const { return property("showUsage", true); }
  // Whether an answer that ends while the window is in the background tells the desktop.
  StoreProperty<bool> notifyAnswers() const { return property("notifyAnswers", true); }
};

}  // namespace quorix::store
