// Shared by the setup tests: a remote caller with ANSI whose keys are queued on the fake line,
// the data files created in the test's folder, and readers of their bytes at the record offsets.
#pragma once

#include <cstdint>
#include <string>

#include "door/data/color_scheme.h"
#include "door/data/protocol_table.h"
#include "door/runtime/environment.h"
#include "door/runtime/local_screen.h"
#include "tests/unit/door_test.h"

namespace bk {

class SetupTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    LoadColorScheme(Env.working_folder);
    UseArtLook(false);  // the plain look unless a test picks the art one
    LoadProtocolTable(Env.working_folder);
    GoRemote();
  }

  // Runs body with the caller's keys; the body must return by itself before the keys run out.
  std::string Run(void (*body)(), const std::string& keys) {
    line_->Feed(keys);
    EXPECT_EQ(-1, RunUntilEnd(body)) << "ended instead of returning";
    EXPECT_TRUE(line_->incoming.empty()) << "keys left over";
    return TakeSent();
  }

  // The look the door would pick after start-up, here without a start-up.
  void UseArtLook(bool art) { Colors.ExtendedAnsi = art ? 1 : 0; }

  int ColorFileField(size_t offset) const {
    std::string bytes = ReadFileBytes(dir_ / kColorFileName);
    EXPECT_EQ(color_layout::kRecordSize, bytes.size());
    if (offset + 1 >= bytes.size()) return -1;
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[offset]) |
                                static_cast<uint8_t>(bytes[offset + 1]) << 8);
  }

  // A string[255] of Protos.Dat at offset: its length byte and the significant bytes.
  std::string ProtocolFileText(size_t offset) const {
    std::string bytes = ReadFileBytes(dir_ / kProtocolFileName);
    EXPECT_EQ(protocol_layout::kRecordSize, bytes.size());
    if (offset >= bytes.size()) return "?";
    size_t length = static_cast<uint8_t>(bytes[offset]);
    return bytes.substr(offset + 1, length);
  }

  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  // A row of the local screen from col on, n characters.
  static std::string RowPart(int row, int col, size_t n) {
    return LocalScreen.RowText(row).substr(col - 1, n);
  }
};

}  // namespace bk
