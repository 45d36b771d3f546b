// The directory formats' text helpers: host and port checks, board names for merging, the
// conversion to code page 437 and telling the formats apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/tools/directory_test_support.h"
#include "tools/directory/directory_formats.h"

namespace bk {
namespace {

TEST(DirectoryTextTest, ValidHostTakesNamesAndLiteralsOnly) {
  // The longest label allowed; one more letter, as in label63 + "a.example", makes the host
  // invalid.
  const std::string label63(63, 'a');
  // 4 labels of 63 and a 1-letter one: 4*64 + 1 = 257 bytes; 3*64 + 61 = 253.
  const std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  struct Case {
    // A std::string and not a C string, because one case has a zero byte inside. Its length of 12
    // is given by hand (3 + 1 + 8); cut at the zero it would be "bbs", which is a valid host.
    std::string host;
    bool valid;
  } cases[] = {
      {"bbs.example.com", true},
      {"localhost", true},
      {"bbs.example.com.", true},
      {"123.example", true},
      {"x-1.example", true},
      {"", false},
      {".", false},
      {"-bad.example", false},
      {"bad-.example", false},
      {"a..b", false},
      {".example", false},
      {"under_score.example", false},
      {"host name.example", false},
      {"bbs.example.com:23", false},
      {"caf\xC3\xA9.example", false},
      {std::string("bbs\0.example", 12), false},
      {label63 + ".example", true},
      {label63 + "a.example", false},
      {name253, true},
      {name253 + ".", true},
      {name253 + "b", false},
      {"192.0.2.7", true},
      {"256.0.2.7", false},  // all-digit top label, and no IPv4 address
      {"192.0.2", false},
      {"example.123", false},
      {"::1", true},
      {"2001:db8::23", true},
      {"2001:db8::23:", false},
      {"[::1]", false},
      {"::ffff:192.0.2.7", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    // One trailing dot is allowed and does not count towards the 253 bytes. Ports and brackets are
    // no part of a host, so callers must take them off first. A name whose last label is all
    // digits has to be a full IPv4 address, which is why "192.0.2" fails while "123.example"
    // passes.
    EXPECT_EQ(c.valid, ValidHost(c.host));
  }
  // Guards the sum the length cases rest on: three labels of 63 with their dots make 192, and 61
  // more make 253.
  EXPECT_EQ(253u, name253.size());
}

TEST(DirectoryTextTest, ValidPortIsOneTo65535) {
  // Both ends of the range, and below the numbers just outside them.
  for (int port : {1, 23, 65535}) EXPECT_TRUE(ValidPort(port)) << port;
  for (int port : {-1, 0, 65536, 100000}) EXPECT_FALSE(ValidPort(port)) << port;
}

TEST(DirectoryTextTest, NormalisedBoardNameFoldsAndStrips) {
  // A leading "the" and a trailing "bbs" go only as whole words, so "Theatre" and "BBSes" keep
  // theirs. "THE BBS" loses the article but not its last word: a name never shrinks to nothing,
  // which would make unrelated boards look equal. Case is folded beyond ASCII as well, for Latin,
  // Greek and Cyrillic letters, and a control character vanishes without leaving a space.
  struct Case {
    const char* name;
    const char* normalised;
  } cases[] = {
      {"The Copper Lantern BBS", "copper lantern"},
      {"  copper   LANTERN\t", "copper lantern"},
      {"the  copper lantern  bbs ", "copper lantern"},
      {"Theatre Nights", "theatre nights"},
      {"Lantern BBSes", "lantern bbses"},
      {"THE BBS", "bbs"},
      {"BBS", "bbs"},
      {"\xC3\x86R\xC3\x98 Caf\xC3\x89", "\xC3\xA6r\xC3\xB8 caf\xC3\xA9"},  // ÆRØ CafÉ
      {"\xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       "\xC5\x82\xC3\xB3"
       "d\xC5\xBA"},  // Łódź
      {"\xCE\x91\xCE\x98\xCE\x97\xCE\x9D\xCE\x91", "\xCE\xB1\xCE\xB8\xCE\xB7\xCE\xBD\xCE\xB1"},
      {"\xD0\x9C\xD0\x98\xD0\xA0", "\xD0\xBC\xD0\xB8\xD1\x80"},  // МИР
      {"Bell\x07Ringer", "bellringer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.normalised, NormalisedBoardName(c.name));
  }
}

TEST(DirectoryTextTest, Utf8ToCp437MapsWhatItCanAndNamesTheRest) {
  // Some literals are split because a hex escape takes in every hex digit after it: "\x85c" would
  // be read as one escape. Two characters may share a byte, as sharp s and beta do at E1, so the
  // conversion cannot be reversed exactly. A character without a form becomes one question mark
  // each time but is named once. Bytes that are not valid UTF-8 pass through unchanged, as text
  // already in code page 437.
  struct Case {
    const char* name;
    std::string utf8;
    std::string cp437;
    std::vector<std::string> unmapped;
  } cases[] = {
      {"ASCII", "Copper Lantern 23", "Copper Lantern 23", {}},
      {"accents", "Caf\xC3\xA9 M\xC3\xBCnchen", "Caf\x82 M\x81nchen", {}},
      {"box and blocks", "\xE2\x95\x90\xE2\x96\x88", "\xCD\xDB", {}},
      {"sharp s and its Greek look-alike", "\xC3\x9F\xCE\xB2", "\xE1\xE1", {}},
      {"no form",
       "\xE2\x82\xAC"
       "5 \xE2\x82\xAC",
       "?5 ?",
       {"U+20AC"}},
      {"a form at a control position", "\xE2\x98\xBA\xE2\x8C\x82", "??", {"U+263A", "U+2302"}},
      {"outside the BMP", "\xF0\x9F\x98\x80!", "?!", {"U+1F600"}},
      {"controls dropped",
       "a\x07\tb\x7F\xC2\x85"
       "c",
       "abc",
       {}},
      {"bytes outside UTF-8 stay", "\x82t\xE9 \xC3", "\x82t\xE9 \xC3", {}},
      {"overlong form stays bytes", "\xC0\xAF", "\xC0\xAF", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> unmapped;
    EXPECT_EQ(c.cp437, Utf8ToCp437(c.utf8, &unmapped));
    EXPECT_EQ(c.unmapped, unmapped);
    // The list is optional: with a null pointer the text comes out the same and the missing
    // characters go unnamed.
    EXPECT_EQ(c.cp437, Utf8ToCp437(c.utf8, nullptr));
  }
}

TEST(DirectoryTextTest, DetectsTheFormatByContent) {
  // The CSV is known by a bbsName column in the first line that is not blank, in any case or
  // order. A list and a section head both begin with a bracket, so what decides for SyncTERM is an
  // address key; "[A]" with only a Port is taken for JSON.
  struct Case {
    const char* name;
    std::string content;
    DirectoryFormat format;
  } cases[] = {
      {"CSV header", "bbsName, bbsSysop, TelnetAddress\nA,B,c.example\n",
       DirectoryFormat::kTelnetGuideCsv},
      {"CSV with BOM and quoted names", "\xEF\xBB\xBF\"bbsSysop\", \"bbsName\"\r\n",
       DirectoryFormat::kTelnetGuideCsv},
      {"CSV after blank lines", "\n\n  location,BBSNAME\n", DirectoryFormat::kTelnetGuideCsv},
      {"INI", "[Copper Lantern]\nAddress=lantern.example\n", DirectoryFormat::kSyncTermList},
      {"INI with BOM and odd case", "\xEF\xBB\xBF; mine\r\n[A]\r\n  address = a.example\r\n",
       DirectoryFormat::kSyncTermList},
      {"JSON array", "\n  [\n {\"name\": \"A\"}\n]\n", DirectoryFormat::kSbbsListJson},
      {"JSON array on one line", "[{\"name\":\"[x]\"}]", DirectoryFormat::kSbbsListJson},
      {"JSON object", "\xEF\xBB\xBF{\"name\": \"A\"}", DirectoryFormat::kSbbsListJson},
      {"sections without addresses", "[A]\nPort=23\n", DirectoryFormat::kSbbsListJson},
      {"empty", "", DirectoryFormat::kUnknown},
      {"blank", " \r\n\t\n", DirectoryFormat::kUnknown},
      {"CSV without bbsName", "name,address\nA,a.example\n", DirectoryFormat::kUnknown},
      {"bbsName not on the first line", "name\nbbsName\n", DirectoryFormat::kUnknown},
      {"prose", "A list of boards.\n", DirectoryFormat::kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Detection only picks a reader and does not vouch for the content: the bracketed text without
    // an address is called JSON though it would not parse.
    EXPECT_EQ(c.format, DetectDirectoryFormat(c.content));
  }
}

}  // namespace
}  // namespace bk
