// A TCP server on a loopback address for the checker's tests: it accepts in a thread of its
// own and runs the test's handler for each connection in a thread of the connection's own,
// counting connections. Handlers that never end by themselves watch Stopping().
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bk {

class LoopbackServer {
 public:
  using Handler = std::function<void(LoopbackServer& server, int fd)>;

  explicit LoopbackServer(Handler handler, const char* address = "127.0.0.1")
      : handler_(std::move(handler)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    inet_pton(AF_INET, address, &at.sin_addr);
    const int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    EXPECT_EQ(0, bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at));
    EXPECT_EQ(0, listen(listener_, 64));
    socklen_t size = sizeof at;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size);
    port_ = ntohs(at.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~LoopbackServer() {
    stopping_ = true;
    acceptor_.join();
    close(listener_);
    for (std::thread& t : handlers_) t.join();
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int Port() const { return port_; }
  int Connections() const { return connections_; }
  bool Stopping() const { return stopping_; }

  // Waits up to `ms` for bytes from fd; false when none came or the server is stopping.
  bool WaitForInput(int fd, int ms) {
    for (int waited = 0; waited < ms && !stopping_; waited += 20) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }
  // Reads what the client sends until it closes (or the server stops); returns all of it.
  std::string ReadUntilClosed(int fd) {
    std::string got;
    char buffer[4096];
    while (WaitForInput(fd, 60000)) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }
  // Sends all of `bytes`; false once the client has gone.
  static bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

 private:
  void Accept() {
    while (!stopping_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++connections_;
      handlers_.emplace_back([this, fd] {
        handler_(*this, fd);
        close(fd);
      });
    }
  }

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread acceptor_;
  std::vector<std::thread> handlers_;  // touched by the acceptor only, until it has ended
};

}  // namespace bk
