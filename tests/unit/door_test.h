// The fixture every in-process door test uses: fakes for the platform, fresh door state, and a
// temporary folder, the door's working folder, that the test's files live in. The process's own
// directory is never changed, so a test names its files dir_ / name.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/fakes.h"

namespace bk {

class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // BoardKeep.ini's [internet] rows for this test, no file written. The fixtures of the listing
  // screens start with it off, the screens exactly as the door had them before the Internet
  // rows; a test of those rows turns it on.
  static void SetInternetRows(bool on);

  // Puts the door in remote mode on the fake line at `speed`.
  void GoRemote(int32_t speed = 2400);
  // Runs body; returns the exit code it ended with (-1 when it returned normally).
  int RunUntilEnd(const std::function<void()>& body);
  // What the caller was sent since the last call (and forgets it); output still buffered is
  // flushed first.
  std::string TakeSent();
  // A row of the local screen without trailing blanks.
  std::string Row(int row) const;

  std::filesystem::path dir_;  // the door's working folder during the test
  FakeClock clock_;
  FakeConsole console_;
  FakePrograms programs_;
  FakeSerialDevice* line_ = nullptr;  // owned by the driver once GoRemote attached it
};

// Reads a whole file as bytes ("" when missing).
std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

// The lines of the door's log text (or file) with their time stamp and process id checked and
// taken off: "node 3 START ...". A line of another form fails the test.
std::vector<std::string> LogBodiesOf(const std::string& text);
std::vector<std::string> LogBodies(const std::filesystem::path& path);

}  // namespace bk
