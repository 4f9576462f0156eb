/*
 * Checks AppUpdate: parsing an update manifest, choosing the build for channel and architecture,
 * building the download address and changelog, and turning the update level into a prompt. The
 * fixture serves the string in manifest from a loopback server and installs a FakeUrlOpener as the
 * UrlOpener port for the length of each test. checker() builds an AppUpdate for build 326 that
 * points at that server. Tests either call load() with manifest text and read version(), url() or
 * changelog(), or run doUpdate(), which fetches the manifest and reports through a RecordingPrompt
 * and the log.
 */
#include "tessel/update/app_update.h"

#include <gtest/gtest.h>

#include "support/fake_ports.h"
#include "support/loopback_server.h"
#include "tessel/async/run_until.h"
#include "tessel/log/logger.h"
#include "tessel/platform/ports.h"

namespace tessel::update {
namespace {

using testing::LoopbackServer;

// Records each prompt as one line of text and keeps the latest action, so a test can press the
// button of whatever was shown last; each call replaces the previous action.
class RecordingPrompt : public UpdatePrompt {
 public:
  void showUpdateSnackBar(std::string text, std::string actionLabel,
                          std::function<void()> onAction) override {
    shown.push_back("snack " + text + " [" + actionLabel + "]");
    action = std::move(onAction);
  }
  void showUpdateDialog(std::string title, std::string markdown, std::string actionLabel,
                        bool forced, std::function<void()> onAction) override {
    shown.push_back(std::string(forced ? "forced " : "dialog ") + title + " " + markdown + " [" +
                    actionLabel + "]");
    action = std::move(onAction);
  }
  std::vector<std::string> shown;
  std::function<void()> action;
};

class AppUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Ports::provide<platform::UrlOpener>(opener);
    // The handler reads manifest when the request arrives, so tests set it before calling
    // doUpdate.
    server.handle("/quorix/update2.json", [this](SoupServerMessage* message) {
      LoopbackServer::reply(message, 200, manifest, "application/json");
    });
  }
  // Removing the port keeps the fake opener from reaching later tests.
  void TearDown() override { platform::Ports::remove<platform::UrlOpener>(); }

  // Build 326 is the running build every threshold below is compared with; the architecture is a
  // callback, so a test can make it fail.
  AppUpdate checker(CpuArch arch = CpuArch::amd64) {
    return AppUpdate({.manifestUrl = server.url("/quorix/update2.json"),
                      .currentBuild = 326,
                      .arch = [arch] { return arch; }});
  }
  // Wraps a linux entry under the stable channel and supplies a default base address, so url() has
  // a value.
  static std::string withBuild(const std::string& entry) {
    return R"({"build":{"stable":{"linux":)" + entry +
           R"(}},"urls":{"base":{"default":"https://dl.example/"}}})";
  }

  LoopbackServer server;
  std::shared_ptr<testing::FakeUrlOpener> opener = std::make_shared<testing::FakeUrlOpener>();
  std::string manifest;
};

TEST_F(AppUpdateTest, LevelFollowsTheThresholds) {
  struct Case {
    std::string entry;
    AppUpdateLevel level;
  } cases[] = {
      {R"({"latest":326})", AppUpdateLevel::nil},
      {R"({"latest":330,"min":328})", AppUpdateLevel::recommended},
      {R"({"latest":330,"urgent":327,"min":328})", AppUpdateLevel::forced},
      {R"({"latest":330,"min":300})", AppUpdateLevel::normal},
  };
  // With running build 326: latest 326 gives nil, a min of 328 above it makes the update
  // recommended, an urgent 327 above it forces it even with min present, and a min of 300 at or
  // below it leaves it normal.
  for (const Case& c : cases) {
    AppUpdate update = checker();
    update.load(withBuild(c.entry), "en");
    ASSERT_TRUE(update.version()) << c.entry;
    EXPECT_EQ(update.version()->level, c.level) << c.entry;
  }
}

TEST_F(AppUpdateTest, CommentLinesAreRemovedOnlyWhenWhole) {
  AppUpdate update = checker();
  // A line holding only a comment, leading spaces allowed, is dropped before parsing; a comment
  // after code on the same line stays, and load then throws.
  update.load("  // a note\n" + withBuild(R"({"latest":330})"), "en");
  EXPECT_EQ(update.version(), (AppUpdateVer{330, AppUpdateLevel::normal}));
  EXPECT_THROW(update.load("{\"build\": {} // a note\n}", "en"), Error);
}

TEST_F(AppUpdateTest, PlatformKeyPrefersTheArchitecture) {
  AppUpdate update = checker();
  update.load(R"({"build":{"stable":{"default":{"latest":400},"linux-amd64":{"latest":330}}}})",
              "en");
  // On amd64 the linux-amd64 entry wins over default, even though default names a newer build.
  EXPECT_EQ(update.version()->latest, 330);

  AppUpdate onArm = checker(CpuArch::arm64);
  onArm.load(R"({"build":{"stable":{"default":{"latest":400},"linux-amd64":{"latest":330}}}})",
             "en");
  // There is no linux-arm64 entry, so arm64 uses default.
  EXPECT_EQ(onArm.version()->latest, 400);
}

TEST_F(AppUpdateTest, UnreadableEntryWarnsAndGivesNoVersion) {
  std::vector<std::string> warnings;
  const auto subscription =
      log::Logger::onRecord([&](const log::Record& record) { warnings.push_back(record.message); });
  AppUpdate update = checker();
  // latest given as a string rather than a number is rejected with one warning and no version.
  update.load(withBuild(R"({"latest":"330"})"), "en");
  EXPECT_FALSE(update.version());
  EXPECT_EQ(warnings, std::vector<std::string>{"AppUpdateVer.fromJson failed"});
}

TEST_F(AppUpdateTest, BetaFallsBackToANewerStable) {
  AppUpdate update = checker();
  update.load(R"({"build":{"beta":{"linux":{"latest":329}},"stable":{"linux":{"latest":330}}}})",
              "en");
  update.setChan(AppUpdateChan::beta);
  // Beta 329 is older than stable 330, so the stable build is chosen and the channel switches to
  // stable.
  EXPECT_EQ(update.version()->latest, 330);
  EXPECT_EQ(update.chan(), AppUpdateChan::stable);

  update.load(R"({"build":{"beta":{"linux":{"latest":331}},"stable":{"linux":{"latest":330}}}})",
              "en");
  update.setChan(AppUpdateChan::beta);
  // Beta 331 is newer than stable, so beta stays.
  EXPECT_EQ(update.version()->latest, 331);
  EXPECT_EQ(update.chan(), AppUpdateChan::beta);
}

TEST_F(AppUpdateTest, DownloadAddressLookupAndPlaceholders) {
  struct Case {
    std::string urls;
    std::optional<std::string> address;
  } cases[] = {
      {R"({"base":{"default":"A/"},"suffix":{"linux":"app-{VERSION}-{ARCH}.tar.gz"}})",
       "A/app-330-amd64.tar.gz"},
      {R"({"base":{"default":"A/","stable":"S/"},"suffix":{"stable-linux-amd64":"{CHAN}"}})",
       "S/stable"},
      {R"({"overrides":{"linux-amd64":"O/{VERSION}"},"base":{"default":"A/"}})", "O/{VERSION}"},
      {R"({"base":{"default":"A/"}})", "A/"},
      {R"({"suffix":{"default":"x"}})", std::nullopt},
  };
  // In order: base plus suffix with {VERSION} and {ARCH} filled as 330 and amd64; a channel base
  // and a suffix keyed by channel and platform, with {CHAN} filled; an override used as given,
  // placeholders untouched; a base alone; no base at all, which gives no address.
  for (const Case& c : cases) {
    AppUpdate update = checker();
    update.load(R"({"build":{"stable":{"linux":{"latest":330}}},"urls":)" + c.urls + "}", "en");
    EXPECT_EQ(update.url(), c.address) << c.urls;
  }
}

TEST_F(AppUpdateTest, ChangelogListsNewerBuildsNewestFirst) {
  AppUpdate update = checker();
  update.load(R"({"changelog":{"default":{"325":"x","327":"y","328":"z"},"de":{"330":"n"}}})",
              "en");
  // Only builds above 326 are listed, numbered and newest first, 328 then 327; the de entries are
  // not used for en.
  EXPECT_EQ(update.changelog(), "1. z\n2. y");
  update.load(R"({"changelog":{"default":{"325":"x"},"de":{"330":"n"}}})", "de");
  // Asked in de, the de entries are used instead of default.
  EXPECT_EQ(update.changelog(), "1. n");
  update.load(R"({"changelog":{"default":{"325":"x"}}})", "en");
  // A changelog with nothing newer gives an empty text; no changelog at all gives nullopt.
  EXPECT_EQ(update.changelog(), "");
  update.load("{}", "en");
  EXPECT_EQ(update.changelog(), std::nullopt);
}

TEST_F(AppUpdateTest, DoUpdateTellsTheUserByLevel) {
  struct Case {
    std::string entry;
    std::vector<std::string> shown;
  } cases[] = {
      {R"({"latest":326})", {}},
      {R"({"latest":330,"min":300})", {"snack v1.0.330 [Update]"}},
      {R"({"latest":330,"min":328})", {"dialog v1.0.330 ~ [Update]"}},
      {R"({"latest":330,"urgent":327})", {"forced v1.0.330 ~ [Update]"}},
  };
  // nil shows nothing, normal a snack bar, recommended a dialog and forced a forced dialog; the
  // newest build is recorded every time, 326 when nothing is newer.
  for (const Case& c : cases) {
    manifest = withBuild(c.entry);
    AppUpdate update = checker();
    RecordingPrompt prompt;
    runUntil(update.doUpdate(prompt, "en"));
    EXPECT_EQ(prompt.shown, c.shown) << c.entry;
    EXPECT_EQ(update.newestBuild().value(),
              std::optional<int64_t>(c.entry == R"({"latest":326})" ? 326 : 330));
  }
}

TEST_F(AppUpdateTest, UpdateActionsOpenTheDownload) {
  manifest = withBuild(R"({"latest":330})");
  AppUpdate update = checker();
  RecordingPrompt prompt;
  runUntil(update.doUpdate(prompt, "en"));
  prompt.action();  // the snack bar's action opens the dialog
  ASSERT_EQ(prompt.shown.back(), "dialog v1.0.330 ~ [Update]");
  prompt.action();
  // The dialog's action opens the download address, here withBuild's base with no suffix.
  EXPECT_EQ(opener->opened, std::vector<std::string>{"https://dl.example/"});
}

TEST_F(AppUpdateTest, DoUpdateLogsWhatItSkips) {
  struct Case {
    std::string manifest;
    std::vector<std::string> messages;
  } cases[] = {
      {withBuild(R"({"latest":326})"), {"Update ignored: 326 >= 326"}},
      {R"({"build":{}})", {"Update not available on Linux"}},
      {R"({"build":{"stable":{"linux":{"latest":330}}}})",
       {"Update available: 330", "Update file not available: null"}},
  };
  // Nothing newer, no linux entry, and a build without any urls each end in log lines and no
  // prompt.
  for (const Case& c : cases) {
    manifest = c.manifest;
    std::vector<std::string> messages;
    const auto subscription = log::Logger::onRecord(
        [&](const log::Record& record) { messages.push_back(record.message); });
    AppUpdate update = checker();
    RecordingPrompt prompt;
    runUntil(update.doUpdate(prompt, "en"));
    EXPECT_EQ(messages, c.messages) << c.manifest;
    EXPECT_TRUE(prompt.shown.empty());
  }
}

// The test builds name an address where nobody answers.
TEST_F(AppUpdateTest, TheAppsCheckAgainstAnUnreachableHostIsOneLineInTheLog) {
  std::vector<log::Record> records;
  const auto subscription =
      log::Logger::onRecord([&](const log::Record& record) { records.push_back(record); });
  RecordingPrompt prompt;
  // The app-wide doUpdate only logs the network failure: one line, no stack trace, nothing shown.
  EXPECT_NO_THROW(runUntil(AppUpdateIface::doUpdate(prompt)));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0].message.starts_with("Update check failed: ")) << records[0].message;
  EXPECT_FALSE(records[0].stackTrace);
  EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(AppUpdateTest, ArchitectureFromUname) {
  EXPECT_EQ(cpu_arch::fromMachineName("aarch64"), CpuArch::arm64);
  EXPECT_EQ(cpu_arch::fromMachineName("armv7l"), CpuArch::arm);
  // probe runs the given command in place of uname -m; printf turns the escaped newline into a
  // real one, which is trimmed before matching.
  EXPECT_EQ(cpu_arch::probe({"printf", "x86_64\\n"}), CpuArch::amd64);
  try {
    cpu_arch::probe({"printf", "riscv64\\n"});
    FAIL();
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "Unsupported CPU architecture: riscv64");
  }
  try {
    // A failing command throws with its standard error text, newline included.
    cpu_arch::probe({"sh", "-c", "echo no machine >&2; exit 1"});
    FAIL();
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "Failed to run uname -m: no machine\n");
  }

  manifest = withBuild(R"({"latest":330})");
  // An architecture callback that throws makes doUpdate throw as well, unlike the network failure
  // above, which is only logged.
  AppUpdate update(
      {.manifestUrl = server.url("/quorix/update2.json"), .currentBuild = 326, .arch = [] {
         return cpu_arch::probe({"printf", "riscv64"});
       }});
  RecordingPrompt prompt;
  EXPECT_THROW(runUntil(update.doUpdate(prompt, "en")), Error);
}

}  // namespace
}  // namespace tessel::update
