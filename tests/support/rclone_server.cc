/*
 * Starts `rclone serve webdav` as a child process on a loopback port and waits until the port
 * accepts TCP connections; the destructor stops and reaps the child. The port comes from binding
 * port 0 and closing the socket at once.
 */
#include "support/rclone_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

extern char** environ;

namespace tessel::testing {
namespace {

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// A port the system just handed out, so no other server is listening on it.
int freePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  // Binding to port 0 makes the system assign a port, which getsockname then reads back.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

bool accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = loopback(port);
  // A successful connect means the server is listening; a refused one means it is not listening
  // yet.
  const bool connected =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

}  // namespace

RcloneServer::RcloneServer() : port_(freePort()) {
  const std::string addr = "127.0.0.1:" + std::to_string(port_);
  // --config /dev/null keeps the user's own rclone configuration out of the test.
  std::vector<std::string> args = {"rclone", "serve", "webdav", root_.path().string(), "--addr",
                                   addr, "--user", user, "--pass", password, "--config",
                                   "/dev/null", "-q",
                                   // Tests change the directory behind the server's back.
                                   "--dir-cache-time", "0s"};
  std::vector<char*> argv;
  // args outlives the spawn call, so the raw pointers stay valid for it.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // posix_spawnp looks rclone up on PATH, and the child gets this process's environment.
  if (posix_spawnp(&pid_, "rclone", nullptr, nullptr, argv.data(), environ) != 0) {
    // Setting pid_ to -1 makes the destructor skip killing.
    pid_ = -1;
    ADD_FAILURE() << "cannot start rclone; scripts/install-deps installs it";
    return;
  }
  // The server takes a moment to listen; nothing else tells when it is ready.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Tries every 20 ms for at most 10 seconds.
  while (!accepts(port_)) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "rclone did not listen on " << addr;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

RcloneServer::~RcloneServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // Reaping the child leaves no zombie process and makes sure the port is released before the next
  // test.
  waitpid(pid_, nullptr, 0);
}

std::string RcloneServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace tessel::testing
