// Ads: which names reach a command line, the download from a stored name, and the upload's name
// question with its refusals, its uniqueness scan over the real file and its early write.
#include "door/listings/ads.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "door/base/text.h"
#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "door/data/listing_record.h"
#include "door/data/protocol_table.h"
#include "door/listings/list_download.h"
#include "door/runtime/call_state.h"
#include "door/runtime/door_log.h"
#include "door/runtime/environment.h"
#include "door/runtime/program_path.h"
#include "tests/unit/door_test.h"

namespace bk {
namespace {

namespace L = listing_layout;

// The escape sequences are matched byte for byte, so a test that joins them with text also fixes
// the order in which the colours are sent. The \xaf in the prompt is one code page 437 byte, not
// UTF-8.
const std::string kCyan = "\x1b[0;36;40m";
const std::string kMenuText = "\x1b[0;34;40m";
const std::string kInput = "\x1b[0;1;34;40m";
const std::string kPrompt = "Enter the name of the file \xaf ";
const std::string kDuplicate = "That filename is already in use, please use another";
const std::string kWildcards = "WildCards NOT Allowed!!!";

// Leaves RecordNumber unset, because WriteDatabase numbers the records by their place in the file.
// A test that never writes a database gets an unnumbered listing.
ListingRecord Listing(const std::string& board, const std::string& ad,
                      int16_t status = kStatusEntered) {
  ListingRecord l;
  l.BoardName = board;
  l.PhoneText = "(813) 555-0100";
  l.InfoBy = "Joe Caller";
  l.Status = status;
  l.AdFile = ad;
  return l;
}

// The search resumes one character after each hit, so overlapping hits would each count: "aa"
// occurs twice in "aaa". The notices and prompts counted here cannot overlap themselves.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Puts a remote caller with ANSI off in front of the ad functions. Keys go in through the fake
// line, and results are read from three places: the text sent, the recorded program calls and the
// bytes of the database file. NamePromptInBothLooks turns ANSI back on for itself.
class AdsTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    GoRemote();
    Call.AnsiEnabled = false;
  }

  // BrdKeep.Dat with these records numbered 1..; CurrentListing becomes record `current` as read.
  void WriteDatabase(std::vector<ListingRecord> records, int current = 0) {
    std::string bytes;
    for (size_t i = 0; i < records.size(); ++i) {
      // The records arrive by value so that they can be numbered here. The vector's index 0
      // becomes record 1, the numbering that StoredAdFile and `current` use.
      records[i].RecordNumber = static_cast<int16_t>(i + 1);
      ListingBytes b = EncodeListing(records[i]);
      bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    WriteFileBytes(dir_ / kListingFileName, bytes);
    // Copied after the numbering, so CurrentListing carries the record number of its slot. With
    // `current` at 0 it is left as it was.
    if (current > 0) CurrentListing = records[current - 1];
  }

  std::string FileBytes() const { return ReadFileBytes(dir_ / kListingFileName); }

  // The AdFile of record n as it is on disk, read at its offset.
  std::string StoredAdFile(int n) const {
    const std::string bytes = FileBytes();
    // Record 1 starts at offset 0, so record 2 starts one kRecordSize in. The field begins with a
    // length byte and its text follows.
    const size_t at = (n - 1) * L::kRecordSize + L::kAdFile;
    // The cast to uint8_t matters where char is signed: a length byte above 127 would turn
    // negative and then become a huge count. The checked at() throws if the file is too short to
    // hold the record.
    return bytes.substr(at + 1, static_cast<uint8_t>(bytes.at(at)));
  }

  // All keys are queued before the body starts, and -1 means that it returned by itself. Too few
  // keys therefore fail the test, while keys left unread are not noticed here.
  void RunWithKeys(const std::string& keys, const std::function<void()>& body) {
    line_->Feed(keys);
    EXPECT_EQ(-1, RunUntilEnd(body)) << "the door ended: it waited for more keys than typed";
  }
};

TEST(PlainFileNameTest, OnlyAPlainNameIsOne) {
  // These reach the limits from inside: eight characters before the dot and three after, a digit
  // in front, and a hyphen or underscore anywhere but first. "none" passes as a name; that it
  // means no ad is decided elsewhere, as AcceptedNamesOfEveryShape shows.
  for (const char* name : {"NEWS.ZIP", "news.zip", "AD-1", "A", "12345678.123", "a_b.c", "9LIVES",
                           "X.-_", "none", "Z-", "AB.C1"}) {
    EXPECT_TRUE(IsPlainFileName(name)) << name;
  }
  // Each name breaks the rule in its own way: nine characters before the dot, four after it, a dot
  // with nothing behind it, a second dot, a drive or path character, a space, a wildcard, a high
  // byte or a control byte. A leading hyphen matters because a program could read such a name as
  // an option.
  for (const char* name :
       {"",          ".ZIP",  "-OPT",       "-r",    "_X",       "123456789", "NEWS.ZIPX", "NEWS.",
        "NEWS..ZIP", "A.B.C", "C:NEWS.ZIP", "..\\X", "..",       "ADS\\X",    "a/b",       "MY AD",
        "NEWS.ZI P", " NEWS", "*.ZIP",      "N?WS",  "\x81NEWS", "NE\tWS",    "NEWS.ZIP\r"}) {
    EXPECT_FALSE(IsPlainFileName(name)) << name;
  }
}

TEST_F(AdsTest, DownloadSendsOnlyAPlainStoredName) {
  struct StoredCase {
    const char* ad;
    bool sent;
  };
  const StoredCase cases[] = {
      {"NEWS.ZIP", true},    {"..\\..\\x", false}, {"-opt", false}, {"MY AD.ZIP", false},
      {"C:BOOT.INI", false}, {"a;rm -rf", false},  {"NONE", false}, {"", false},
      {"GONE.ZIP", false},  // a plain name whose file is not there
  };
  std::filesystem::create_directory(dir_ / "ADS");
  WriteFileBytes(dir_ / "ADS" / "NEWS.ZIP", "PK");
  WriteFileBytes(dir_ / "x", "not an ad");
  for (const StoredCase& c : cases) {
    SCOPED_TRACE(c.ad);
    programs_.calls.clear();
    CurrentListing = Listing("Board", c.ad);
    // A refused name gets no keys at all. If the protocol question were asked anyway, the door
    // would run out of input and RunWithKeys would fail.
    RunWithKeys(c.sent ? "d" : "", [] { DownloadAd(); });
    const std::string sent = TakeSent();
    if (c.sent) {
      // Asserted rather than expected, because the next check indexes the first call.
      ASSERT_EQ(1u, programs_.calls.size());
      EXPECT_EQ((std::vector<std::string>{"port", "1", "sz", "-r", "ADS\\NEWS.ZIP"}),
                programs_.calls[0].args);
    } else {
      EXPECT_TRUE(programs_.calls.empty());
      EXPECT_NE(std::string::npos, sent.find("No ad available to download!\r\n"));
      EXPECT_EQ(std::string::npos, sent.find("YModem-G")) << "no protocol question";
    }
  }
}

TEST_F(AdsTest, DownloadFindsTheAdWhateverTheLetterCaseOnDisk) {
  // Directory and file are lower case on disk while the record says NEWS.ZIP. On a case-sensitive
  // file system the plain path would miss them, so this needs a lookup that ignores case.
  std::filesystem::create_directory(dir_ / "ads");
  WriteFileBytes(dir_ / "ads" / "news.zip", "PK");
  CurrentListing = Listing("Board", "NEWS.ZIP");
  RunWithKeys("d", [] { DownloadAd(); });
  ASSERT_EQ(1u, programs_.calls.size());
  // The command line still carries the stored spelling, not the one found on disk.
  EXPECT_EQ("ADS\\NEWS.ZIP", programs_.calls[0].args.back());
}

TEST_F(AdsTest, DownloadWithoutAProtocolSendsNothing) {
  std::filesystem::create_directory(dir_ / "ADS");
  WriteFileBytes(dir_ / "ADS" / "NEWS.ZIP", "PK");
  CurrentListing = Listing("Board", "NEWS.ZIP");
  // The ad exists and its name is plain, so the key is the only reason left for no program to run.
  // Each key must also end the question at once, as no second key is supplied.
  for (const char* key : {"?", "q", "z"}) {
    RunWithKeys(key, [] { DownloadAd(); });
    EXPECT_TRUE(programs_.calls.empty()) << key;
  }
}

TEST_F(AdsTest, UploadProtocolAnswersWithoutAnEntry) {
  WriteDatabase({Listing("Board", "OLD.ZIP")}, 1);
  const std::string before = FileBytes();
  struct AnswerCase {
    const char* key;
    const char* ad_after;
  };
  // Only q empties the name, and only in memory: the file comparison below holds for all three
  // keys. The other two leave OLD.ZIP in place.
  for (const AnswerCase& c :
       {AnswerCase{"q", ""}, AnswerCase{"?", "OLD.ZIP"}, AnswerCase{"z", "OLD.ZIP"}}) {
    SCOPED_TRACE(c.key);
    // Put back on every round, since the q case has just emptied it.
    CurrentListing.AdFile = "OLD.ZIP";
    RunWithKeys(c.key, [] { UploadAd(CurrentListing); });
    EXPECT_EQ(c.ad_after, CurrentListing.AdFile);
    EXPECT_TRUE(programs_.calls.empty());
    EXPECT_EQ(before, FileBytes());
  }
}

TEST_F(AdsTest, AcceptedNameIsStoredUpperCaseBeforeTheTransfer) {
  WriteDatabase({Listing("One", "ONE.ZIP"), Listing("Two", ""), Listing("Three", "")}, 2);
  const std::string before = FileBytes();
  std::string stored_during;
  // The hook runs while the fake program is being called, so it sees the file as it stands at that
  // moment. A look after UploadAd returns could not tell an early write from a late one.
  programs_.on_run = [&](const FakePrograms::Call&) { stored_during = StoredAdFile(2); };
  // The a picks the first protocol, as the path check below confirms, and the rest is the answer
  // to the name question.
  RunWithKeys("anews.zip\r", [] { UploadAd(CurrentListing); });
  ASSERT_EQ(1u, programs_.calls.size());
  EXPECT_EQ(ProgramFilePath(Protocols.Protocol[0].Path), programs_.calls[0].path);
  EXPECT_EQ((std::vector<std::string>{"port", "1", "rx", "ADS\\NEWS.ZIP"}),
            programs_.calls[0].args);
  EXPECT_EQ("NEWS.ZIP", stored_during);
  EXPECT_EQ("NEWS.ZIP", CurrentListing.AdFile);
  // Only record 2 changed; the door leaves ADS\ to the transfer program.
  const std::string after = FileBytes();
  // The first kRecordSize bytes are record 1, and everything from 2 * kRecordSize on is record 3.
  // Record 2 is left out because its name has changed.
  EXPECT_EQ(before.substr(0, L::kRecordSize), after.substr(0, L::kRecordSize));
  EXPECT_EQ(before.substr(2 * L::kRecordSize), after.substr(2 * L::kRecordSize));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ADS"));
}

TEST_F(AdsTest, RefusedNamesAskAgain) {
  struct RefusalCase {
    const char* name;
    std::string keys;  // after "d" (ZModem)
    int wildcards;
    int duplicates;
    int not_plain;
    const char* stored;
  };
  // The second row types five bad names, C:NEWS.ZIP, ADS\X, MY AD, A.B.C and -r, hence five
  // refusals before ok.zip. The question mark draws the plain-filename notice, not the wildcard
  // one that the asterisk gets, and the bare Enter after it gives up.
  const RefusalCase cases[] = {
      {"wildcard", "*.ZIP\rok.zip\r", 1, 0, 0, "OK.ZIP"},
      {"not plain", "C:NEWS.ZIP\rADS\\X\rMY AD\rA.B.C\r-r\rok.zip\r", 0, 0, 5, "OK.ZIP"},
      {"wildcard after a duplicate", "taken.zip\r*.zip\rnew.zip\r", 1, 1, 0, "NEW.ZIP"},
      {"a question mark", "N?WS.ZIP\r\r", 0, 0, 1, ""},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteDatabase({Listing("Taken", "TAKEN.ZIP"), Listing("Mine", "")}, 2);
    programs_.calls.clear();
    // Throws away what the previous case sent, so that the counts below cover this case alone.
    TakeSent();
    RunWithKeys("d" + c.keys, [] { UploadAd(CurrentListing); });
    const std::string sent = TakeSent();
    EXPECT_EQ(c.wildcards, Count(sent, kWildcards));
    EXPECT_EQ(c.duplicates, Count(sent, kDuplicate));
    EXPECT_EQ(c.not_plain, Count(sent, "Please use a plain filename"));
    // Each refusal asks once more, on top of the first prompt. The second row gives 0 + 0 + 5 + 1
    // = 6 prompts, the third 1 + 1 + 0 + 1 = 3.
    EXPECT_EQ(c.wildcards + c.duplicates + c.not_plain + 1, Count(sent, kPrompt));
    EXPECT_EQ(c.stored, CurrentListing.AdFile);
    EXPECT_EQ(c.stored, StoredAdFile(2));
    // A nonempty expected name means that one was accepted in the end, and only then does the
    // transfer program run, once.
    EXPECT_EQ(*c.stored ? 1u : 0u, programs_.calls.size());
  }
}

TEST_F(AdsTest, UniquenessScanCountsEveryRecordHoldingTheName) {
  // Deleted and built-in records count, in any letter case; the listing's own stored copy too.
  WriteDatabase({Listing("Deleted", "DUP.ZIP", kStatusDeleted), Listing("Live", "dup.zip"),
                 Listing("Built in", "Dup.Zip", kStatusBuiltIn), Listing("Other", "OTHER.ZIP"),
                 Listing("Mine", "OLD.ZIP")},
                5);
  CurrentListing.AdFile = "";  // the form emptied it; the file still holds OLD.ZIP
  const std::string before = FileBytes();
  const int64_t start = clock_.NowMs();
  // dup.zip meets records 1, 2 and 3 and draws three notices, then old.zip meets the listing's own
  // stored copy in record 5 and draws one. The last Enter gives up.
  RunWithKeys("ddup.zip\rold.zip\r\r", [] { UploadAd(CurrentListing); });
  const std::string sent = TakeSent();
  EXPECT_EQ(4, Count(sent, kDuplicate));
  // Time is read from the test's clock. Four notices must take at least 4 * 2000 = 8000 ms between
  // them, so the pause belongs to each notice and not to each typed name.
  EXPECT_GE(clock_.NowMs() - start, 4 * 2000);
  // One prompt each for dup.zip, old.zip and the empty answer: the three notices for dup.zip still
  // lead to a single new question.
  EXPECT_EQ(3, Count(sent, kPrompt));
  EXPECT_TRUE(programs_.calls.empty());
  EXPECT_EQ("", CurrentListing.AdFile);
  EXPECT_EQ(before, FileBytes());
}

TEST_F(AdsTest, AcceptedNamesOfEveryShape) {
  struct NameCase {
    const char* typed;
    const char* stored;
    bool has_ad;
  };
  // "none" is free when no record holds it; the listing then has no ad. The prompt stops
  // taking characters at twelve.
  const NameCase cases[] = {
      {"news.zip", "NEWS.ZIP", true},
      {"AD-1", "AD-1", true},
      {"none", "NONE", false},
      {"abcdefgh.zipx", "ABCDEFGH.ZIP", true},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.typed);
    WriteDatabase({Listing("Mine", "")}, 1);
    programs_.calls.clear();
    // The thirteenth character of abcdefgh.zipx is dropped, which leaves ABCDEFGH.ZIP. Taken
    // whole, its four-character extension would be refused and the keys would run out.
    RunWithKeys(std::string("d") + c.typed + "\r", [] { UploadAd(CurrentListing); });
    // The transfer runs for NONE as well. Only HasAd treats that stored name as having no ad.
    ASSERT_EQ(1u, programs_.calls.size());
    EXPECT_EQ(std::string("ADS\\") + c.stored, programs_.calls[0].args.back());
    EXPECT_EQ(c.stored, StoredAdFile(1));
    EXPECT_EQ(c.has_ad, HasAd(CurrentListing));
  }
}

// Enter at the name question keeps the old ad, unlike q at the protocol question, which empties
// AdFile in memory.
TEST_F(AdsTest, EmptyNameLeavesEverythingAsItWas) {
  WriteDatabase({Listing("Mine", "KEEP.ZIP")}, 1);
  const std::string before = FileBytes();
  RunWithKeys("d\r", [] { UploadAd(CurrentListing); });
  EXPECT_EQ("KEEP.ZIP", CurrentListing.AdFile);
  EXPECT_TRUE(programs_.calls.empty());
  EXPECT_EQ(before, FileBytes());
}

TEST_F(AdsTest, NamePromptInBothLooks) {
  Call.AnsiEnabled = true;
  WriteDatabase({Listing("Mine", "")}, 1);
  RunWithKeys("d\r", [] { UploadAd(CurrentListing); });
  std::string sent = TakeSent();
  // The text is 16 characters long, so 32 spaces centre it on an 80-column line: (80 - 16) / 2 =
  // 32.
  const std::string abort_line = std::string(32, ' ') + "[ENTER] to abort";
  // Two colours in a row, cyan and then the menu colour, are expected as sent; a writer that
  // dropped the overridden one would fail here.
  const std::string plain =
      kCyan + abort_line + "\x1b[0;37;40m\r\n" + kCyan + kMenuText + kPrompt + kInput;
  EXPECT_NE(std::string::npos, sent.find("\x1b[2J"));
  EXPECT_NE(std::string::npos, sent.find(plain)) << sent;

  Colors.ExtendedAnsi = 1;
  RunWithKeys("d\r", [] { UploadAd(CurrentListing); });
  sent = TakeSent();
  // The extended look places the cursor at row 6, column 18 before the prompt, where the plain
  // look writes it on the line after the abort text.
  const std::string art =
      kCyan + abort_line + "\x1b[0;37;40m\r\n" + kCyan + "\x1b[6;18H\x1b[0;34;47m" + kPrompt;
  EXPECT_NE(std::string::npos, sent.find(art)) << sent;
}

TEST_F(AdsTest, AFailedAdTransferTellsTheCallerAndTheLog) {
  Env.log_target = kDefaultLogName;
  std::filesystem::create_directory(dir_ / "ADS");
  const std::string failed = CenterText(kTransferFailedText) + "\r\n";
  struct AdCase {
    const char* name;
    bool upload;
    int status;          // the protocol program's exit status, -1 never started
    bool file_arrives;   // an upload's file is in ADS\ afterwards
    std::string logged;  // "" when nothing is logged and the caller is not told
  };
  // The upload rows show that both signs of success are needed: status 0 without a file fails, and
  // so does status 2 with one. The logged commands stop before the path argument, which is how the
  // ad's name stays out of the log.
  const AdCase cases[] = {
      {"a download that works", false, 0, true, ""},
      {"a download whose program fails", false, 1, true,
       "node - TRANSFER sending the ad of record 1 failed (exit status 1): "
       "c:\\bbs\\protocol\\dsz.exe port 1 sz -r"},
      {"an upload that works", true, 0, true, ""},
      {"an upload whose file never arrives", true, 0, false,
       "node - TRANSFER receiving the ad of record 2 failed (no file arrived): "
       "c:\\bbs\\protocol\\dsz.exe port 1 rx"},
      {"an upload whose program cannot start", true, -1, false,
       "node - TRANSFER receiving the ad of record 2 failed (could not be started): "
       "c:\\bbs\\protocol\\dsz.exe port 1 rx"},
      {"an upload whose program fails after the file came", true, 2, true,
       "node - TRANSFER receiving the ad of record 2 failed (exit status 2): "
       "c:\\bbs\\protocol\\dsz.exe port 1 rx"},
  };
  for (const AdCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing a file that is not there is no error, so the first round passes too. A log from the
    // previous case would add its line to this one's.
    std::filesystem::remove(dir_ / kDefaultLogName);
    // A file left by an earlier upload would make the next one look as if it had arrived.
    std::filesystem::remove(dir_ / "ADS" / "MYBOARD.ZIP");
    WriteFileBytes(dir_ / "ADS" / "NEWS.ZIP", "PK");
    WriteDatabase({Listing("One", "NEWS.ZIP"), Listing("Two", "")}, c.upload ? 2 : 1);
    programs_.calls.clear();
    programs_.result = c.status;
    programs_.on_run = [&](const FakePrograms::Call&) {
      if (c.upload && c.file_arrives) WriteFileBytes(dir_ / "ADS" / "MYBOARD.ZIP", "PK");
    };
    TakeSent();
    if (c.upload) {
      RunWithKeys("amyboard.zip\r", [] { UploadAd(CurrentListing); });
    } else {
      RunWithKeys("d", [] { DownloadAd(); });
    }
    ASSERT_EQ(1u, programs_.calls.size());
    const std::string sent = TakeSent();
    EXPECT_EQ(c.logged.empty() ? 0 : 1, Count(sent, failed));
    const std::vector<std::string> logged = LogBodies(dir_ / kDefaultLogName);
    EXPECT_EQ(c.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.logged},
              logged);
    // The name the caller typed is never in the log.
    for (const std::string& line : logged)
      EXPECT_EQ(std::string::npos, UpperCase(line).find("MYBOARD"));
  }
  // The hook holds references to this test's locals, so it must not outlive them.
  programs_.on_run = nullptr;
  programs_.result = 0;
}

}  // namespace
}  // namespace bk
