// Upload speed of the WebDAV client beside curl, on the same real server in the same run, and
// the memory the upload holds.
//
//   quorix_webdav_upload_driver [MiB...]   (default: 32 256)
//
// For each server (rclone; Apache's mod_dav with Basic and with Digest logins) and each file
// size: one warm-up of each, then 5 uploads each, alternating; medians. The peak resident
// memory is read after each size, smallest first.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/webdav_server.h"
#include "tessel/async/run_until.h"
#include "tessel/sync/webdav_client.h"

namespace {

using Clock = std::chrono::steady_clock;
using tessel::testing::WebdavServer;
using tessel::testing::WebdavServerKind;

constexpr int rounds = 5;

double millisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

// The peak resident memory of this process so far, in MiB.
double peakResidentMib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

void writeRandomFile(const std::string& path, size_t mib) {
  std::mt19937_64 random(42);
  std::vector<uint64_t> block(1024 * 1024 / sizeof(uint64_t));
  std::ofstream file(path, std::ios::binary);
  for (size_t i = 0; i < mib; ++i) {
    for (auto& word : block) word = random();
    file.write(reinterpret_cast<const char*>(block.data()), 1024 * 1024);
  }
}

double curlUpload(const std::string& path, const std::string& url, bool digest) {
  const std::string command = std::string("curl -sf -o /dev/null ") + (digest ? "--digest " : "") +
                              "-u '" + WebdavServer::user + ":" + WebdavServer::password +
                              "' -T '" + path + "' '" + url + "'";
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "curl failed: %s\n", url.c_str());
  return millisSince(start);
}

double clientUpload(tessel::sync::WebdavClient& client, const std::string& path) {
  const auto start = Clock::now();
  tessel::runUntil(client.upload(path, "quorix/upload.bin"), std::chrono::minutes(5));
  return millisSince(start);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {32, 256};
  std::ranges::sort(sizes);
  tessel::testing::TempDir local;
  std::printf(
      "| Server | File | Client (median of %d) | curl (median of %d) | Client / curl | Peak RSS "
      "after |\n",
      rounds, rounds);
  std::printf("|---|---|---|---|---|---|\n");
  for (const auto kind :
       {WebdavServerKind::rclone, WebdavServerKind::apacheBasic, WebdavServerKind::apacheDigest}) {
    const auto server = WebdavServer::start(kind);
    tessel::sync::WebdavClient client(server->url(), WebdavServer::user, WebdavServer::password);
    tessel::runUntil(client.ping());
    const bool digest = kind == WebdavServerKind::apacheDigest;
    for (const size_t mib : sizes) {
      const std::string path = local / ("upload-" + std::to_string(mib) + ".bin");
      writeRandomFile(path, mib);
      clientUpload(client, path);
      curlUpload(path, server->url("quorix/upload.bin"), digest);
      std::vector<double> ours, curls;
      for (int round = 0; round < rounds; ++round) {
        ours.push_back(clientUpload(client, path));
        curls.push_back(curlUpload(path, server->url("quorix/upload.bin"), digest));
      }
      std::printf("| %s | %zu MiB | %.0f ms | %.0f ms | %.2f x | %.0f MiB |\n",
                  tessel::testing::nameOf(kind).c_str(), mib, median(ours), median(curls),
                  median(ours) / median(curls), peakResidentMib());
      std::fflush(stdout);
      std::remove(path.c_str());
    }
  }
  return 0;
}
