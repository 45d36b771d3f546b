// The program file behind a protocol table path: the path as it resolves, or the DSZ and PKZIP
// stand-ins beside the door when a DOS program of that name is not there.
#include "door/runtime/program_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace bk {
namespace {

namespace fs = std::filesystem;

class ProgramPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "bk-progpath-XXXXXX").string();
    // mkdtemp writes the generated name over the X characters, so it needs the string's own
    // writable buffer.
    root_ = mkdtemp(pattern.data());
    // The folder must exist, because a path through "bin/.." can only be followed if bin is there.
    fs::create_directories(root_ / "bin");
    setenv("BOARDKEEP_DRIVE_C", (root_ / "c").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("BOARDKEEP_DRIVE_C");
    fs::remove_all(root_);
  }

  // A file below the root, executable unless told otherwise.
  fs::path Make(const fs::path& relative, bool executable = true) {
    fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    // Sets the mode explicitly, since a file created by ofstream is not executable.
    chmod(path.c_str(), executable ? 0755 : 0644);
    return path;
  }
  std::string DoorFolder() const { return (root_ / "bin").string(); }

  fs::path root_;
};

TEST_F(ProgramPathTest, APathThatResolvesIsRunAsItIs) {
  Make("lib/boardkeep/dsz");
  const fs::path dos = Make("c/BBS/Protocol/DSZ.EXE");
  EXPECT_EQ(dos.string(), ProgramFilePath("C:\\bbs\\protocol\\dsz.exe", DoorFolder()));
  const fs::path linux_path = Make("opt/pkzip.exe");
  EXPECT_EQ(linux_path.string(), ProgramFilePath(linux_path.string(), DoorFolder()));
}

TEST_F(ProgramPathTest, AMissingDszOrPkzipRunsTheStandIn) {
  struct Case {
    const char* name;
    const char* table_path;
    std::vector<const char*> stand_ins;  // files made below the root
    const char* expected;                // below the root; nullptr: the resolved path itself
  };
  const Case cases[] = {
      {"installed",
       "C:\\BBS\\PROTOCOL\\DSZ.EXE",
       {"lib/boardkeep/dsz"},
       "bin/../lib/boardkeep/dsz"},
      {"build tree", "c:\\bbs\\utils\\pkzip.exe", {"compat/pkzip"}, "bin/../compat/pkzip"},
      {"installed before built",
       "C:\\BBS\\UTILS\\PKZIP.EXE",
       {"compat/pkzip", "lib/boardkeep/pkzip"},
       "bin/../lib/boardkeep/pkzip"},
      {"any letter case, another drive", "D:\\Tools\\Dsz.Exe", {"compat/dsz"}, "bin/../compat/dsz"},
      {"a Linux path", "/nonexistent/boardkeep/DSZ.EXE", {"compat/dsz"}, "bin/../compat/dsz"},
      {"another program", "C:\\BBS\\PROTOCOL\\HSLINK.EXE", {"compat/dsz"}, nullptr},
      {"not the whole name", "C:\\BBS\\PROTOCOL\\XDSZ.EXE", {"compat/dsz"}, nullptr},
      {"no stand-in", "C:\\BBS\\PROTOCOL\\DSZ.EXE", {}, nullptr},
      {"the other stand-in only", "C:\\BBS\\PROTOCOL\\DSZ.EXE", {"compat/pkzip"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "lib");
    fs::remove_all(root_ / "compat");
    for (const char* stand_in : c.stand_ins) Make(stand_in);
    const std::string got = ProgramFilePath(c.table_path, DoorFolder());
    if (c.expected == nullptr) {
      EXPECT_EQ(std::string::npos, got.find("/bin/..")) << got;
      EXPECT_FALSE(fs::exists(got)) << got;
    } else {
      EXPECT_EQ((root_ / c.expected).string(), got);
    }
  }
}

TEST_F(ProgramPathTest, AStandInThatCannotRunIsPassedOver) {
  // The lib copy comes first in the search but lacks the execute bit, so the search goes on to
  // compat.
  Make("lib/boardkeep/dsz", false);
  const fs::path built = Make("compat/dsz");
  EXPECT_EQ((root_ / "bin/../compat/dsz").string(),
            ProgramFilePath("C:\\BBS\\PROTOCOL\\DSZ.EXE", DoorFolder()));
  fs::remove(built);
  // The lib copy still exists but cannot run, so the drive C path comes back, spelled as in the
  // table.
  EXPECT_EQ((root_ / "c/BBS/PROTOCOL/DSZ.EXE").string(),
            ProgramFilePath("C:\\BBS\\PROTOCOL\\DSZ.EXE", DoorFolder()));
}

}  // namespace
}  // namespace bk
