#pragma once

#include <cstdint>

#include "tessel/async/task.h"

namespace quorix::res {

// Brings data of earlier versions up to date, once per version, after the home screen
// is up.
struct MigrationFns {
  // The build whose migrations have run after this version started once.
  static constexpr int64_t currentBuild = 326;

  // Profiles of builds before 314 stored their base address without "/v1".
  static tessel::Task<void> appendV1ToUrl(int64_t lastVer);
  // Runs every migration the stored build has not seen, then records this build.
  static tessel::Task<void> migrate();
};

}  // namespace quorix::res
