// A pseudo-terminal for tests: the test holds the master (the caller's modem, or the sysop's
// terminal emulator) and hands the slave's path to the code under test.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace bk {

class PtyPair {
 public:
  // Opens a pty of rows x cols; master() is -1 when that failed.
  explicit PtyPair(int rows = 25, int cols = 80);
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  int master() const { return master_; }
  const std::string& slave_path() const { return slave_path_; }

  // Writes bytes as the far side (keys typed, or the caller's modem sending).
  void Send(const std::string& bytes);
  // Reads what has arrived within `wait` (the far side's view of what was sent to it).
  std::string Receive(std::chrono::milliseconds wait);
  // Reads until `text` has arrived or `wait` has passed; returns all that was read.
  std::string ReceiveUntil(const std::string& text, std::chrono::milliseconds wait);
  // Closes the master: the far side hangs up. Not while collecting.
  void CloseMaster();

  // Starts a thread that keeps the master drained into a buffer (a terminal emulator that
  // never stops reading); Collected returns and clears it.
  void StartCollecting();
  std::string Collected();
  // Waits until the collected bytes contain text, or `wait` has passed.
  bool WaitCollected(const std::string& text, std::chrono::milliseconds wait);
  // Everything written to the slave before this call (and not collected yet), then cleared: a
  // marker written behind it on the slave shows when it has all come through.
  std::string CollectAll();

 private:
  std::string Read(const std::string* until, std::chrono::milliseconds wait);

  int master_ = -1;
  int marker_fd_ = -1;  // the slave, opened once for CollectAll
  std::string slave_path_;
  std::thread collector_;
  bool stop_ = false;
  std::mutex mu_;
  std::string collected_;
};

}  // namespace bk
