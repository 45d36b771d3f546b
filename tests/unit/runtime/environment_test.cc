// The door's working folder is a value its file calls take, not the process's directory: two
// folders, each with data files of its own, are used in turn while the process stays put.
#include "door/runtime/environment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "door/data/listing_record.h"
#include "door/listings/ads.h"
#include "door/listings/list_download.h"
#include "door/runtime/drop_files.h"
#include "tests/unit/door_test.h"
#include "tests/unit/listings/sample_listing.h"

namespace bk {
namespace {

namespace fs = std::filesystem;

class WorkingFolderTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    first_ = dir_ / "first";
    second_ = dir_ / "second";
    fs::create_directory(first_);
    fs::create_directory(second_);
    door_dir_ = fs::current_path();
  }

  void Use(const fs::path& folder) { Env.working_folder = folder.string(); }

  static std::string Database(const std::vector<std::string>& names) {
    std::string bytes;
    int16_t n = 0;
    for (const std::string& name : names) {
      ListingRecord l = SampleListing();
      l.BoardName = name;
      l.RecordNumber = ++n;
      l.Status = kStatusEntered;
      const ListingBytes b = EncodeListing(l);
      bytes.append(b.begin(), b.end());
    }
    return bytes;
  }

  static std::string BoardAt(int16_t n) {
    ListingRecord r;
    ReadListing(Env.working_folder, n, r);
    return r.BoardName;
  }

  fs::path first_, second_, door_dir_;
};

TEST_F(WorkingFolderTest, EachFolderKeepsItsOwnDataFiles) {
  WriteFileBytes(first_ / "BrdKeep.Dat", Database({"First One", "First Two"}));
  // The second folder spells its database in another letter case, as a DOS copy might.
  WriteFileBytes(second_ / "BRDKEEP.DAT", Database({"Second One", "Second Two", "Second Three"}));

  Use(first_);
  CountListings(Env.working_folder);
  EXPECT_EQ(2, ListingCount);
  EXPECT_EQ("First Two", BoardAt(2));

  Use(second_);
  CountListings(Env.working_folder);
  EXPECT_EQ(3, ListingCount);
  EXPECT_EQ("Second Three", BoardAt(3));
  ListingRecord added = SampleListing();
  added.BoardName = "Second Four";
  added.RecordNumber = 4;
  WriteListing(Env.working_folder, added);
  LoadColorScheme(Env.working_folder);  // a missing colour file is created with the defaults, here

  Use(first_);
  CountListings(Env.working_folder);
  EXPECT_EQ(2, ListingCount) << "the other folder's write never reached this one";
  EXPECT_EQ("First One", BoardAt(1));
  EXPECT_FALSE(fs::exists(first_ / kColorFileName));
  EXPECT_EQ(4u * ListingBytes().size(), fs::file_size(second_ / "BRDKEEP.DAT"));
  EXPECT_FALSE(fs::exists(second_ / "BrdKeep.Dat"));
  EXPECT_TRUE(fs::exists(second_ / kColorFileName));

  // A folder with no database gets its built-in listings made there.
  Use(dir_);
  EnsureListingDatabase(Env.working_folder);
  EXPECT_EQ(4, ListingCount);
  EXPECT_TRUE(fs::exists(dir_ / kListingFileName));
  EXPECT_EQ(door_dir_, fs::current_path());
}

TEST_F(WorkingFolderTest, ListDropFilesAndProgramsFollowTheFolder) {
  WriteFileBytes(first_ / "BrdKeep.Dat", Database({"First Board"}));
  WriteFileBytes(second_ / "BrdKeep.Dat", Database({"Second Board"}));
  fs::create_directories(second_ / "Node1");
  WriteFileBytes(second_ / "Node1" / "door.sys", "");

  for (const fs::path& folder : {first_, second_}) {
    SCOPED_TRACE(folder.string());
    Use(folder);
    ExportList(Env.working_folder);
    const std::string own = folder == first_ ? "First Board" : "Second Board";
    const std::string other = folder == first_ ? "Second Board" : "First Board";
    const std::string list = ReadFileBytes(folder / "Bkeep.Lst");
    EXPECT_NE(std::string::npos, list.find("BBSName        : " + own));
    EXPECT_EQ(std::string::npos, list.find(other));

    // The ad download, ZModem picked: its program starts in the folder, where ADS\ is.
    fs::create_directories(folder / "ADS");
    WriteFileBytes(folder / "ADS" / "NEWS.ZIP", "ad");
    CurrentListing = SampleListing();
    programs_.calls.clear();
    GoRemote();
    line_->Feed("d");
    ASSERT_EQ(-1, RunUntilEnd(DownloadAd));
    ASSERT_EQ(1u, programs_.calls.size());
    EXPECT_EQ(folder.string(), programs_.calls[0].folder) << "the program starts in the folder";
    EXPECT_EQ("ADS\\NEWS.ZIP", programs_.calls[0].args.back());
  }
  // A relative drop-file folder is found in the working folder, in any letter case.
  EXPECT_EQ((second_ / "Node1" / "door.sys").string(), FindDropFile("NODE1\\", "DOOR.SYS"));
  Use(first_);
  EXPECT_EQ((first_ / "NODE1" / "DOOR.SYS").string(), FindDropFile("NODE1\\", "DOOR.SYS"));
  EXPECT_EQ(door_dir_, fs::current_path());
}

}  // namespace
}  // namespace bk
