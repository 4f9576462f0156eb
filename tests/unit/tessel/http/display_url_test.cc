#include "tessel/http/display_url.h"

#include <gtest/gtest.h>

namespace tessel::http {
namespace {

TEST(DisplayUrlTest, LeavesOutTheLoginOnly) {
  const struct {
    const char* url;
    const char* shown;
  } cases[] = {
      {"https://me:s3cret@dav.example.org/remote.php/dav/",
       "https://dav.example.org/remote.php/dav/"},
      {"http://me@127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://me:p@ss@h/x?y=1", "http://h/x?y=1"},
      {"https://dav.example.org/a@b/c", "https://dav.example.org/a@b/c"},
      {"https://dav.example.org?mail=a@b", "https://dav.example.org?mail=a@b"},
      {"not an address @ all", "not an address @ all"},
  };
  for (const auto& each : cases) EXPECT_EQ(displayUrl(each.url), each.shown) << each.url;
}

}  // namespace
}  // namespace tessel::http
