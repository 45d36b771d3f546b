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

TEST(FilesTest, PathsAreTakenFromTheGivenFolder) {
  const struct {
    const char* folder;
    const char* path;
    const char* want;
  } cases[] = {
      {"", "BrdKeep.Dat", "BrdKeep.Dat"},  // the process's own directory: stays relative
      {"", "/abs/x", "/abs/x"},
      {"/door", "BrdKeep.Dat", "/door/BrdKeep.Dat"},
      {"/door/", "ADS/X.ZIP", "/door/ADS/X.ZIP"},
      {"/door", "/abs/x", "/abs/x"},
      {"/door", "", "/door"},
      {"node", "x", "node/x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.want, PathInFolder(c.folder, c.path)) << c.folder << " " << c.path;
  }
}

class ResolvePathTest : public DoorTest {
 protected:
  void TearDown() override {
    unsetenv("BOARDKEEP_DRIVE_C");
    DoorTest::TearDown();
  }
  // A file (and its folders) below the working folder.
  void Touch(const fs::path& name) const {
    const fs::path p = dir_ / name;
    fs::create_directories(p.parent_path());
    WriteFileBytes(p, "x");
  }
  // The working folder and the path below it that a resolution should give.
  std::string Folder() const { return dir_.string(); }
  std::string In(const std::string& below) const { return Folder() + "/" + below; }
};

TEST_F(ResolvePathTest, ComponentsAreFoundWithoutRegardToCase) {
  Touch("Ads/News.zip");
  EXPECT_EQ(In("Ads/News.zip"), ResolvePath(Folder(), "ADS\\NEWS.ZIP"));
  EXPECT_EQ(In("Ads/News.zip"), ResolvePath(Folder(), "ads/news.zip"));
  // What does not exist keeps the spelling it was given, below what does.
  EXPECT_EQ(In("Ads/NEW.ZIP"), ResolvePath(Folder(), "ADS\\NEW.ZIP"));
  EXPECT_EQ(In("UPLOAD/X.ZIP"), ResolvePath(Folder(), "UPLOAD\\X.ZIP"));
}

TEST_F(ResolvePathTest, TheExactSpellingWinsOverAnotherCase) {
  Touch("news.zip");
  Touch("NEWS.ZIP");
  EXPECT_EQ(In("NEWS.ZIP"), ResolvePath(Folder(), "NEWS.ZIP"));
  EXPECT_EQ(In("news.zip"), ResolvePath(Folder(), "news.zip"));
  EXPECT_EQ(In("NEWS.ZIP"), DataFilePath(Folder(), "NEWS.ZIP"));
  EXPECT_EQ(In("NEWS.ZIP"), DataFilePath(Folder(), "News.Zip")) << "the first match in byte order";
  EXPECT_EQ(In("NEWS.ZIP"), FindFileInFolder(Folder(), "News.Zip"));
  EXPECT_EQ(In("news.zip"), FindFileInFolder(Folder(), "news.zip"));
}

TEST_F(ResolvePathTest, DriveLettersMapToFolders) {
  Touch("drive_c/BBS/Utils/PKZIP.EXE");
  EXPECT_EQ(In("drive_c/BBS/Utils/PKZIP.EXE"), ResolvePath(Folder(), "c:\\bbs\\utils\\pkzip.exe"));
  Touch("elsewhere/bbs/dsz.exe");
  setenv("BOARDKEEP_DRIVE_C", (dir_ / "elsewhere").c_str(), 1);
  EXPECT_EQ((dir_ / "elsewhere").string() + "/bbs/dsz.exe",
            ResolvePath(Folder(), "C:\\BBS\\DSZ.EXE"));
  // A mapping to a relative folder is taken from the working folder as well.
  setenv("BOARDKEEP_DRIVE_C", "elsewhere", 1);
  EXPECT_EQ(In("elsewhere/bbs/dsz.exe"), ResolvePath(Folder(), "C:\\BBS\\DSZ.EXE"));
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
      {"sbbs/node 1/door.sys", In("Sbbs/Node 1/DOOR.SYS")},
      {"SBBS\\NODE 1\\DOOR.SYS", In("Sbbs/Node 1/DOOR.SYS")},
      {"./SBBS/node 1/", In("./Sbbs/Node 1")},
      {root + "/SBBS/NODE 1/", root + "/Sbbs/Node 1"},
      {root + "/SBBS/NODE 1\\", root + "/Sbbs/Node 1"},
      // Below a component found nowhere the spelling stays as given.
      {root + "/Sbbs/NODE 2/DOOR.SYS", root + "/Sbbs/NODE 2/DOOR.SYS"},
      {"/", "/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.want, ResolvePath(Folder(), c.path)) << c.path;
  }
  EXPECT_TRUE(FileExists(ResolvePath(Folder(), root + "/SBBS/NODE 1/door.sys")));
}

TEST_F(ResolvePathTest, DataFilesKeepTheProgramsSpellingUntilAnotherCaseExists) {
  EXPECT_EQ(In("BrdKeep.Dat"), DataFilePath(Folder(), "BrdKeep.Dat"));
  Touch("BRDKEEP.DAT");
  EXPECT_EQ(In("BRDKEEP.DAT"), DataFilePath(Folder(), "BrdKeep.Dat"));
  EXPECT_TRUE(FileExists(DataFilePath(Folder(), "BrdKeep.Dat")));
  EXPECT_FALSE(FileExists(In("Protos.Dat")));
}

// Whether a program could start in a folder, with the number the failed change into it gives.
TEST_F(ResolvePathTest, FoldersAreProbedAsAChangeIntoThemWouldFail) {
  Touch("plain");
  fs::create_directory(dir_ / "sub");
  const struct {
    std::string folder;
    int dos_error;
  } cases[] = {
      {"", 0},          {Folder(), 0},          {In("sub"), 0}, {In("missing"), 2},
      {In("plain"), 3}, {In("plain/below"), 3},
  };
  for (const auto& c : cases) {
    const FileStatus status = ProbeFolder(c.folder);
    EXPECT_EQ(c.dos_error, status.dos_error) << c.folder;
    if (!status.ok()) {
      EXPECT_STREQ("chdir", status.operation);
    }
  }
}

TEST_F(ResolvePathTest, CreateNewNeverTruncatesAFileThatAppeared) {
  bool created = false;
  EXPECT_TRUE(CreateNew(In("BrdKeep.Dat"), &created).ok());
  EXPECT_TRUE(created);
  EXPECT_EQ("", ReadFileBytes(dir_ / "BrdKeep.Dat"));
  // Another node's records arrived meanwhile: a second creation leaves them be.
  WriteFileBytes(dir_ / "BrdKeep.Dat", "records of another node");
  EXPECT_TRUE(CreateNew(In("BrdKeep.Dat"), &created).ok());
  EXPECT_FALSE(created);
  EXPECT_EQ("records of another node", ReadFileBytes(dir_ / "BrdKeep.Dat"));
}

}  // namespace
}  // namespace bk
