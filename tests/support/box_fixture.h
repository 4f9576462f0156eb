#pragma once

#include <memory>

#include "support/temp_dir.h"
#include "tessel/async/run_until.h"
#include "tessel/store/box.h"
#include "tessel/store/box_cipher.h"

namespace tessel::testing {

// A cipher from a fixed key; `seed` tells keys apart.
inline std::shared_ptr<const store::BoxCipher> testCipher(uint8_t seed = 1) {
  store::BoxCipher::Key key{};
  key.fill(seed);
  return std::make_shared<const store::BoxCipher>(key);
}

// Opens `store` in a fresh directory with a test cipher.
template <class Store>
void openIn(Store& store, const TempDir& dir, uint8_t seed = 1) {
  runUntil(store.init(dir.path().string(), testCipher(seed)));
}

}  // namespace tessel::testing
