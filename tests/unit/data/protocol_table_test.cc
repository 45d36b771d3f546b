// Protos.Dat on real files: the defaults of a fresh start, reading back, and short files.
#include "door/data/protocol_table.h"

#include <filesystem>

#include "door/runtime/environment.h"
#include "tests/unit/data/data_test_support.h"
#include "tests/unit/door_test.h"

namespace bk {
namespace {

using ProtocolTableTest = DoorTest;

// Loads and saves the table of external programs through the global Protocols and a file of 4868
// bytes in the working folder. A load with no file there writes the defaults; otherwise the file
// fills the global. A file that is too short ends the program, while extra bytes at its end do no
// harm.
TEST_F(ProtocolTableTest, FreshStartWritesTheDefaults) {
  LoadProtocolTable(Env.working_folder);
  const std::string bytes = ReadFileBytes(dir_ / "Protos.Dat");
  ASSERT_EQ(4868u, bytes.size());
  EXPECT_EQ('\x01', bytes[0]);
  EXPECT_EQ('\x00', bytes[1]);
  // A text is stored behind its length: byte 2 holds 22, and the 22 characters of the path start
  // at byte 3.
  EXPECT_EQ(22, bytes[2]);
  EXPECT_EQ("c:\\bbs\\utils\\pkzip.exe", bytes.substr(3, 22));
  EXPECT_EQ('\x00', bytes[4867]);

  const ProtocolTable& t = Protocols;
  EXPECT_EQ("-ex", t.ArchiverCommand);
  EXPECT_EQ("c:\\bbs\\utils\\scan.exe", t.ScannerPath);
  EXPECT_EQ("/nomem /bell ads\\scan\\*.*", t.ScannerCommand);
  const ProtocolEntry entries[] = {
      {"c:\\bbs\\protocol\\dsz.exe", "port 1 sx", "port 1 rx"},
      {"c:\\bbs\\protocol\\dsz.exe", "port 1 sb -y", "port 1 rb -y"},
      {"c:\\bbs\\protocol\\dsz.exe", "port 1 sb -g", "port 1 rb -g"},
      {"c:\\bbs\\protocol\\dsz.exe", "port 1 sz -r", "port 1 rz"},
  };
  for (int i = 0; i < 4; ++i) EXPECT_EQ(entries[i], t.Protocol[i]) << i;
  EXPECT_EQ("c:\\bbs\\protocol\\hslink.exe", t.HsLinkPath);
  EXPECT_EQ("", t.HsLinkCommandA);
  EXPECT_EQ("-u", t.HsLinkCommandB);
  EXPECT_EQ(0, t.ScannerFlag);
  EXPECT_EQ(0, t.HsLinkFlag);
}

TEST_F(ProtocolTableTest, ChangesAreReadBackAtTheNextStart) {
  LoadProtocolTable(Env.working_folder);
  Protocols.Protocol[3].SendCommand = "port 1 sz -r -w";
  Protocols.ArchiverPath = "/usr/bin/zip";
  SaveProtocolTable(Env.working_folder);
  const ProtocolTable saved = Protocols;
  // Cleared so that the equality below proves a read from disk, not values left in memory.
  Protocols = ProtocolTable{};
  LoadProtocolTable(Env.working_folder);
  EXPECT_EQ(saved, Protocols);
  // Longer texts leave the size alone, since the record has a fixed length.
  EXPECT_EQ(4868u, std::filesystem::file_size(dir_ / "Protos.Dat"));
}

TEST_F(ProtocolTableTest, BytesAfterTheRecordAreIgnored) {
  LoadProtocolTable(Env.working_folder);
  WriteFileBytes(dir_ / "Protos.Dat",
                 ReadFileBytes(dir_ / "Protos.Dat") + std::string(300, '\x7f'));
  Protocols = ProtocolTable{};
  LoadProtocolTable(Env.working_folder);
  EXPECT_EQ(DefaultProtocolTable(), Protocols);
}

TEST_F(ProtocolTableTest, AShortFileStopsWithReadErrorAndStaysAsItWas) {
  const std::string short_table(1000, 'p');
  WriteFileBytes(dir_ / "Protos.Dat", short_table);
  // 1000 bytes are fewer than the 4868 of a record, so the load must end with code 100 and not
  // fall back to the defaults.
  Ending ending = EndingOf([] { LoadProtocolTable(Env.working_folder); });
  EXPECT_EQ(100, ending.code);
  EXPECT_EQ("Protos.Dat: read error (100)\n", ending.report);
  EXPECT_EQ(short_table, ReadFileBytes(dir_ / "Protos.Dat"));
}

}  // namespace
}  // namespace bk
