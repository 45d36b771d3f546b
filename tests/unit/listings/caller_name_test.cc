// A caller's name from the drop file, from start-up to the listings: stored as code page 437
// without control bytes, and still the owner of its listings when it is longer than InfoBy holds.
#include <filesystem>
#include <string>

#include "door/base/ending.h"
#include "door/data/listing_record.h"
#include "door/listings/edit_delete.h"
#include "door/runtime/call_state.h"
#include "door/runtime/door_startup.h"
#include "door/runtime/environment.h"
#include "door/runtime/local_screen.h"
#include "tests/unit/door_test.h"

namespace bk {
namespace {

class CallerNameTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    std::filesystem::create_directory(dir_ / "node1");
    Env.open_line = [this](int) {
      auto device = std::make_unique<FakeSerialDevice>();
      line_ = device.get();
      return std::unique_ptr<SerialDevice>(std::move(device));
    };
    WriteFileBytes(dir_ / "bk.cfg", "GAP\r\nnode1\r\nThe Board\r\nThe Sysop\r\n0\r\n");
  }
  void TearDown() override {
    SetCommandLine({});
    DoorTest::TearDown();
  }

  // Starts the door with a DOOR.SYS whose line 10 (the caller's name) is `name`.
  void StartWithName(const std::string& name) {
    std::string text = "COM1:\r\n2400\r\n";
    for (int line = 3; line <= 38; ++line) {
      std::string item = std::to_string(line);
      if (line == 10) item = name;
      if (line == 19) item = "50";
      if (line == 20) item = "GR";
      text += item + "\r\n";
    }
    WriteFileBytes(dir_ / "node1" / "DOOR.SYS", text);
    SetCommandLine({"bk.cfg"});
    ASSERT_EQ(-1, RunUntilEnd(DoorStartup));
  }
};

TEST_F(CallerNameTest, DropFileNameIsConvertedAndLosesItsControls) {
  StartWithName("Jos\xc3\xa9 M\xc3\xbcller\x1b[2J\x07\x1b[5m");
  EXPECT_EQ("Jos\x82 M\x81ller[2J[5m", Call.UserName);
  // The status bar shows the name as it is kept.
  EXPECT_EQ(0u, Row(24).find(" Jos\x82 M\x81ller[2J[5m "));
}

TEST_F(CallerNameTest, AnOverlongNameStillOwnsItsListing) {
  const std::string name = std::string(50, 'A') + " Very-Long-Surname";  // 68 characters
  StartWithName(name);
  ListingRecord entered;
  entered.InfoBy = Call.UserName;
  entered.Status = kStatusEntered;
  // InfoBy keeps 60 characters in the file.
  const ListingBytes bytes = EncodeListing(entered);
  const ListingRecord stored = DecodeListing(bytes);
  ASSERT_EQ(60u, stored.InfoBy.size());
  EXPECT_TRUE(OwnsListing(stored));
  Call.UserName = std::string(50, 'A') + " Another";
  EXPECT_FALSE(OwnsListing(stored));
  Call.UserName = std::string(49, 'A');
  EXPECT_FALSE(OwnsListing(stored)) << "a shorter name is no prefix owner";
}

}  // namespace
}  // namespace bk
