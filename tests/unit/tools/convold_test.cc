// convold run as a process over version 1.0 colour files written byte by byte.
#include <filesystem>

#include "door/data/protocol_table.h"
#include "tests/unit/tools/tools_test_support.h"

namespace bk {
namespace {

namespace fs = std::filesystem;

// The exact standard output of a run that goes to its end. Because the whole text is compared, it
// also fixes the order: the colour file is read and written before the listing database is
// touched.
constexpr const char* kFullRun =
    "BoardKeep convold: version 1.0 to 1.4 data converter\n"
    "Compiled 09/10/93\n"
    "Reading Color.Dat\n"
    "Writing Color.Dat\n"
    "Reading BrdKeep.Dat\n"
    "Writing BrdKeep.Dat\n";

// Takes ints so that a value such as 0xFF can stand in the braces without a narrowing error.
// Appending byte by byte keeps the zeros, at which a string literal read as a C string would end.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

class ConvoldTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    // Both records hold distinct numbers, 1 and 2, so a test that leaves this database alone sees
    // no renumbering. No colour file is written here; tests that need one add it.
    WriteFileBytes(dir_ / "BrdKeep.Dat",
                   OldListing(1, 1, 2, 3).bytes() + OldListing(2, 1, 2, 3).bytes());
  }
};

TEST_F(ConvoldTest, NoColourFilesGiveTheDefaults) {
  ToolRun run = RunToolProcess("convold");
  EXPECT_EQ(0, run.code) << run.err;
  EXPECT_EQ(kFullRun, run.out);
  // Seven 16-bit values, low byte first (5, 3, 11, 9, 13, 4, 1), then a 16-bit 0 and a single byte
  // 1: 7 * 2 + 2 + 1 = 17 bytes.
  EXPECT_EQ(Bytes({5, 0, 3, 0, 11, 0, 9, 0, 13, 0, 4, 0, 1, 0, 0, 0, 1}),
            ReadFileBytes(dir_ / "Color.Dat"));
  EXPECT_FALSE(fs::exists(dir_ / "Color2.Dat"));
  EXPECT_FALSE(fs::exists(dir_ / "Protos.Dat")) << "the protocol table is not the tool's";
  const std::string listings = ReadFileBytes(dir_ / "BrdKeep.Dat");
  // A converted record is 1325 bytes, so the second begins at offset 1325 and the offsets added
  // below count from there.
  ASSERT_EQ(2u * 1325, listings.size());
  EXPECT_EQ(2, IntIn(listings, 1325, 2));
  EXPECT_EQ("1", TextIn(listings, 1325 + 124));
  EXPECT_EQ("Entered By", TextIn(listings, 1325 + 1249));
}

TEST_F(ConvoldTest, TheSevenColoursAreCarriedOver) {
  WriteFileBytes(dir_ / "Color.Dat", Bytes({1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0}));
  // A filler that is no real table: if the tool rewrote the file, the comparison at the end would
  // show it.
  const std::string protos(4868, 'q');
  WriteFileBytes(dir_ / "Protos.Dat", protos);
  ASSERT_EQ(0, RunToolProcess("convold").code);
  // The 14 old bytes come first unchanged. The three added ones are 0, 0, 1, the same as in a run
  // without colour files.
  EXPECT_EQ(Bytes({1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 0, 0, 1}),
            ReadFileBytes(dir_ / "Color.Dat"));
  EXPECT_EQ(protos, ReadFileBytes(dir_ / "Protos.Dat"));
}

TEST_F(ConvoldTest, ALeftoverColor2KeepsTheSysopLevelAndSwitch) {
  WriteFileBytes(dir_ / "Color.Dat", Bytes({1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 0xFF, 0xFF}));
  // The nines differ from every colour in Color.Dat, so they would show if the colours came from
  // this file. Its last three bytes, 100, 0, 0, differ from the usual 0, 0, 1, so they can only
  // have come from here.
  WriteFileBytes(dir_ / "Color2.Dat", Bytes({9, 0, 9, 0, 9, 0, 9, 0, 9, 0, 9, 0, 9, 0, 100, 0, 0}));
  ASSERT_EQ(0, RunToolProcess("convold").code);
  EXPECT_EQ(Bytes({1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 0xFF, 0xFF, 100, 0, 0}),
            ReadFileBytes(dir_ / "Color.Dat"));
}

TEST_F(ConvoldTest, AShortColourFileStopsBeforeAnythingIsWritten) {
  // Five values make 10 bytes, where the seven colours need 14.
  const std::string short_scheme = Bytes({1, 0, 2, 0, 3, 0, 4, 0, 5, 0});
  WriteFileBytes(dir_ / "Color.Dat", short_scheme);
  const std::string listings = ReadFileBytes(dir_ / "BrdKeep.Dat");
  ToolRun run = RunToolProcess("convold");
  EXPECT_EQ(100, run.code);
  EXPECT_EQ("Color.Dat: read error (100)\n", run.err);
  EXPECT_EQ(short_scheme, ReadFileBytes(dir_ / "Color.Dat"));
  EXPECT_EQ(listings, ReadFileBytes(dir_ / "BrdKeep.Dat"));
  EXPECT_FALSE(fs::exists(dir_ / "Color2.Dat"));
}

TEST_F(ConvoldTest, AMissingDatabaseStopsWithTwoAfterTheColours) {
  fs::remove(dir_ / "BrdKeep.Dat");
  WriteFileBytes(dir_ / "Color.Dat", Bytes({1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0}));
  ToolRun run = RunToolProcess("convold");
  EXPECT_EQ(2, run.code);
  EXPECT_NE(std::string::npos, run.out.find("Reading BrdKeep.Dat\nBrdKeep.Dat not Found!\n"));
  // The colours were converted before the database was looked for, so the file has already grown
  // from 14 bytes to 17.
  EXPECT_EQ(17u, fs::file_size(dir_ / "Color.Dat"));
  // The stopped run leaves this output file behind, created but empty.
  EXPECT_EQ(0u, fs::file_size(dir_ / "BrdKeep2.Dat"));
}

TEST_F(ConvoldTest, ARepeatedListingNumberIsRenumberedAndReported) {
  // Repeats number 1 under another name, so the report and the result can tell the two records
  // apart.
  RawRecord second = OldListing(1, 1, 2, 3);
  second.Text(2, "Second");
  WriteFileBytes(dir_ / "BrdKeep.Dat", OldListing(1, 1, 2, 3).bytes() + second.bytes());
  ToolRun run = RunToolProcess("convold");
  EXPECT_EQ(0, run.code) << run.err;
  EXPECT_NE(std::string::npos,
            run.out.find("Record 2 (Second) was numbered 1: it is now listing 2\n"));
  const std::string listings = ReadFileBytes(dir_ / "BrdKeep.Dat");
  ASSERT_EQ(2u * 1325, listings.size());
  // The first holder of a number keeps it; the later record gets the new one, and its text stays
  // as it was.
  EXPECT_EQ("Board 1", TextIn(listings, 2));
  EXPECT_EQ(2, IntIn(listings, 1325, 2));
  EXPECT_EQ("Second", TextIn(listings, 1325 + 2));
}

TEST_F(ConvoldTest, ACurrentColourFileIsRefused) {
  // The very bytes that a successful conversion of the colours 1 to 7 leaves, so a second run over
  // converted data changes neither file.
  const std::string current = Bytes({1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 0, 0, 1});
  WriteFileBytes(dir_ / "Color.Dat", current);
  const std::string listings = ReadFileBytes(dir_ / "BrdKeep.Dat");
  ToolRun run = RunToolProcess("convold");
  EXPECT_EQ(1, run.code);
  EXPECT_NE(std::string::npos,
            run.out.find("Color.Dat is already in the 1.4 layout: nothing was converted.\n"));
  EXPECT_EQ(current, ReadFileBytes(dir_ / "Color.Dat"));
  EXPECT_EQ(listings, ReadFileBytes(dir_ / "BrdKeep.Dat"));
  EXPECT_FALSE(fs::exists(dir_ / "Color2.Dat"));
}

}  // namespace
}  // namespace bk
