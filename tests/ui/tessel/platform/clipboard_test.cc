#include "tessel/platform/clipboard.h"

#include <gtest/gtest.h>

#include "tessel/async/run_until.h"
#include "tessel/platform/linux/plugins.h"
#include "tessel/platform/pfs.h"
#include "tessel/platform/ports.h"

namespace tessel::platform {
namespace {

// The desktop's clipboard on the test display: what is copied is pasted back.
TEST(GtkClipboard, PasteReturnsWhatWasCopied) {
  gtk::registerClipboard();
  runUntil(Pfs::copy(store::Value("first\nsecond ✓")));
  EXPECT_EQ(runUntil(Pfs::paste()), "first\nsecond ✓");
  Ports::remove<Clipboard>();
}

}  // namespace
}  // namespace tessel::platform
