// DOS paths and names on a Linux file system, and the DOS error numbers of failures.
#include "platform/files.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "tests/unit/door_test.h"

namespace bk {
namespace {

namespace fs = std::filesystem;

TEST(FilesTest, ErrnoBecomesTheDosErrorNumber) {
  struct Case {
    int err;
    int reading, writing;
  };
  const Case cases[] = {
      {ENOENT, 2, 2},  {ENOTDIR, 3, 3},    {ENAMETOOLONG, 3, 3}, {EMFILE, 4, 4},
      {ENFILE, 4, 4},  {EACCES, 5, 5},     {EPERM, 5, 5},        {EROFS, 5, 5},
      {EISDIR, 5, 5},  {ETXTBSY, 5, 5},    {EBADF, 6, 6},        {EXDEV, 17, 17},
      {EIO, 100, 101}, {ENOSPC, 101, 101}, {EDQUOT, 101, 101},   {EFBIG, 101, 101},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.reading, DosErrorFromErrno(c.err, false)) << c.err;
    EXPECT_EQ(c.writing, DosErrorFromErrno(c.err, true)) << c.err;
  }
}

class ResolvePathTest : public DoorTest {
 protected:
  void TearDown() override {
    unsetenv("BOARDKEEP_DRIVE_C");
    DoorTest::TearDown();
  }
  static void Touch(const fs::path& p) {
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    WriteFileBytes(p, "x");
  }
};

TEST_F(ResolvePathTest, ComponentsAreFoundWithoutRegardToCase) {
  Touch("Ads/News.zip");
  EXPECT_EQ("Ads/News.zip", ResolvePath("ADS\\NEWS.ZIP"));
  EXPECT_EQ("Ads/News.zip", ResolvePath("ads/news.zip"));
  // What does not exist keeps the spelling it was given, below what does.
  EXPECT_EQ("Ads/NEW.ZIP", ResolvePath("ADS\\NEW.ZIP"));
  EXPECT_EQ("UPLOAD/X.ZIP", ResolvePath("UPLOAD\\X.ZIP"));
}

TEST_F(ResolvePathTest, TheExactSpellingWinsOverAnotherCase) {
  Touch("news.zip");
  Touch("NEWS.ZIP");
  EXPECT_EQ("NEWS.ZIP", ResolvePath("NEWS.ZIP"));
  EXPECT_EQ("news.zip", ResolvePath("news.zip"));
  EXPECT_EQ("NEWS.ZIP", DataFilePath("NEWS.ZIP"));
  EXPECT_EQ("NEWS.ZIP", DataFilePath("News.Zip")) << "the first match in byte order";
}

TEST_F(ResolvePathTest, DriveLettersMapToFolders) {
  Touch("drive_c/BBS/Utils/PKZIP.EXE");
  EXPECT_EQ("drive_c/BBS/Utils/PKZIP.EXE", ResolvePath("c:\\bbs\\utils\\pkzip.exe"));
  Touch("elsewhere/bbs/dsz.exe");
  setenv("BOARDKEEP_DRIVE_C", (dir_ / "elsewhere").c_str(), 1);
  EXPECT_EQ((dir_ / "elsewhere").string() + "/bbs/dsz.exe", ResolvePath("C:\\BBS\\DSZ.EXE"));
}

// The forms a sysop writes a node folder in: absolute or relative, either separator, a trailing
// one or not, blanks in a name, and any letter case below the part that is spelled right.
TEST_F(ResolvePathTest, NodeFolderFormsAllReachTheSameFile) {
  Touch("Sbbs/Node 1/DOOR.SYS");
  const std::string root = dir_.string();
  const std::string want_abs = root + "/Sbbs/Node 1/DOOR.SYS";
  const struct {
    std::string path, want;
  } cases[] = {
      {root + "/Sbbs/Node 1/DOOR.SYS", want_abs},
      {root + "/sbbs/node 1/door.sys", want_abs},
      {root + "/SBBS/NODE 1\\DOOR.SYS", want_abs},
      {root + "\\sbbs\\NODE 1\\door.sys", want_abs},
      {root + "//sbbs/node 1//door.sys", want_abs},
      {"sbbs/node 1/door.sys", "Sbbs/Node 1/DOOR.SYS"},
      {"SBBS\\NODE 1\\DOOR.SYS", "Sbbs/Node 1/DOOR.SYS"},
      {"./SBBS/node 1/", "./Sbbs/Node 1"},
      {root + "/SBBS/NODE 1/", root + "/Sbbs/Node 1"},
      {root + "/SBBS/NODE 1\\", root + "/Sbbs/Node 1"},
      // Below a component found nowhere the spelling stays as given.
      {root + "/Sbbs/NODE 2/DOOR.SYS", root + "/Sbbs/NODE 2/DOOR.SYS"},
      {"/", "/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.want, ResolvePath(c.path)) << c.path;
  }
  EXPECT_TRUE(FileExists(ResolvePath(root + "/SBBS/NODE 1/door.sys")));
}

TEST_F(ResolvePathTest, DataFilesKeepTheProgramsSpellingUntilAnotherCaseExists) {
  EXPECT_EQ("BrdKeep.Dat", DataFilePath("BrdKeep.Dat"));
  Touch("BRDKEEP.DAT");
  EXPECT_EQ("BRDKEEP.DAT", DataFilePath("BrdKeep.Dat"));
  EXPECT_TRUE(FileExists(DataFilePath("BrdKeep.Dat")));
  EXPECT_FALSE(FileExists("Protos.Dat"));
}

TEST_F(ResolvePathTest, CreateNewNeverTruncatesAFileThatAppeared) {
  bool created = false;
  EXPECT_TRUE(CreateNew("BrdKeep.Dat", &created).ok());
  EXPECT_TRUE(created);
  EXPECT_EQ("", ReadFileBytes(dir_ / "BrdKeep.Dat"));
  // Another node's records arrived meanwhile: a second creation leaves them be.
  WriteFileBytes(dir_ / "BrdKeep.Dat", "records of another node");
  EXPECT_TRUE(CreateNew("BrdKeep.Dat", &created).ok());
  EXPECT_FALSE(created);
  EXPECT_EQ("records of another node", ReadFileBytes(dir_ / "BrdKeep.Dat"));
}

}  // namespace
}  // namespace bk
