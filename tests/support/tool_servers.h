#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "quorix_app/core/mcp/mcp_client.h"

namespace quorix::testing {

// The tool servers from npm that scripts/install-deps puts in tests/mcp_servers.
inline std::string toolServerScript(const std::string& package) {
  return std::string(MCP_SERVERS_DIR) + "/node_modules/@modelcontextprotocol/" + package +
         "/dist/index.js";
}

inline mcp::StdioEndpoint everythingOverStdio() {
  return {"node", {toolServerScript("server-everything"), "stdio"}, {}, {}};
}

// A tool server on a loopback port of its own, ended with its process group.
class HttpToolServer {
 public:
  // `mode`: the server's transport argument ("streamableHttp", "sse").
  explicit HttpToolServer(const std::string& mode) : port_(freePort()) {
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      // Its request log would bury the test's own output.
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
      setenv("PORT", std::to_string(port_).c_str(), 1);
      const std::string script = toolServerScript("server-everything");
      execlp("node", "node", script.c_str(), mode.c_str(), nullptr);
      _exit(127);
    }
    waitForPort();
  }
  HttpToolServer(const HttpToolServer&) = delete;
  HttpToolServer& operator=(const HttpToolServer&) = delete;
  ~HttpToolServer() {
    kill(-pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  static int freePort() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
  }

  bool accepts() const {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return connected;
  }

  // Node takes a moment to start; nothing of the test's loop runs meanwhile.
  void waitForPort() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!accepts() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  int port_;
  pid_t pid_;
};

}  // namespace quorix::testing
