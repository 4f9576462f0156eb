/*
 * Checks FilePicked while photograph use is on but uploading is not possible. fromBytes saves the
 * bytes to a local file whose name contains their digest and leaves remote empty, and delete_
 * removes that file.
 */
#include "quorix_app/core/home/file_picked.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "quorix_app/data/store/stores.h"
#include "tessel/async/run_until.h"

namespace quorix::home {
namespace {

TEST(FilePicked, WithoutAnAccountTheFileIsOnlySavedAndDeletingRemovesIt) {
  // Even with photograph use turned on, canUpload is expected to be false here.
  tessel::runUntil(store::Stores::setting().usePhotograph().put(true));
  EXPECT_FALSE(FilePicked::canUpload());

  const FilePicked picked = tessel::runUntil(FilePicked::fromBytes("plain words"));
  EXPECT_EQ(picked.remote, std::nullopt);
  EXPECT_TRUE(std::filesystem::exists(picked.local));
  EXPECT_NE(picked.local.find("099ab51adef87ba48e482af1d8a89d5d"), std::string::npos)
      << "named by the digest: " << picked.local;
  // toString prints a missing remote as null.
  EXPECT_EQ(picked.toString(), "_FilePicked(local: " + picked.local + ", remote: null)");

  tessel::runUntil(picked.delete_());
  EXPECT_FALSE(std::filesystem::exists(picked.local));
}

}  // namespace
}  // namespace quorix::home
