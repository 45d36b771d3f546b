// A whole door in-process for the key-input fuzz targets: a fresh working folder with the data
// files, the fakes, and the fuzz bytes as keys. The caller types at a steady pace and hangs up
// after the last key; the sysop at the console presses F9 after the last key. So every run ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/testing/fakes.h"

namespace bk::fuzz {

class DoorWorld {
 public:
  // Local mode: the keys are the sysop's (a 0 byte and the next one are an extended key).
  // Remote mode: the caller's, on COM1 at 2400 bps.
  DoorWorld(std::string_view keys, bool local);
  ~DoorWorld();

  // The folder the door runs in, with BrdKeep.Dat holding the four built-in listings and two of
  // the caller's ("Fuzz Caller"), record 5 with an ad; Color.Dat with the sysop level and look.
  void WriteDataFiles(int16_t sysop_level, bool extended_ansi);
  // DOOR.SYS for a caller at the security level, with or without ANSI.
  void WriteDoorSys(int16_t security_level, bool ansi);

  // Runs body to its end: the exit code (0 when it returned).
  int Run(const std::function<void()>& body);

  // Every file the door left is whole: BrdKeep.Dat of whole records, each record the bytes its
  // own decoding encodes to and numbered by its place; Color.Dat and Protos.Dat of their sizes.
  void CheckDataFiles() const;
  // Records in BrdKeep.Dat.
  size_t ListingRecords() const;

  FakeSerialDevice* line() { return line_; }
  // With BK_FUZZ_SHOW set in the environment: what the caller was sent (or the local screen's
  // rows in local mode) and the records left, on stderr, for writing seeds that reach far.
  void ShowWhenAsked() const;

 private:
  void FeedMore();

  std::string keys_;
  size_t fed_ = 0;
  bool local_;
  FakeConsole console_;
  FakeClock clock_;
  FakePrograms programs_;
  FakeSerialDevice* line_ = nullptr;
  std::filesystem::path folder_;  // the door's working folder, with its data files
};

}  // namespace bk::fuzz
