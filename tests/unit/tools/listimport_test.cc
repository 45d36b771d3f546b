// listimport: the 24 lines into one record, and the tool run as a process over real files.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "door/base/text.h"
#include "door/data/listing_db.h"
#include "door/runtime/environment.h"
#include "tests/unit/data/data_test_support.h"
#include "tests/unit/record_bytes.h"
#include "tests/unit/tools/tools_test_support.h"
#include "tools/common/list_import.h"

namespace bk {
namespace {

namespace fs = std::filesystem;

// Takes line numbers as the text file counts them, from 1, and stores them from index 0. Lines not
// named stay empty. A number outside 1 to 24 is not checked and would write outside the array.
ImportLines Lines(std::initializer_list<std::pair<int, std::string>> set) {
  ImportLines lines;
  for (const auto& [n, text] : set) lines[n - 1] = text;
  return lines;
}

TEST(ImportedListingTest, LinesFillTheFields) {
  ImportLines lines;
  for (size_t i = 0; i < lines.size(); ++i) lines[i] = "L" + std::to_string(i + 1);
  lines[7] = "2 nodes";
  lines[9] = "2400";
  lines[10] = "38400 bps";
  lines[12] = "free";
  ListingRecord r = ImportedListing(lines, 5);
  EXPECT_EQ(5, r.RecordNumber);
  EXPECT_EQ("L1", r.BoardName);
  EXPECT_EQ("L2", r.SysopName);
  EXPECT_EQ("(L3) L4-L5", r.PhoneText);
  EXPECT_EQ("L6", r.City);
  EXPECT_EQ("L7", r.State);
  EXPECT_EQ(2, r.Nodes);
  // Neither spare field takes its value from the text of a line: they come out as "0" and 0.
  EXPECT_EQ("0", r.SpareText);
  EXPECT_EQ(0, r.SpareNumber);
  EXPECT_EQ("L9", r.OnlineStorage);
  EXPECT_EQ(2400, r.MinBaud);
  EXPECT_EQ(38400, r.MaxBaud);
  EXPECT_EQ("2400 - 38400 bps", r.BaudText);
  EXPECT_EQ("L12", r.Hours);
  EXPECT_EQ("free", r.PayRate);
  EXPECT_EQ(0, r.PayRequired);
  EXPECT_EQ("L14", r.Support);
  EXPECT_EQ("L15 L16", r.SoftwareText);
  EXPECT_EQ("L17", r.Networks);
  const std::array<std::string, 5> comments = {"L18", "L19", "L20", "L21", "L22"};
  EXPECT_EQ(comments, r.Comment);
  EXPECT_EQ("L23", r.InfoBy);
  EXPECT_EQ(kStatusEntered, r.Status);
  EXPECT_EQ("L24", r.AdFile);
}

TEST(ImportedListingTest, TextsAreCutToTheirFields) {
  ListingRecord r = ImportedListing(Lines({{1, std::string(70, 'b')},
                                           {3, "8135"},
                                           {4, "555"},
                                           {5, "12345"},
                                           {15, std::string(40, 's')},
                                           {16, std::string(40, 'v')}}),
                                    1);
  EXPECT_EQ(std::string(60, 'b'), r.BoardName);
  EXPECT_EQ("813", r.AreaCode);
  EXPECT_EQ("555", r.Exchange);
  EXPECT_EQ("1234", r.LastFour);
  // The display text is built from the uncut lines, so it keeps "8135" and "12345" although
  // AreaCode and LastFour hold "813" and "1234".
  EXPECT_EQ("(8135) 555-12345", r.PhoneText);
  // Name and version are joined first and cut afterwards: 40 characters, one space and the first
  // 19 of the version make 60.
  EXPECT_EQ(std::string(40, 's') + " " + std::string(19, 'v'), r.SoftwareText);
  // Encoding into the fixed-size record and decoding again would shorten a text that is too long
  // for its field, and the records would then differ.
  EXPECT_EQ(r, DecodeListing(EncodeListing(r))) << "every text fits its field";
}

TEST(ImportedListingTest, ControlBytesAreNeverStored) {
  // Only the control bytes go; the printable rest of an escape sequence stays as harmless-looking
  // text, so ESC "[2JBoard" becomes "[2JBoard". The NUL case passes its length of 8, since a plain
  // C string would end at the NUL.
  ListingRecord r = ImportedListing(Lines({{1, "\x1b[2JBoard"},
                                           {2, "\x1b]0;x\aSysop"},
                                           {3, "8\033\17713"},  // ESC and DEL, in octal
                                           {18, "Call\x1b[6n now"},
                                           {19, "tab\there\x7f"},
                                           {23, std::string("nul\0byte", 8)}}),
                                    1);
  EXPECT_EQ("[2JBoard", r.BoardName);
  EXPECT_EQ("]0;xSysop", r.SysopName);
  // The control bytes are dropped before the cut to three characters. Cutting first would leave
  // "8" alone.
  EXPECT_EQ("813", r.AreaCode);
  EXPECT_EQ("(813) -", r.PhoneText);
  EXPECT_EQ("Call[6n now", r.Comment[0]);
  // A tab between words becomes a space, whereas DEL vanishes without a trace.
  EXPECT_EQ("tab here", r.Comment[1]);
  EXPECT_EQ("nulbyte", r.InfoBy);
  // CP437 letters and graphics above 127 are text, not commands.
  EXPECT_EQ("Caf\x82 \xB0\xDB", ImportedListing(Lines({{1, "Caf\x82 \xB0\xDB"}}), 1).BoardName);
}

TEST(ImportedListingTest, FeeAndAdKeywordsCompareExactly) {
  struct Case {
    const char* fee;
    int16_t pay_required;
  };
  // Only "FREE" and "free", with nothing before or after, mean that no payment is required. An
  // empty line counts as payment required.
  for (Case c : {Case{"FREE", 0}, Case{"free", 0}, Case{"Free access", 1}, Case{"None", 1},
                 Case{" free", 1}, Case{"", 1}}) {
    EXPECT_EQ(c.pay_required, ImportedListing(Lines({{13, c.fee}}), 1).PayRequired) << c.fee;
  }
  struct AdCase {
    const char *line, *ad;
  };
  // "none" and "NONE" leave the ad file empty, but "NONE " with its trailing space is kept as a
  // file name. The field holds 12 characters, so the 14 of "MYBOARD_AD.ZIP" lose the last two.
  for (AdCase c : {AdCase{"none", ""}, AdCase{"NONE", ""}, AdCase{"", ""},
                   AdCase{"MYBOARD_AD.ZIP", "MYBOARD_AD.Z"}, AdCase{"NONE ", "NONE "}}) {
    EXPECT_EQ(c.ad, ImportedListing(Lines({{24, c.line}}), 1).AdFile) << c.line;
  }
  EXPECT_EQ(0, ImportedListing(Lines({}), 1).Nodes);
}

TEST(ImportedListingTest, SpeedsKeepTheLenientRuleAtFullWidth) {
  for (const char* text : {"38400 bps", "115200", "-70000x", "$1C200", "  42", "abc", "", "+",
                           "99999999999", "12-3"}) {
    SCOPED_TRACE(text);
    // The 16-bit reading must equal the low 16 bits of the wide one, taken as signed. For "38400
    // bps" that is 38400 - 65536 = -27136, which is why a speed needs TextToLong.
    EXPECT_EQ(TextToInt(text), static_cast<int16_t>(TextToLong(text) & 0xFFFF));
  }
  EXPECT_EQ(115200, TextToLong("115200"));
  EXPECT_EQ(-70000, TextToLong("-70000x"));
  EXPECT_EQ(0, TextToLong("bps"));
}

TEST(ImportLinesTest, DosAndLinuxLineEndsAndCtrlZ) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> first;
  };
  // The last entry of most rows is an empty line that must follow the text. CR LF has to count as
  // one line end, or an empty line would appear between "a" and "b". Ctrl-Z drops the rest of the
  // text but keeps the "b" before it.
  const Case cases[] = {
      {"CR LF", "a\r\nb\r\nc\r\n", {"a", "b", "c", ""}},
      {"LF only", "a\nb\nc", {"a", "b", "c", ""}},
      {"lone CR", "a\rb", {"a", "b", ""}},
      {"empty lines", "\r\n\r\nx", {"", "", "x"}},
      {"Ctrl-Z ends the text", "a\r\nb\x1a\r\nc\r\n", {"a", "b", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportLines lines = SplitImportLines(c.text);
    for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(c.first[i], lines[i]) << i;
  }
}

TEST(ImportLinesTest, LongLinesAreCutAndLinesAfterTheTwentyFourthIgnored) {
  std::string text = std::string(300, 'x') + "\r\n";
  for (int n = 2; n <= 30; ++n) text += "line " + std::to_string(n) + "\r\n";
  ImportLines lines = SplitImportLines(text);
  EXPECT_EQ(std::string(255, 'x'), lines[0]);
  EXPECT_EQ("line 2", lines[1]);
  EXPECT_EQ("line 24", lines[23]);
  // Fed in pieces, the result is the same.
  ImportLineReader reader;
  // One byte at a time splits each CR LF across two calls, so the reader must remember the CR.
  // Feed returns false when it wants no more input, and the loop stops there.
  for (char c : text) {
    if (!reader.Feed(std::string_view(&c, 1))) break;
  }
  EXPECT_EQ(lines, reader.Lines());
}

// Puts the two input files of the importer into the test's folder. Neither is written by default,
// so a test that leaves one out tests the missing file.
class ListImportTest : public DoorTest {
 protected:
  // Writes `records` whole records numbered from 1, then `extra` filler bytes that stand for a
  // partly written record. The count may not pass 32767, the most a 16-bit RecordNumber holds.
  void WriteDatabase(int records, size_t extra = 0) {
    std::string bytes;
    for (int k = 1; k <= records; ++k) {
      // Repeats the four built-in listings: record 5 is listing 1 again. The number must be set
      // afterwards, since the copy carries that of the built-in listing.
      ListingRecord r = BuiltInListing((k - 1) % 4 + 1);
      r.RecordNumber = static_cast<int16_t>(k);
      ListingBytes b = EncodeListing(r);
      bytes.append(b.begin(), b.end());
    }
    WriteFileBytes(dir_ / "BrdKeep.Dat", bytes + std::string(extra, 'f'));
  }
  // With fewer than 24 lines the importer sees the remaining ones as empty.
  void WriteListtext(int line_count) {
    std::string text;
    for (int n = 1; n <= line_count; ++n) text += "Line " + std::to_string(n) + "\r\n";
    WriteFileBytes(dir_ / "Listtext.Txt", text);
  }
};

constexpr const char* kImported = "\xF0 Reading Listtext.Txt\n\xF0 Adding to BoardKeep DataBase\n";

// Covers the whole run: the text is read, one record is appended, the earlier records stay byte
// for byte, and the text is erased so that a second run cannot add it again.
TEST_F(ListImportTest, AppendsRecordFiveAndErasesTheText) {
  WriteDatabase(4);
  const std::string before = ReadFileBytes(dir_ / "BrdKeep.Dat");
  WriteFileBytes(dir_ / "Listtext.Txt",
                 "Imported Board\r\nIda Sysop\r\n8135\r\n555\r\n12345\r\nTampa\r\nFlorida\r\n"
                 "2 nodes\r\n1 GB\r\n2400\r\n38400 bps\r\n24 hrs\r\nFREE\r\nIBM\r\nSoft\r\n3.1\r\n"
                 "Net\r\nc1\r\nc2\r\nc3\r\nc4\r\nc5\r\nIda\r\nIMPORT.ZIP\r\n");
  ToolRun run = RunToolProcess("listimport");
  EXPECT_EQ(0, run.code) << run.err;
  EXPECT_EQ(kImported, run.out);
  EXPECT_FALSE(fs::exists(dir_ / "Listtext.Txt"));
  const std::string after = ReadFileBytes(dir_ / "BrdKeep.Dat");
  // A record takes 1325 bytes. This must be an ASSERT, because substr below throws if the file is
  // shorter than four records.
  ASSERT_EQ(5u * 1325, after.size());
  EXPECT_EQ(before, after.substr(0, 4 * 1325));
  const std::string rec = after.substr(4 * 1325);
  // Fields are read at their byte offsets and not through DecodeListing, so a mistake made alike
  // in encoder and decoder cannot hide. The two speeds take 4 bytes each, at 446 and 450.
  EXPECT_EQ(5, IntIn(rec, 0, 2));
  EXPECT_EQ("Imported Board", TextIn(rec, 2));
  EXPECT_EQ("813", TextIn(rec, 124));
  EXPECT_EQ("555", TextIn(rec, 128));
  EXPECT_EQ("1234", TextIn(rec, 132));
  EXPECT_EQ("(8135) 555-12345", TextIn(rec, 259));
  EXPECT_EQ(2, IntIn(rec, 320, 2));
  EXPECT_EQ("0", TextIn(rec, 322));
  EXPECT_EQ(2400, IntIn(rec, 446, 4));
  EXPECT_EQ(38400, IntIn(rec, 450, 4));
  EXPECT_EQ("2400 - 38400 bps", TextIn(rec, 454));
  EXPECT_EQ(0, IntIn(rec, 637, 2));
  EXPECT_EQ("Soft 3.1", TextIn(rec, 822));
  EXPECT_EQ("c5", TextIn(rec, 1188));
  EXPECT_EQ("Ida", TextIn(rec, 1249));
  EXPECT_EQ(1, IntIn(rec, 1310, 2));
  EXPECT_EQ("IMPORT.ZIP", TextIn(rec, 1312));
}

TEST_F(ListImportTest, AppendsOverATrailingFragmentAndNeverReusesADeletedRecord) {
  // The file is 2 * 1325 + 100 = 2750 bytes, which holds two whole records. The new one starts at
  // 2650, over the fragment, and the file ends at 3975 bytes.
  WriteDatabase(2, 100);
  // A record left at its defaults has Status 0, which marks it deleted. Writing it as number 1
  // replaces the first record in place.
  ListingRecord deleted;
  deleted.RecordNumber = 1;
  WriteListing(Env.working_folder, deleted);
  WriteListtext(10);
  ASSERT_EQ(0, RunToolProcess("listimport").code);
  const std::string after = ReadFileBytes(dir_ / "BrdKeep.Dat");
  ASSERT_EQ(3u * 1325, after.size());
  EXPECT_EQ(0, IntIn(after, 1310, 2)) << "the deleted record stays deleted";
  ListingRecord r = DecodeListing(RecordBytes<1325>(after, 2 * 1325));
  EXPECT_EQ(3, r.RecordNumber);
  EXPECT_EQ(0, r.MinBaud);
  EXPECT_EQ(0, r.MaxBaud);
  EXPECT_EQ("Line 10 - ", r.BaudText);
  EXPECT_EQ("", r.Hours);
  EXPECT_EQ(1, r.PayRequired);
  EXPECT_EQ("", r.AdFile);
  EXPECT_EQ(1, r.Status);
  EXPECT_FALSE(fs::exists(dir_ / "Listtext.Txt"));
}

TEST_F(ListImportTest, AnEmptyDatabaseGetsRecordOne) {
  // Creates a file of zero bytes, which is accepted. A file that does not exist is refused, as
  // MissingFilesAddNothing shows.
  WriteDatabase(0);
  WriteListtext(24);
  ASSERT_EQ(0, RunToolProcess("listimport").code);
  const std::string after = ReadFileBytes(dir_ / "BrdKeep.Dat");
  ASSERT_EQ(1325u, after.size());
  EXPECT_EQ(1, IntIn(after, 0, 2));
  EXPECT_EQ("Line 1", TextIn(after, 2));
}

TEST_F(ListImportTest, AFullListTakesNothingAndEndsWithOne) {
  // 32767 whole records (the most a signed 16-bit record number reaches) and a fragment.
  WriteDatabase(32767, 100);
  WriteListtext(24);
  const std::string before = ReadFileBytes(dir_ / "BrdKeep.Dat");
  ToolRun run = RunToolProcess("listimport");
  EXPECT_EQ(1, run.code) << run.err;
  // Listtext.Txt is read before the list is locked and counted.
  EXPECT_EQ("\xF0 Reading Listtext.Txt\n\a\a\a\xF0 The BBS list is full: nothing was added!\n",
            run.out);
  const std::string after = ReadFileBytes(dir_ / "BrdKeep.Dat");
  EXPECT_EQ(32767u * 1325, after.size()) << "only the fragment is cut off";
  // The comparison is wrapped in EXPECT_TRUE because EXPECT_EQ would print both texts, over 43
  // million bytes each, when it fails.
  EXPECT_TRUE(before.compare(0, after.size(), after) == 0);
  EXPECT_TRUE(fs::exists(dir_ / "Listtext.Txt"));
}

// Either missing file ends the run with code 0 and a message. The "Reading" line appears in
// neither case, so both files are looked for before that line is printed.
TEST_F(ListImportTest, MissingFilesAddNothing) {
  WriteListtext(24);
  ToolRun no_database = RunToolProcess("listimport");
  EXPECT_EQ(0, no_database.code);
  EXPECT_EQ("\a\a\aBrdkeep.Dat NOT found!!\n", no_database.out);
  EXPECT_FALSE(fs::exists(dir_ / "BrdKeep.Dat")) << "the database is the door's to create";
  EXPECT_TRUE(fs::exists(dir_ / "Listtext.Txt"));

  fs::remove(dir_ / "Listtext.Txt");
  WriteDatabase(4);
  const std::string before = ReadFileBytes(dir_ / "BrdKeep.Dat");
  ToolRun no_text = RunToolProcess("listimport");
  EXPECT_EQ(0, no_text.code);
  EXPECT_EQ("\a\a\a\xF0 Listtext.Txt not found!\n", no_text.out);
  EXPECT_EQ(before, ReadFileBytes(dir_ / "BrdKeep.Dat"));
}

TEST_F(ListImportTest, WaitsForTheDoorsAddToFinish) {
  WriteDatabase(4);
  WriteListtext(24);
  // The optional lets the test drop the lock at a chosen moment, in the middle of the function.
  std::optional<ListingFileLock> add_in_progress(std::in_place, Env.working_folder);
  ToolProcess import("listimport");
  // The importer cannot append while the lock is held: it waits on it.
  EXPECT_TRUE(WaitForLockWaiter(ListingFilePath(Env.working_folder), [&] {
    return import.StillRunning();
  })) << "the importer never waited for the lock";
  EXPECT_TRUE(import.StillRunning());
  // Record 5 is added while the importer waits. The importer must therefore count the records
  // after it has the lock: a count taken earlier would give it number 5 too and overwrite this
  // listing.
  ListingRecord added = BuiltInListing(2);
  added.RecordNumber = 5;
  WriteListing(Env.working_folder, added);
  // The lock must go before Finish is called, or the test would wait for an importer that is
  // waiting for the test.
  add_in_progress.reset();
  EXPECT_EQ(0, import.Finish()) << import.err;
  const std::string after = ReadFileBytes(dir_ / "BrdKeep.Dat");
  ASSERT_EQ(6u * 1325, after.size());
  EXPECT_EQ(BuiltInListing(2).BoardName, TextIn(after, 4 * 1325 + 2));
  EXPECT_EQ(6, IntIn(after, 5 * 1325, 2));
  EXPECT_EQ("Line 1", TextIn(after, 5 * 1325 + 2));
}

// A path in the working folder whose entry is whatever `make` puts there.
struct OddInput {
  const char* name;
  std::function<void(const fs::path&)> make;
  const char* line;
};

TEST_F(ListImportTest, AnInputThatIsNoPlainTextFileIsRefusedAndNeverHoldsTheLock) {
  // The table below keeps pointers into this string, so it must outlive `inputs` and stay
  // unchanged.
  const std::string not_plain = "\a\a\a\xF0 Listtext.Txt is not a plain file: nothing was added!";
  // A FIFO without a writer blocks an ordinary open and /dev/zero never ends, so the kind of file
  // must be settled before reading. The last input is a plain file, but its 102400 bytes hold no
  // line end and pass the limit of 65536.
  const OddInput inputs[] = {
      {"a FIFO nobody writes to", [](const fs::path& p) { ASSERT_EQ(0, mkfifo(p.c_str(), 0600)); },
       not_plain.c_str()},
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       not_plain.c_str()},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, not_plain.c_str()},
      {"a file of NUL bytes with no line end",
       [](const fs::path& p) { WriteFileBytes(p, std::string(100 * 1024, '\0')); },
       "\a\a\a\xF0 Listtext.Txt does not give its 24 lines in 65536 bytes: nothing was added!"},
  };
  WriteDatabase(4);
  const std::string before = ReadFileBytes(dir_ / "BrdKeep.Dat");
  for (const OddInput& input : inputs) {
    SCOPED_TRACE(input.name);
    // Clears the entry of the round before, which may be a folder. For a link it removes the link
    // itself and not its target.
    fs::remove_all(dir_ / "Listtext.Txt");
    input.make(dir_ / "Listtext.Txt");
    ToolProcess import("listimport");
    // The time limit turns an importer that hangs on its input into a failed check instead of a
    // test that never ends.
    EXPECT_EQ(100, import.FinishWithin(std::chrono::seconds(20))) << "killed while reading";
    EXPECT_EQ(std::string("\xF0 Reading Listtext.Txt\n") + input.line + "\n", import.out);
    EXPECT_EQ("Listtext.Txt: read error (100)\n", import.err);
    EXPECT_TRUE(before == ReadFileBytes(dir_ / "BrdKeep.Dat")) << "BrdKeep.Dat changed";
    // symlink_status looks at the entry itself and does not follow a link, so this proves that the
    // refused input was left in place.
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir_ / "Listtext.Txt")));
  }
}

TEST_F(ListImportTest, AListingWithoutABoardNameOrWithAListedNumberIsRefused) {
  struct Case {
    const char* name;
    std::string text;
    const char* line;
  };
  // The name of blanks and controls shows that the check comes after cleaning: ESC and BEL are
  // dropped, the tab becomes a space, and the blanks that remain are no name.
  const Case cases[] = {
      {"an empty file", "", "Listtext.Txt gives no board name"},
      {"three empty lines", "\r\n\r\n\r\n", "Listtext.Txt gives no board name"},
      {"a board name of blanks and controls", "  \x1b\x07 \t\r\nSysop\r\n",
       "Listtext.Txt gives no board name"},
      // Built-in listing 2 has (503) 555-0142.
      {"the number of listing 2", "Another Board\r\nSysop\r\n503\r\n555\r\n0142\r\n",
       "Duplicate phone number found: listing 2 has (503) 555-0142"},
  };
  WriteDatabase(4);
  const std::string before = ReadFileBytes(dir_ / "BrdKeep.Dat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(dir_ / "Listtext.Txt", c.text);
    ToolRun run = RunToolProcess("listimport");
    EXPECT_EQ(1, run.code) << run.err;
    EXPECT_EQ(
        std::string("\xF0 Reading Listtext.Txt\n\a\a\a\xF0 ") + c.line + ": nothing was added!\n",
        run.out);
    EXPECT_TRUE(before == ReadFileBytes(dir_ / "BrdKeep.Dat")) << "BrdKeep.Dat changed";
    EXPECT_EQ(c.text, ReadFileBytes(dir_ / "Listtext.Txt")) << "kept for the sysop to mend";
  }
  // The same number in another spelling is another number, as in the door's add.
  WriteFileBytes(dir_ / "Listtext.Txt", "Another Board\r\nSysop\r\n503\r\n555\r\n142\r\n");
  EXPECT_EQ(0, RunToolProcess("listimport").code);
  EXPECT_EQ(5u * 1325, fs::file_size(dir_ / "BrdKeep.Dat"));
}

TEST_F(ListImportTest, TheStoredListingCarriesNoControlBytes) {
  WriteDatabase(4);
  WriteFileBytes(dir_ / "Listtext.Txt",
                 "\x1b[2JBoard\r\n\x1b]0;x\aSysop\r\n813\r\n555\r\n1234\r\nTown\x1b[6n\r\n");
  ToolRun run = RunToolProcess("listimport");
  ASSERT_EQ(0, run.code) << run.err;
  // Four records were there, so the new one is the fifth and starts at byte 4 * 1325.
  ListingRecord stored =
      DecodeListing(RecordBytes<1325>(ReadFileBytes(dir_ / "BrdKeep.Dat"), 4 * 1325));
  EXPECT_EQ("[2JBoard", stored.BoardName);
  EXPECT_EQ("]0;xSysop", stored.SysopName);
  EXPECT_EQ("Town[6n", stored.City);
}

TEST_F(ListImportTest, ALockKeptPastTheWaitEndsTheImportWithNothingWritten) {
  WriteDatabase(4);
  WriteListtext(24);
  const std::string before = ReadFileBytes(dir_ / "BrdKeep.Dat");
  ListingFileLock other_node(Env.working_folder);
  // The child process takes its copy of the environment when it starts, so the variable must be
  // set before that. It can be removed right after, which keeps the short wait of 300 ms out of
  // later tests.
  setenv("BOARDKEEP_TEST_LOCK_WAIT_MS", "300", 1);
  ToolProcess import("listimport");
  unsetenv("BOARDKEEP_TEST_LOCK_WAIT_MS");
  EXPECT_EQ(1, import.FinishWithin(std::chrono::seconds(20))) << "killed while waiting";
  EXPECT_EQ(
      "\xF0 Reading Listtext.Txt\n\a\a\a\xF0 BrdKeep.Dat stayed locked by another node for 300 "
      "ms: nothing was added!\n",
      import.out);
  EXPECT_TRUE(before == ReadFileBytes(dir_ / "BrdKeep.Dat")) << "BrdKeep.Dat changed";
  EXPECT_TRUE(fs::exists(dir_ / "Listtext.Txt"));
}

}  // namespace
}  // namespace bk
