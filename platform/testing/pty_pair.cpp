/*
 * Opens a pseudo-terminal and plays its far side through the master. A test either reads the
 * master directly, with a deadline, or starts a collector thread that drains it into a buffer
 * guarded by the mutex. The two ways compete for the same bytes, so a test uses one at a time. The
 * collector has to end before the master is closed.
 */
#include "platform/testing/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace bk {

PtyPair::PtyPair(int rows, int cols) {
  int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  char name[128];
  if (grantpt(fd) != 0 || unlockpt(fd) != 0 || ptsname_r(fd, name, sizeof name) != 0) {
    close(fd);
    return;
  }
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ioctl(fd, TIOCSWINSZ, &ws);
  // Set only once every step has succeeded, so a failed open leaves -1 and an empty path.
  master_ = fd;
  slave_path_ = name;
}

PtyPair::~PtyPair() {
  // The thread polls the master, so it is joined before the descriptor is closed and its number
  // can be reused.
  if (collector_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    collector_.join();
  }
  CloseMaster();
  if (marker_fd_ >= 0) close(marker_fd_);
}

void PtyPair::Send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string PtyPair::Receive(std::chrono::milliseconds wait) { return Read(nullptr, wait); }

std::string PtyPair::ReceiveUntil(const std::string& text, std::chrono::milliseconds wait) {
  return Read(&text, wait);
}

std::string PtyPair::Read(const std::string* until, std::chrono::milliseconds wait) {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + wait;
  // Without a text to look for, this reads on until the deadline or a hang-up, not just until the
  // first bytes.
  while (until == nullptr || got.find(*until) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{master_, POLLIN, 0};
    // Input is checked before the hang-up, so bytes still queued when the slave closes are read
    // first.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0 || !(p.revents & POLLIN)) {
      if (p.revents & (POLLHUP | POLLERR)) break;
      continue;
    }
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

void PtyPair::CloseMaster() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

void PtyPair::StartCollecting() {
  collector_ = std::thread([this] {
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        if (stop_) return;
      }
      pollfd p{master_, POLLIN, 0};
      // The 20 ms limit lets the thread notice the stop flag on a silent line.
      if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
      char buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) continue;
      std::lock_guard<std::mutex> lock(mu_);
      collected_.append(buf, static_cast<size_t>(n));
    }
  });
}

std::string PtyPair::Collected() {
  std::lock_guard<std::mutex> lock(mu_);
  std::string out;
  out.swap(collected_);
  return out;
}

bool PtyPair::WaitCollected(const std::string& text, std::chrono::milliseconds wait) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (collected_.find(text) != std::string::npos) return true;
    }
    // Checked after the search, so even a zero wait looks at the buffer once.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Relies on the pty keeping the order of writes: once the marker has come through, so has
// everything written before it. Without a running collector the wait lasts its full ten seconds.
std::string PtyPair::CollectAll() {
  static const std::string kMarker = "\x01\x02pty-marker\x03";
  if (marker_fd_ < 0) marker_fd_ = open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (marker_fd_ < 0 || write(marker_fd_, kMarker.data(), kMarker.size()) < 0) return Collected();
  WaitCollected(kMarker, std::chrono::seconds(10));
  std::string all = Collected();
  size_t at = all.find(kMarker);
  if (at != std::string::npos) all.erase(at, kMarker.size());
  return all;
}

}  // namespace bk
