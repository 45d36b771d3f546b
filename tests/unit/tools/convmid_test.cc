// convmid run as a process over version 1.3 files written byte by byte; the results are
// checked byte for byte at the current offsets.
#include <filesystem>
#include <string>
#include <vector>

#include "door/data/listing_db.h"
#include "door/data/protocol_table.h"
#include "tests/unit/record_bytes.h"
#include "tests/unit/tools/tools_test_support.h"
#include "tools/common/listing_conversion.h"
#include "tools/common/protocol_conversion.h"

namespace bk {
namespace {

namespace fs = std::filesystem;

// Each test writes data files into its own folder, runs the converter there and checks exit code,
// console text and the resulting bytes. The tool builds its output in Protos2.Dat and
// BrdKeep2.Dat, which are gone after a successful run, so their presence or absence shows how far
// a run got. Old input comes from raw records, while expected output comes from the encoders or
// from fixed offsets. The protocol table is handled before the listings, and several tests depend
// on that order.
constexpr const char* kBanner = "BoardKeep convmid: version 1.3 to 1.4 data converter\n";
// Compared exactly, after the banner, when both files are converted and no listing had to be
// renumbered.
constexpr const char* kFullRun =
    "Compiled 09/10/93\n"
    "Reading Protos.Dat\n"
    "Writing Protos.Dat\n"
    "Reading BrdKeep.Dat\n"
    "Writing BrdKeep.Dat\n";

// A version 1.3 table whose every text differs from the defaults.
RawRecord OldProtocols() {
  // Two bytes for the number, then strings of 256 bytes each (a length byte and 255 characters):
  // two for the archiver and two for each of four protocols, 2 + 2 * 256 + 4 * 512 = 2562.
  RawRecord r(2562);
  r.Int16(0, 1).Text(2, "c:\\arc\\arj.exe").Text(258, "a -e");
  const char* commands[] = {"port 2 sx", "port 2 sb -k", "port 2 sb -g -k", "port 2 sz -rr"};
  // Protocol i has its path at 514 + 512 * i and its command 256 bytes later; for i = 1 these are
  // 1026 and 1282.
  for (int i = 0; i < 4; ++i) {
    r.Text(514 + 512 * i, "c:\\p" + std::to_string(i) + "\\dsz.exe")
        .Text(770 + 512 * i, commands[i]);
  }
  return r;
}

// Joins std::string values, so zero bytes inside the records are kept.
std::string Concat(std::initializer_list<std::string> parts) {
  std::string all;
  for (const std::string& p : parts) all += p;
  return all;
}

// Turns the encoder's bytes into a string that compares directly with ReadFileBytes, zero bytes
// included.
std::string Encoded(const ListingRecord& r) {
  ListingBytes b = EncodeListing(r);
  return std::string(b.begin(), b.end());
}

std::string Encoded(const ProtocolTable& t) {
  ProtocolBytes b = EncodeProtocolTable(t);
  return std::string(b.begin(), b.end());
}

using ConvmidTest = DoorTest;

TEST_F(ConvmidTest, ConvertsBothFiles) {
  WriteFileBytes(dir_ / "Protos.Dat", OldProtocols().bytes());
  // The third listing carries numbers that do not fit their new text fields, and the 100 bytes at
  // the end are less than a record.
  WriteFileBytes(dir_ / "BrdKeep.Dat",
                 Concat({OldListing(1, 305, 55, 827).bytes(), OldListing(2, 813, 555, 1234).bytes(),
                         OldListing(3, -5, 12345, 12345).bytes(), std::string(100, 'f')}));
  ToolRun run = RunToolProcess("convmid");
  EXPECT_EQ(0, run.code) << run.err;
  EXPECT_EQ(std::string(kBanner) + kFullRun, run.out);
  EXPECT_EQ("", run.err);
  EXPECT_FALSE(fs::exists(dir_ / "Protos2.Dat"));
  EXPECT_FALSE(fs::exists(dir_ / "BrdKeep2.Dat"));

  const std::string protos = ReadFileBytes(dir_ / "Protos.Dat");
  ASSERT_EQ(4868u, protos.size());
  EXPECT_EQ(1, IntIn(protos, 0, 2));
  EXPECT_EQ("c:\\arc\\arj.exe", TextIn(protos, 2));
  EXPECT_EQ("a -e", TextIn(protos, 258));
  // The old table has no scanner path and no receive commands, so these come from the 1.4
  // defaults.
  EXPECT_EQ("c:\\bbs\\utils\\scan.exe", TextIn(protos, 514));
  // A protocol now takes three strings, path, send and receive command, or 768 bytes. The second
  // starts at 1795 and the fourth at 1795 + 2 * 768 = 3331.
  EXPECT_EQ("c:\\p1\\dsz.exe", TextIn(protos, 1795));
  EXPECT_EQ("port 2 sb -k", TextIn(protos, 1795 + 256));
  EXPECT_EQ("port 1 rb -y", TextIn(protos, 1795 + 512));
  EXPECT_EQ("port 2 sz -rr", TextIn(protos, 3331 + 256));
  EXPECT_EQ("port 1 rz -r", TextIn(protos, 3331 + 512));
  EXPECT_EQ("-u", TextIn(protos, 4611));
  // Defaults overlaid with the old texts must give the whole file, which also covers the bytes not
  // sampled above.
  ProtocolTable expected = Version14ProtocolDefaults();
  expected.ArchiverPath = "c:\\arc\\arj.exe";
  expected.ArchiverCommand = "a -e";
  const char* commands[] = {"port 2 sx", "port 2 sb -k", "port 2 sb -g -k", "port 2 sz -rr"};
  for (int i = 0; i < 4; ++i) {
    expected.Protocol[i].Path = "c:\\p" + std::to_string(i) + "\\dsz.exe";
    expected.Protocol[i].SendCommand = commands[i];
  }
  EXPECT_EQ(Encoded(expected), protos);

  const std::string listings = ReadFileBytes(dir_ / "BrdKeep.Dat");
  ASSERT_EQ(3u * 1325, listings.size()) << "the trailing fragment is dropped";
  const std::string third = listings.substr(2 * 1325, 1325);
  EXPECT_EQ(3, IntIn(third, 0, 2));
  // Numbers become text cut to the field: -5 fits, but 12345 becomes 123 in the three-character
  // field at 128 and 1234 in the four-character field at 132.
  EXPECT_EQ("-5", TextIn(third, 124));
  EXPECT_EQ("123", TextIn(third, 128));
  EXPECT_EQ("1234", TextIn(third, 132));
  EXPECT_EQ("Town", TextIn(third, 137));
  EXPECT_EQ("(305) 055-0827", TextIn(third, 259));
  EXPECT_EQ(4, IntIn(third, 320, 2));
  EXPECT_EQ(28800, IntIn(third, 450, 4));
  EXPECT_EQ("Fifth comment", TextIn(third, 1188));
  EXPECT_EQ("Entered By", TextIn(third, 1249));
  EXPECT_EQ(1, IntIn(third, 1310, 2));
  // Listing 3 stands at its own number and receives the ad file of built-in listing 3.
  EXPECT_EQ(BuiltInListing(3).AdFile, TextIn(third, 1312));
  // Each record is the conversion of its old twin.
  const RawRecord olds[] = {OldListing(1, 305, 55, 827), OldListing(2, 813, 555, 1234),
                            OldListing(3, -5, 12345, 12345)};
  // The same conversion is run in this process and compared with what the tool wrote; the fixed
  // offsets above check the layout independently of the encoder.
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k + 1);
    const auto old = RecordBytes<old_listing_layout::kRecordSize>(olds[k].bytes());
    EXPECT_EQ(Encoded(ConvertListing(DecodeOldListing(old))), listings.substr(k * 1325, 1325));
  }
}

// Old listings numbered as given, each named for its position ("Pos 3"), so that every one can
// be found again after the conversion.
std::string OldListingsNumbered(const std::vector<int16_t>& numbers) {
  std::string bytes;
  for (size_t k = 0; k < numbers.size(); ++k) {
    RawRecord r = OldListing(numbers[k], 1, 2, 3);
    // Replaces the name that OldListing put there; positions count from 1.
    r.Text(2, "Pos " + std::to_string(k + 1));
    bytes += r.bytes();
  }
  return bytes;
}

TEST_F(ConvmidTest, DamagedNumbersLoseNoListingAndMakeNoBlankRecords) {
  struct Case {
    const char* name;
    std::vector<int16_t> numbers;
    std::vector<int16_t> placed;  // the number each old record ends up with, in file order
  };
  // A number that is in range and used once is honoured, so 2, 1 stays swapped. In 1, 2, 2, 4 the
  // second record already stands at place 2 and keeps it, so the third moves to the free place 3.
  // 30000, 0 and -5 are out of range and also go to a free place.
  const Case cases[] = {
      {"a number used twice", {1, 2, 2, 4}, {1, 2, 3, 4}},
      {"a number far past the end", {1, 30000, 3}, {1, 2, 3}},
      {"zero and below", {0, -5, 3}, {1, 2, 3}},
      {"the listing at its own place keeps the number", {2, 2}, {1, 2}},
      {"swapped numbers are placed by number as before", {2, 1}, {2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case leaves a converted Protos.Dat and BrdKeep.Dat, and either would make the
    // tool refuse the next run.
    for (const char* name : {"Protos.Dat", "BrdKeep.Dat", "BrdKeep2.Dat"}) fs::remove(dir_ / name);
    WriteFileBytes(dir_ / "BrdKeep.Dat", OldListingsNumbered(c.numbers));
    ToolRun run = RunToolProcess("convmid");
    EXPECT_EQ(0, run.code) << run.err;
    EXPECT_FALSE(fs::exists(dir_ / "BrdKeep2.Dat"));
    const std::string listings = ReadFileBytes(dir_ / "BrdKeep.Dat");
    // As many records out as in: the number 30000 must not stretch the file with blanks.
    ASSERT_EQ(c.numbers.size() * 1325, listings.size());
    std::string report;
    for (size_t k = 0; k < c.numbers.size(); ++k) {
      const std::string name = "Pos " + std::to_string(k + 1);
      // placed counts from 1, so listing 3 starts at byte 2 * 1325 = 2650.
      const std::string at = listings.substr((c.placed[k] - 1) * 1325, 1325);
      EXPECT_EQ(name, TextIn(at, 2)) << "listing lost or misplaced";
      EXPECT_EQ(c.placed[k], IntIn(at, 0, 2)) << name;
      // Only moved listings are reported, as in "Record 3 (Pos 3) was numbered 2: it is now
      // listing 3". With none moved the report is empty and the Writing line follows Reading at
      // once.
      if (c.placed[k] != c.numbers[k]) {
        report += "Record " + std::to_string(k + 1) + " (" + name + ") was numbered " +
                  std::to_string(c.numbers[k]) + ": it is now listing " +
                  std::to_string(c.placed[k]) + "\n";
        // A listing that had to move gets none of the built-in listings' touch-ups.
        EXPECT_EQ("1", TextIn(at, 124)) << name;
        EXPECT_EQ("(305) 055-0827", TextIn(at, 259)) << name;
        EXPECT_EQ("", TextIn(at, 1312)) << name;
      }
    }
    EXPECT_NE(std::string::npos,
              run.out.find("Reading BrdKeep.Dat\n" + report + "Writing BrdKeep.Dat\n"))
        << run.out;
  }
}

TEST_F(ConvmidTest, MissingFilesGiveDefaultsAndExitCodeTwo) {
  ToolRun run = RunToolProcess("convmid");
  EXPECT_EQ(2, run.code);
  // A missing protocol table is replaced by the defaults without a message; only the missing
  // database is announced.
  EXPECT_EQ(std::string(kBanner) +
                "Compiled 09/10/93\nReading Protos.Dat\nWriting Protos.Dat\nReading BrdKeep.Dat\n"
                "BrdKeep.Dat not Found!\nWriting BrdKeep.Dat\n",
            run.out);
  // The old database cannot be erased because it does not exist. The run ends there with that
  // error number as exit code, leaving the empty new file under its working name.
  EXPECT_EQ("BrdKeep.Dat: erase error (2)\n", run.err);
  EXPECT_EQ(Encoded(Version14ProtocolDefaults()), ReadFileBytes(dir_ / "Protos.Dat"));
  EXPECT_FALSE(fs::exists(dir_ / "Protos2.Dat"));
  EXPECT_FALSE(fs::exists(dir_ / "BrdKeep.Dat"));
  ASSERT_TRUE(fs::exists(dir_ / "BrdKeep2.Dat"));
  EXPECT_EQ(0u, fs::file_size(dir_ / "BrdKeep2.Dat"));
}

TEST_F(ConvmidTest, LeftoversOfAnEarlierRunAreUsed) {
  // The leftover differs from the defaults in fields that the old table does not have, so its
  // values can be told apart from freshly made ones.
  ProtocolTable leftover = Version14ProtocolDefaults();
  leftover.ScannerPath = "c:\\av\\scan.exe";
  leftover.ScannerFlag = 1;
  leftover.Protocol[1].ReceiveCommand = "port 1 rb -k";
  leftover.HsLinkCommandA = "-p1";
  leftover.HsLinkFlag = 1;
  WriteFileBytes(dir_ / "Protos2.Dat", Encoded(leftover));
  WriteFileBytes(dir_ / "Protos.Dat", OldProtocols().bytes());
  ListingRecord surplus = BuiltInListing(4);
  surplus.RecordNumber = 3;
  // Two records of filler and a real third one; the old database has a single listing, which
  // should overwrite only the first.
  WriteFileBytes(dir_ / "BrdKeep2.Dat", std::string(2 * 1325, 'z') + Encoded(surplus));
  WriteFileBytes(dir_ / "BrdKeep.Dat", OldListing(1, 1, 2, 3).bytes());

  ToolRun run = RunToolProcess("convmid");
  ASSERT_EQ(0, run.code) << run.err;
  const std::string protos = ReadFileBytes(dir_ / "Protos.Dat");
  EXPECT_EQ("c:\\av\\scan.exe", TextIn(protos, 514));
  EXPECT_EQ(1, protos[1026]);
  EXPECT_EQ("port 1 rb -k", TextIn(protos, 1795 + 512));
  // The send command exists in the old table, so the old value wins over the leftover's, while the
  // receive command above stays as the leftover had it.
  EXPECT_EQ("port 2 sb -k", TextIn(protos, 1795 + 256));
  EXPECT_EQ("-p1", TextIn(protos, 4355));
  EXPECT_EQ(1, protos[4867]);
  const std::string listings = ReadFileBytes(dir_ / "BrdKeep.Dat");
  ASSERT_EQ(3u * 1325, listings.size());
  EXPECT_EQ(1, IntIn(listings, 0, 2));
  EXPECT_EQ(std::string(1325, 'z'), listings.substr(1325, 1325));
  EXPECT_EQ(Encoded(surplus), listings.substr(2 * 1325));
}

// An existing database of zero bytes is a success, unlike a missing one, which ends with code 2.
TEST_F(ConvmidTest, AnEmptyDatabaseStaysEmpty) {
  WriteFileBytes(dir_ / "BrdKeep.Dat", "");
  ToolRun run = RunToolProcess("convmid");
  EXPECT_EQ(0, run.code) << run.err;
  EXPECT_EQ(0u, fs::file_size(dir_ / "BrdKeep.Dat"));
  EXPECT_FALSE(fs::exists(dir_ / "BrdKeep2.Dat"));
}

TEST_F(ConvmidTest, AShortProtocolTableStopsBeforeAnythingIsWritten) {
  // 1000 bytes are fewer than the 2562 of an old table. The read fails with error 100, also the
  // exit code, before the listings are touched.
  const std::string short_table(1000, 'p');
  const std::string listings = OldListing(1, 1, 2, 3).bytes();
  WriteFileBytes(dir_ / "Protos.Dat", short_table);
  WriteFileBytes(dir_ / "BrdKeep.Dat", listings);
  ToolRun run = RunToolProcess("convmid");
  EXPECT_EQ(100, run.code);
  EXPECT_EQ("Protos.Dat: read error (100)\n", run.err);
  EXPECT_EQ(short_table, ReadFileBytes(dir_ / "Protos.Dat"));
  EXPECT_EQ(listings, ReadFileBytes(dir_ / "BrdKeep.Dat"));
  EXPECT_FALSE(fs::exists(dir_ / "Protos2.Dat"));
}

TEST_F(ConvmidTest, FilesInAnotherLetterCaseAreConvertedUnderTheirNames) {
  WriteFileBytes(dir_ / "PROTOS.DAT", OldProtocols().bytes());
  WriteFileBytes(dir_ / "BRDKEEP.DAT", OldListing(1, 1, 2, 3).bytes());
  ToolRun run = RunToolProcess("convmid");
  ASSERT_EQ(0, run.code) << run.err;
  EXPECT_EQ(4868u, fs::file_size(dir_ / "PROTOS.DAT"));
  EXPECT_EQ(1325u, fs::file_size(dir_ / "BRDKEEP.DAT"));
  // The names differ only in letter case, so these checks rely on a file system that tells the two
  // apart.
  EXPECT_FALSE(fs::exists(dir_ / "Protos.Dat"));
  EXPECT_FALSE(fs::exists(dir_ / "BrdKeep.Dat"));
}

TEST_F(ConvmidTest, ASecondRunIsRefusedAndWritesNothing) {
  WriteFileBytes(dir_ / "Protos.Dat", OldProtocols().bytes());
  WriteFileBytes(dir_ / "BrdKeep.Dat",
                 OldListing(1, 1, 2, 3).bytes() + OldListing(2, 1, 2, 3).bytes());
  ASSERT_EQ(0, RunToolProcess("convmid").code);
  const std::string protos = ReadFileBytes(dir_ / "Protos.Dat");
  const std::string listings = ReadFileBytes(dir_ / "BrdKeep.Dat");

  ToolRun again = RunToolProcess("convmid");
  // Both files are named in the output and the code is 1, distinct from the 2 and 100 of failed
  // file operations.
  EXPECT_EQ(1, again.code);
  EXPECT_EQ(std::string(kBanner) +
                "Compiled 09/10/93\n"
                "Protos.Dat is already in the 1.4 layout: nothing was converted.\n"
                "BrdKeep.Dat is already in the 1.4 layout: nothing was converted.\n",
            again.out);
  EXPECT_EQ(protos, ReadFileBytes(dir_ / "Protos.Dat"));
  EXPECT_EQ(listings, ReadFileBytes(dir_ / "BrdKeep.Dat"));
  EXPECT_FALSE(fs::exists(dir_ / "Protos2.Dat"));
  EXPECT_FALSE(fs::exists(dir_ / "BrdKeep2.Dat"));

  // A converted database alone is reason enough: the old protocol table is left as well.
  WriteFileBytes(dir_ / "Protos.Dat", OldProtocols().bytes());
  // Here the table is old and the database new. One converted file refuses the whole run, so both
  // are checked before the first write.
  EXPECT_EQ(1, RunToolProcess("convmid").code);
  EXPECT_EQ(OldProtocols().bytes(), ReadFileBytes(dir_ / "Protos.Dat"));
}

}  // namespace
}  // namespace bk
