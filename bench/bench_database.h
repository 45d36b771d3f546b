// The largest database the door can hold (32767 listings, every one a caller's entry) written
// into a temporary working folder that a benchmark runs in, with the door's fakes installed.
#pragma once

#include <cstdint>
#include <string>

#include "door/data/listing_record.h"
#include "platform/testing/fakes.h"
#include "tests/unit/door_test.h"

namespace bk {

constexpr int16_t kMaxListings = 32767;

// Listing n of the benchmark database: a built-in board renamed and renumbered.
ListingRecord BenchListing(int n);

// The unit-test fixture held for a whole benchmark: fakes, a temporary working folder with the
// full database in it, the door in remote mode on a fake line without ANSI.
class BenchDoor : public DoorTest {
 public:
  void TestBody() override {}
  void Start();
  void Stop() { TearDown(); }
  // A new call: the time allowance starts again and the line forgets what it was sent.
  void FreshCall();
  FakeSerialDevice& Line() { return *line_; }
  std::string Folder() const { return dir_.string(); }
};

}  // namespace bk
