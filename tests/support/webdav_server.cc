/*
 * Starts real WebDAV server programs for the sync tests behind one base class. WebdavServer::start
 * picks a subclass. The base constructor takes a free loopback port and a fresh temporary
 * directory before the subclass constructor writes its files and calls run. run spawns the program
 * and polls until it accepts connections on that port. Rclone serves the directory as given;
 * Apache gets a generated configuration and a password file in the matching auth format, and when
 * run as root hands its directories to nobody. putFile writes into the served directory directly,
 * and the destructor terminates the spawned process.
 */
#include "support/webdav_server.h"

#include <arpa/inet.h>
#include <glib.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

// Passed to posix_spawnp so the server inherits the test process's own environment.
extern char** environ;

namespace tessel::testing {
namespace {

namespace fs = std::filesystem;

// Both the digest password line and AuthName use this realm, and the digest hash covers it, so
// they must stay equal.
constexpr const char* realm = "Quorix test";

// With port 0, bind lets the system choose the port.
sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// A port the system just handed out, so no other server is listening on it.
int freePort() {
  // The socket is closed before returning so the server can bind the same port itself.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

bool accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = loopback(port);
  const bool connected =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// Returns lowercase hex when `base64` is false, else the raw digest in base64.
// g_checksum_get_digest sets `length` to the digest's real size (16 bytes for MD5, 20 for SHA-1),
// which fits the 64-byte buffer.
std::string digestOf(GChecksumType type, const std::string& text, bool base64) {
  GChecksum* checksum = g_checksum_new(type);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(text.data()),
                    static_cast<gssize>(text.size()));
  std::string result;
  if (base64) {
    guint8 bytes[64];
    gsize length = sizeof bytes;
    g_checksum_get_digest(checksum, bytes, &length);
    gchar* encoded = g_base64_encode(bytes, length);
    result = encoded;
    g_free(encoded);
  } else {
    result = g_checksum_get_string(checksum);
  }
  g_checksum_free(checksum);
  return result;
}

// Replaces the whole file; binary mode writes the text byte for byte.
void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Has no redirecting or refusing address, so those return empty through the base class.
class Rclone : public WebdavServer {
 public:
  // `--config /dev/null` gives rclone an empty configuration, and `--baseurl /dav` is why url()
  // puts "/dav/" first.
  Rclone() {
    fs::create_directories(davDir());
    run({"rclone", "serve", "webdav", davDir().string(), "--addr",
         "127.0.0.1:" + std::to_string(port()), "--baseurl", "/dav", "--user", user, "--pass",
         password, "--config", "/dev/null", "-q",
         // Tests change the directory behind the server's back.
         "--dir-cache-time", "0s"});
  }
  std::string url(const std::string& path) const override {
    return "http://127.0.0.1:" + std::to_string(port()) + "/dav/" + path;
  }
  fs::path davDir() const override { return dir().path() / "dav"; }
};

// Apache 2 with mod_dav on a configuration of its own, in the foreground. Run as root it
// serves as "nobody", who then owns the served files.
class Apache : public WebdavServer {
 public:
  // With `digest`, the line is user:realm:hex MD5 of "user:realm:password"; otherwise it is
  // user:{SHA} followed by the base64 SHA-1 of the password. Both files are written before Apache
  // starts, since it reads them at start.
  explicit Apache(bool digest) {
    fs::create_directories(davDir() / "refusing");
    fs::create_directories(dir().path() / "run");
    const fs::path users = dir().path() / "users";
    writeText(users, digest
                         ? std::string(user) + ":" + realm + ":" +
                               digestOf(G_CHECKSUM_MD5,
                                        std::string(user) + ":" + realm + ":" + password, false) +
                               "\n"
                         : std::string(user) + ":{SHA}" +
                               digestOf(G_CHECKSUM_SHA1, password, true) + "\n");
    const fs::path config = dir().path() / "httpd.conf";
    writeText(config, configuration(digest, users));
    if (geteuid() == 0) {
      // The served files belong to the server's user, who must reach them.
      fs::permissions(dir().path(),
                      fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
      // Only directories made before the start are handed over here; later files go through
      // putFile.
      handOver(davDir());
      handOver(davDir() / "refusing");
      handOver(dir().path() / "run");
    }
    // -DFOREGROUND keeps Apache in the spawned process, so the SIGTERM to pid_ in the destructor
    // reaches it.
    run({"/usr/sbin/apache2", "-f", config.string(), "-DFOREGROUND"});
  }
  std::string url(const std::string& path) const override { return origin() + "/dav/" + path; }
  fs::path davDir() const override { return dir().path() / "dav"; }
  std::string redirectingUrl() const override { return origin() + "/moved/"; }
  std::string refusingDownloadsUrl() const override { return url("refusing/"); }

 protected:
  // Does nothing unless running as root; a missing nobody or nogroup, or a failing chown, records
  // a test failure but carries on.
  void handOver(const fs::path& path) const override {
    if (geteuid() != 0) return;
    const passwd* nobody = getpwnam("nobody");
    const group* nogroup = getgrnam("nogroup");
    if (!nobody || !nogroup || chown(path.c_str(), nobody->pw_uid, nogroup->gr_gid) != 0) {
      ADD_FAILURE() << "cannot hand " << path << " to nobody";
    }
  }

 private:
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port()); }

  // Each module becomes one line, e.g. "LoadModule dav_module
  // /usr/lib/apache2/modules/mod_dav.so".
  std::string configuration(bool digest, const fs::path& users) const {
    const std::string modules = "/usr/lib/apache2/modules/";
    std::string text;
    for (const char* module : {"mpm_event", "authz_core", "authn_core", "authn_file", "authz_user",
                               "auth_basic", "auth_digest", "dav", "dav_fs", "alias"}) {
      text +=
          std::string("LoadModule ") + module + "_module " + modules + "mod_" + module + ".so\n";
    }
    const std::string run = (dir().path() / "run").string();
    text += "ServerRoot " + dir().path().string() + "\nServerName 127.0.0.1\n";
    text += "Listen 127.0.0.1:" + std::to_string(port()) + "\n";
    text += "User nobody\nGroup nogroup\n";
    text += "PidFile " + run + "/httpd.pid\nDefaultRuntimeDir " + run + "\n";
    text += "ErrorLog " + (dir().path() / "error.log").string() + "\n";
    // mod_dav needs a lock database; LimitRequestBody 0 lifts Apache's body size limit for
    // uploads.
    text += "DavLockDB " + run + "/davlock\nLimitRequestBody 0\n";
    text += "StartServers 1\nMaxRequestWorkers 25\n";
    text += "Alias /dav " + davDir().string() + "\n";
    // A request to /moved/x is answered with a 301 to /dav/x, which is what redirectingUrl offers.
    text += "Redirect 301 /moved " + origin() + "/dav\n";
    text += "<Directory " + davDir().string() + ">\n  Dav On\n";
    text += std::string("  AuthType ") + (digest ? "Digest" : "Basic") + "\n";
    text += std::string("  AuthName \"") + realm + "\"\n";
    text += "  AuthUserFile " + users.string() + "\n  Require valid-user\n</Directory>\n";
    // GET under refusing/quorix/ requires a user the users file lacks, so downloads get 401 while
    // every other method passes with the valid login.
    text += "<Location /dav/refusing/quorix/>\n";
    text += "  <Limit GET>\n    Require user somebody-else\n  </Limit>\n";
    text += "  <LimitExcept GET>\n    Require valid-user\n  </LimitExcept>\n</Location>\n";
    return text;
  }
};

}  // namespace

// A kind outside the switch yields nullptr.
std::unique_ptr<WebdavServer> WebdavServer::start(WebdavServerKind kind) {
  switch (kind) {
    case WebdavServerKind::rclone:
      return std::make_unique<Rclone>();
    case WebdavServerKind::apacheBasic:
      return std::make_unique<Apache>(false);
    case WebdavServerKind::apacheDigest:
      return std::make_unique<Apache>(true);
  }
  return nullptr;
}

// The names gtest shows for each server through PrintTo.
std::string nameOf(WebdavServerKind kind) {
  switch (kind) {
    case WebdavServerKind::rclone:
      return "rclone";
    case WebdavServerKind::apacheBasic:
      return "ApacheBasic";
    case WebdavServerKind::apacheDigest:
      return "ApacheDigest";
  }
  return "unknown";
}

// The port is chosen here, before any subclass constructor writes it into a configuration or
// command line.
WebdavServer::WebdavServer() : port_(freePort()) {}

// `args` is held by value because argv points into its strings' buffers, which must live until
// posix_spawnp returns.
void WebdavServer::run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // On failure pid_ stays -1, so the destructor kills nothing.
  if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    pid_ = -1;
    ADD_FAILURE() << "cannot start " << args[0] << "; scripts/install-deps installs it";
    return;
  }
  // The server takes a moment to listen; nothing else tells when it is ready.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls every 20 ms for up to 10 s; on timeout the process keeps running until the destructor
  // ends it.
  while (!accepts(port_)) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << args[0] << " did not listen on port " << port_;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

WebdavServer::~WebdavServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

// Each missing directory along `path` is created and handed over; e.g. "quorix/a/b.txt" creates
// davDir/quorix and davDir/quorix/a, then writes b.txt. Directories that already exist are left as
// they are.
void WebdavServer::putFile(const std::string& path, const std::string& text) const {
  fs::path target = davDir();
  const fs::path relative(path);
  for (auto part = relative.begin(); part != relative.end(); ++part) {
    target /= *part;
    // The last part is the file name, so the loop stops before creating it as a directory.
    if (std::next(part) == relative.end()) break;
    if (fs::create_directory(target)) handOver(target);
  }
  writeText(target, text);
  handOver(target);
}

}  // namespace tessel::testing
