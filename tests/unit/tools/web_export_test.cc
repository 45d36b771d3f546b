// boardkeep-export in-process: which records it reads, the text conversions, the JSON fields,
// the page's escaping, the replacing write and the command line.
#include "tools/export/web_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "door/base/ending.h"
#include "door/data/listing_db.h"
#include "tests/unit/door_test.h"
#include "tests/unit/listings/sample_listing.h"

namespace bk {
namespace {

// Checks the export by calling its functions directly: a case builds its input, calls one function
// and compares what comes back, with no process started. Cases about files use the fixture and put
// bytes into its folder `dir_`; the others pass their input straight in. Listings start from
// SampleListing with a few fields changed, so an expected value that a case does not set is the
// sample's. An error that ends the program is caught by RunUntilEnd, whose result is compared with
// a DOS error. RecordBytes gives the on-disk form of one listing, and joining several of them
// makes a list file.
std::string RecordBytes(ListingRecord r, int16_t number, int16_t status) {
  r.RecordNumber = number;
  r.Status = status;
  ListingBytes b = EncodeListing(r);
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// Used by the cases that need a folder on disk; the text, JSON, page and argument cases stand in
// plain suites, since they touch no file.
class WebExportTest : public DoorTest {};

// Five records are written and three must come back, numbered 1, 3 and 4: status 0 drops the
// second, and the fifth is cut to 900 bytes, so it is a trailing part and not a record.
TEST_F(WebExportTest, ReadsEveryLiveRecordInOrderAndNoTrailingPart) {
  ListingRecord deleted = SampleListing();
  deleted.BoardName = "Gone";
  // Status 7 is no value the door writes, but such a record is shown by the door's browse.
  WriteFileBytes(dir_ / kListingFileName,
                 RecordBytes(SampleListing(), 1, kStatusBuiltIn) + RecordBytes(deleted, 2, 0) +
                     RecordBytes(SampleListing(), 3, kStatusEntered) +
                     RecordBytes(SampleListing(), 4, 7) +
                     RecordBytes(SampleListing(), 5, kStatusEntered).substr(0, 900));
  std::vector<ListingRecord> live = ReadLiveListings();
  ASSERT_EQ(3u, live.size());
  EXPECT_EQ(1, live[0].RecordNumber);
  EXPECT_EQ(3, live[1].RecordNumber);
  EXPECT_EQ(4, live[2].RecordNumber);
  // The whole record is compared, not only its number. Record 3 lies behind the dropped one, so it
  // decodes correctly only if the reader steps over a deleted record's full length.
  ListingRecord expected = SampleListing();
  expected.RecordNumber = 3;
  expected.Status = kStatusEntered;
  EXPECT_EQ(expected, live[1]);
}

TEST_F(WebExportTest, AMissingFileOrAFifoEndsWithItsErrorAndNeverBlocks) {
  // This call must come before mkfifo, while the name does not exist yet. Afterwards the name is a
  // FIFO with no writer, where a plain blocking open for reading would hang the test instead of
  // giving an error.
  EXPECT_EQ(kDosFileNotFound, RunUntilEnd([] { ReadLiveListings(); }));
  ASSERT_EQ(0, ::mkfifo((dir_ / kListingFileName).c_str(), 0644));
  EXPECT_EQ(kDosAccessDenied, RunUntilEnd([] { ReadLiveListings(); }));
}

// Control bytes count as glyphs here, not as controls: 0x0A becomes U+25D9, and only NUL turns
// into a space. That case passes its length, 4, because a string built from the bare literal would
// stop at the leading NUL.
TEST(WebExportTextTest, Cp437BytesBecomeTheirGlyphsInUtf8) {
  struct Case {
    std::string cp437;
    std::string utf8;
  } cases[] = {
      {"Plain ASCII 123", "Plain ASCII 123"},
      {"\x01\x02", "\u263A\u263B"},  // the faces
      {std::string("\x00\x0A\x0D\x1B", 4), " \u25D9\u266A\u2190"},
      {"\x7F", "\u2302"},
      {"\xB0\xB1\xB2\xDB", "\u2591\u2592\u2593\u2588"},
      {"\xC9\xCD\xBB", "\u2554\u2550\u2557"},
      {"M\x81nchen Stra\xE1"
       "e",
       "M\u00FCnchen Stra\u00DF"
       "e"},
      {"\xFF", "\u00A0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.utf8, Cp437ToUtf8(c.cp437)) << c.cp437;
}

TEST(WebExportTextTest, MarkupCharactersAreEscaped) {
  // An entity already in the text is escaped again, `&amp;` to `&amp;amp;`, so a text must go
  // through EscapeHtml exactly once.
  EXPECT_EQ("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &quot;a&quot; &amp;amp;",
            EscapeHtml("<script>alert('x')</script> \"a\" &amp;"));
  // Characters beyond ASCII pass unchanged, so text already converted to UTF-8 can be escaped
  // afterwards.
  EXPECT_EQ("plain \u2588", EscapeHtml("plain \u2588"));
}

// Only the ESC byte of a terminal sequence goes; its printable rest, such as `[2J`, stays as text.
// Each byte of an ill-formed sequence gives one U+FFFD: the overlong C0 AF gives two, the
// surrogate ED A0 80 three, F4 90 80 80 (past U+10FFFF) four, and the cut-off E2 96 two.
TEST(WebExportTextTest, ABannersTextKeepsPrintableUtf8Only) {
  struct Case {
    std::string banner;
    std::string kept;
  } cases[] = {
      {"Mystic BBS v1.12 A48", "Mystic BBS v1.12 A48"},
      {"\x1b[2J\x1b]0;title\x07Synchronet\r\n", "[2J]0;titleSynchronet"},
      {"caf\xC3\xA9 \xE2\x96\x88", "caf\u00E9 \u2588"},
      {"\xC2\x9B"
       "6n\x7F",
       "6n"},                          // a C1 control sequence introducer, DEL
      {"\xE9t\xE9", "\uFFFDt\uFFFD"},  // Latin-1, not UTF-8
      {"\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xE2\x96",
       "\uFFFD\uFFFD \uFFFD\uFFFD\uFFFD \uFFFD\uFFFD\uFFFD\uFFFD \uFFFD\uFFFD"},
      {std::string("a\0b", 3), "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.kept, BannerText(c.banner)) << c.banner;
}

TEST(WebExportJsonTest, EveryShownFieldUnderItsName) {
  ListingRecord r = SampleListing();
  r.RecordNumber = 12;
  // Shade blocks, an accented letter, markup and quotes in one name: the JSON must carry the
  // converted characters but leave `<` and `&` as typed, because HTML escaping belongs to the
  // page.
  r.BoardName = "\xB2\xB2 <Caf\x82> \"&\"";
  r.PayRequired = 2;  // anything but 1 is free access
  r.AdFile = "none";
  // Gaps stay in place: five comments go in and five come out, so a reader can rely on the
  // position of each.
  r.Comment = {"", "Second", "", "", "\x01"};
  // The second listing keeps the sample's payment and ad file, which shows the other outcome of
  // both fields: true, and a file name instead of null.
  ListingRecord paid = SampleListing();
  paid.RecordNumber = 13;
  // Parsing the text back compares values, so the test does not depend on spacing, key order or
  // the way characters are escaped.
  nlohmann::json all = nlohmann::json::parse(ListingsJson({r, paid}));
  ASSERT_TRUE(all.is_array());
  ASSERT_EQ(2u, all.size());
  const nlohmann::json& o = all[0];
  EXPECT_EQ(12, o["record"]);
  EXPECT_EQ("\u2593\u2593 <Caf\u00E9> \"&\"", o["board_name"]);
  EXPECT_EQ("(813) 555-1234", o["phone"]);
  EXPECT_EQ("813", o["area_code"]);
  EXPECT_EQ("555", o["exchange"]);
  EXPECT_EQ("1234", o["last_four"]);
  EXPECT_EQ(4, o["nodes"]);
  EXPECT_EQ("Tampa", o["city"]);
  EXPECT_EQ("FL", o["state"]);
  EXPECT_EQ(2400, o["min_baud"]);
  EXPECT_EQ(14400, o["max_baud"]);
  EXPECT_EQ("2400 - 14400", o["baud_range"]);
  EXPECT_EQ("Wildcat 4.0", o["software"]);
  EXPECT_EQ("Wildcat", o["software_name"]);
  EXPECT_EQ("4.0", o["software_version"]);
  EXPECT_EQ(false, o["pay_required"]);
  EXPECT_EQ("$10 a year", o["pay_rate"]);
  EXPECT_EQ(nlohmann::json::array({"", "Second", "", "", "\u263A"}), o["comments"]);
  EXPECT_TRUE(o["ad_file"].is_null());
  EXPECT_EQ("Joe Caller", o["info_by"]);
  EXPECT_EQ(kStatusEntered, o["status"]);
  EXPECT_EQ(true, all[1]["pay_required"]);
  EXPECT_EQ("NEWS.ZIP", all[1]["ad_file"]);
  // An empty list must still be an array, with `[]` at the very start of the text.
  EXPECT_EQ(0u, ListingsJson({}).find("[]"));
}

// What a hostile caller could type into the texts the page shows.
TEST(WebExportPageTest, NothingTypedBecomesMarkup) {
  ListingRecord r = SampleListing();
  r.RecordNumber = 1;
  r.BoardName = "<script>alert(1)</script>";
  r.City = "\"><img src=x onerror=alert(2)>";
  r.Comment = {"</td></tr></table><b>bold</b>", "' onmouseover='x", "", "", ""};
  r.AdFile = "<i>.ZIP";
  std::string page = ListingsPage({r}, "Evil <b>Board</b> & Co", 0);
  // One raw piece for each way out of the text: a tag in the name, a quote closing an attribute,
  // tags in a comment, the board's title and the ad file, and an apostrophe before an event
  // handler.
  for (std::string_view raw : {"<script>alert", "<img", "<b>", "<i>", "' onmouseover"}) {
    EXPECT_EQ(std::string::npos, page.find(raw)) << raw;
  }
  // Absence alone would also hold if the page dropped these texts, so their escaped forms must be
  // present.
  EXPECT_NE(std::string::npos, page.find("&lt;script&gt;alert(1)&lt;/script&gt;"));
  EXPECT_NE(std::string::npos, page.find("&quot;&gt;&lt;img src=x onerror=alert(2)&gt;"));
  EXPECT_NE(std::string::npos, page.find("<h1>Evil &lt;b&gt;Board&lt;/b&gt; &amp; Co"));
  // Only the page's own two scripts, and one row.
  size_t scripts = 0;
  for (size_t at = page.find("<script"); at != std::string::npos; at = page.find("<script", at + 1))
    ++scripts;
  EXPECT_EQ(2u, scripts);
  // The first and the last place where a row opens are the same, so typed text has not opened a
  // second row.
  EXPECT_EQ(page.find("<tr data-q="), page.rfind("<tr data-q="));
}

TEST(WebExportPageTest, TheCardsWordsForFreeAccessAndNoComments) {
  ListingRecord r = SampleListing();
  r.PayRequired = 0;
  r.Comment = {};
  r.AdFile = "";
  // The time is in seconds since 1970, so 86400 is exactly one day and must show as 1970-01-02.
  // The empty board name brings the title `BBS List`.
  std::string page = ListingsPage({r}, "", 86400);
  EXPECT_NE(std::string::npos, page.find("<td>Free Access</td>"));
  // The sample still holds its rate; with payment off, the page must not show it.
  EXPECT_EQ(std::string::npos, page.find("$10 a year"));
  EXPECT_NE(std::string::npos, page.find("<td>None!</td><td>None!</td>"));  // comments, ad
  EXPECT_NE(std::string::npos, page.find("datetime=\"1970-01-02T00:00:00Z\""));
  EXPECT_NE(std::string::npos, page.find("<title>BBS List</title>"));
}

TEST_F(WebExportTest, TheReplacingWriteSwapsWholeFiles) {
  const std::string path = (dir_ / "list.json").string();
  WriteFileBytes(path, "old");
  // Opened before the write, this descriptor stays on the old file. Had the new contents been
  // written into the same file, the read below would see them.
  int old_fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(old_fd, 0);
  // A fixed mask makes the 0644 expected below independent of the mask the test was started with;
  // the old one is put back right after the write.
  mode_t mask = ::umask(022);
  FileStatus status = WriteReplacing(path, "new contents");
  ::umask(mask);
  ASSERT_TRUE(status.ok()) << status.operation << " " << status.dos_error;
  EXPECT_EQ("new contents", ReadFileBytes(path));
  // A reader that had the old file open still reads the old file whole.
  char buf[16] = {};
  EXPECT_EQ(3, ::pread(old_fd, buf, sizeof buf, 0));
  EXPECT_STREQ("old", buf);
  ::close(old_fd);
  struct stat st;
  ASSERT_EQ(0, ::stat(path.c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 0777);
  int entries = 0;
  // Only the target may remain in the folder, so a temporary file left over would make the count
  // 2.
  for (const auto& e : std::filesystem::directory_iterator(dir_)) entries += e.is_regular_file();
  EXPECT_EQ(1, entries) << "a temporary file was left behind";

  FileStatus missing = WriteReplacing((dir_ / "no-such-folder" / "x.json").string(), "x");
  EXPECT_EQ(kDosFileNotFound, missing.dos_error);
}

TEST_F(WebExportTest, TheBoardNameIsLineThreeOfTheConfiguration) {
  // Line ends with and without a carriage return are both covered. The name comes back in its
  // original bytes, 0xB1 included, not yet converted to UTF-8.
  WriteFileBytes(dir_ / "door.cfg", "GAP\r\nC:\\BBS\r\nThe \xB1 Board\r\nA Sysop\r\n0\r\n");
  EXPECT_EQ("The \xB1 Board", BoardNameFromConfig((dir_ / "door.cfg").string()));
  // Two lines only: a configuration that is too short gives an empty name, while a missing one
  // ends with an error.
  WriteFileBytes(dir_ / "short.cfg", "GAP\n.\n");
  EXPECT_EQ("", BoardNameFromConfig((dir_ / "short.cfg").string()));
  EXPECT_EQ(kDosFileNotFound,
            RunUntilEnd([&] { BoardNameFromConfig((dir_ / "none.cfg").string()); }));
}

TEST(WebExportArgsTest, OptionsAndTheirFaults) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // "" when the line is right
  } cases[] = {
      {{"--html", "web"}, ""},
      {{"--json", "l.json", "--folder", "/bbs", "--config", "n.cfg", "--html", "w"}, ""},
      {{"--syncterm", "s.lst"}, ""},
      {{"--sbbslist", "l.json", "--folder", "/bbs"}, ""},
      {{}, "nothing to write: give --html DIR, --json FILE, --syncterm FILE or --sbbslist FILE"},
      {{"--folder", "/bbs"},
       "nothing to write: give --html DIR, --json FILE, --syncterm FILE or --sbbslist FILE"},
      {{"--syncterm", "a", "--syncterm", "b"}, "--syncterm is given twice"},
      {{"--html"}, "--html needs a value"},
      {{"--json", ""}, "--json needs a value"},
      {{"--html", "a", "--html", "b"}, "--html is given twice"},
      {{"--htm", "a"}, "unknown option '--htm'"},
      {{"--hide-down", "--html", "w"}, ""},
      {{"--json", "l.json", "--hide-down"}, "--hide-down is for the page: give --html DIR"},
  };
  // Each case gets a fresh error string. The text and the result must agree: options come back
  // exactly when the error is empty.
  for (const Case& c : cases) {
    std::string error;
    std::optional<ExportOptions> o = ParseExportArgs(c.args, &error);
    EXPECT_EQ(c.error, error);
    EXPECT_EQ(c.error.empty(), o.has_value());
  }
  std::string error;
  std::optional<ExportOptions> o =
      ParseExportArgs({"--json", "l.json", "--folder", "/bbs", "--config", "n.cfg"}, &error);
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ("l.json", o->json_file);
  EXPECT_EQ("/bbs", o->folder);
  EXPECT_EQ("n.cfg", o->config);
  // An output that was not asked for leaves its option empty.
  EXPECT_EQ("", o->html_dir);
}

}  // namespace
}  // namespace bk
