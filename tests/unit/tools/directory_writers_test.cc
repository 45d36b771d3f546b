// Writing SyncTERM's list and Synchronet's JSON list: what another program reads in the written
// file, and that each reader gives back the boards its writer wrote.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "tests/unit/tools/directory_test_support.h"
#include "tools/directory/directory_formats.h"

namespace bk {
namespace {

// The sections of an INI text as Python's configparser reads it, in file order:
// [[section, {key: value}], ...]. Keys keep their letter case; duplicate sections are an error.
nlohmann::json ParsedByConfigparser(const std::string& ini) {
  // The folder and both file names are fixed, so each call overwrites what the call before left
  // there.
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "configparser";
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "syncterm.lst";
  // The stream is a temporary that is flushed and closed at the end of this statement, so the text
  // is complete on disk before Python opens it. Binary mode keeps its line ends byte for byte.
  std::ofstream(file, std::ios::binary) << ini;
  // With interpolation off a "%" in a value is plain text, and "=" as the sole delimiter leaves
  // colons alone. json.dumps escapes non-ASCII characters, so the output read back does not depend
  // on the locale.
  const std::string script =
      "import configparser, json, sys\n"
      "p = configparser.ConfigParser(interpolation=None, delimiters=('=',), strict=True)\n"
      "p.optionxform = str\n"
      "p.read(sys.argv[1], encoding='utf-8')\n"
      "print(json.dumps([[s, dict(p[s])] for s in p.sections()]))\n";
  const std::filesystem::path script_file = dir / "sections.py";
  std::ofstream(script_file) << script;
  const std::string command = "/usr/bin/python3 " + script_file.string() + " " + file.string();
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(nullptr, pipe);
  // ASSERT macros need a void function, so the failure is recorded above and the function returns
  // by hand. The null becomes a JSON null, which no expected array equals.
  if (pipe == nullptr) return nullptr;
  std::string out;
  char buf[4096];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, got);
  // The pipe is read to its end first; pclose then waits for Python and gives a wait status, not a
  // plain exit code. A strict parsing error, such as a duplicate section, ends Python with a
  // nonzero code.
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "configparser failed on:\n" << ini;
  // The last argument turns exceptions off: broken output gives a discarded value, which fails the
  // comparison in the caller instead of ending the test with a throw.
  return nlohmann::json::parse(out, nullptr, false);
}

// The first entry of a board takes the plain name, and a later one adds its connection type, then
// a number if that is taken too. Names that differ only in letter case count as taken, although
// configparser would accept both. A board with no service and no telephone number gets no section.
TEST(SyncTermWriterTest, ConfigparserReadsOneUniqueSectionAService) {
  // Two SSH services on one board bring out the number: the first becomes "Copper Lantern (SSH)",
  // the second "Copper Lantern (SSH) 2".
  DirectoryBoard lantern = Board("Copper Lantern", {{kTelnet, "lantern.example.net", 2323},
                                                    {kSsh, "lantern.example.net", 2222},
                                                    {kSsh, "2001:db8::9", 22}});
  lantern.location = "Tampa, FL";
  DirectoryBoard same_name = Board("copper lantern", {{kTelnet, "other.example", 23}});
  // Brackets would end a section header early and a line end would split it. Each bracket becomes
  // a parenthesis and CR and LF one space each, hence the two spaces in "Odd (Name)  Here".
  DirectoryBoard odd = Board("Odd [Name]\r\nHere", {{kRlogin, "odd.example", 513}});
  // The value holds a percent sign, a semicolon and a second "=". All must come back as text, with
  // the line split at its first "=" only.
  odd.location = "100% sure; really = yes";
  // A telephone number is dialled as a Modem entry of its own, under the board's name when the
  // board has no other.
  odd.phone = "+1 (503) 555-0142";
  DirectoryBoard dial_up = Board("Dial Tone", {});
  dial_up.phone = "555-0100";
  dial_up.location = "Salem, OR";
  const std::string written =
      WriteSyncTermList({lantern, same_name, Board("No Services", {}), odd, dial_up});

  // configparser gives every value as text, so the port is compared as a string. Modem entries
  // have no Port key and are spelled out below instead.
  auto section = [](const char* address, int port, const char* type, const char* comment) {
    return nlohmann::json{{"Address", address},
                          {"Port", std::to_string(port)},
                          {"ConnectionType", type},
                          {"Comment", comment}};
  };
  // The explicit array() calls matter: a brace list of pairs that each start with a string would
  // become a JSON object, which loses the order of the sections.
  const nlohmann::json expected = nlohmann::json::array({
      nlohmann::json::array(
          {"Copper Lantern", section("lantern.example.net", 2323, "Telnet", "Tampa, FL")}),
      nlohmann::json::array(
          {"Copper Lantern (SSH)", section("lantern.example.net", 2222, "SSH", "Tampa, FL")}),
      nlohmann::json::array(
          {"Copper Lantern (SSH) 2", section("2001:db8::9", 22, "SSH", "Tampa, FL")}),
      nlohmann::json::array(
          {"copper lantern (Telnet)", section("other.example", 23, "Telnet", "")}),
      nlohmann::json::array(
          {"Odd (Name)  Here", section("odd.example", 513, "RLogin", "100% sure; really = yes")}),
      nlohmann::json::array({"Odd (Name)  Here (Modem)",
                             {{"Address", "+1 (503) 555-0142"},
                              {"ConnectionType", "Modem"},
                              {"Comment", "100% sure; really = yes"}}}),
      nlohmann::json::array(
          {"Dial Tone",
           {{"Address", "555-0100"}, {"ConnectionType", "Modem"}, {"Comment", "Salem, OR"}}}),
  });
  EXPECT_EQ(expected, ParsedByConfigparser(written));
}

// Both sides are compared as parsed JSON, so key order and white space in the written text are
// free, while a missing or additional key fails.
TEST(SbbsJsonWriterTest, WritesTheShapeTheReaderTakes) {
  DirectoryBoard lantern =
      Board("Copper Lantern", {{kTelnet, "lantern.example.net", 2323}, {kRlogin, "::1", 513}});
  lantern.sysop = "Ada Quill";
  lantern.email = "ada@lantern.example";
  lantern.location = "Tampa, FL";
  lantern.software = "Lampwork 3";
  lantern.web = "https://lantern.example";
  lantern.description = {"one", "two"};
  lantern.nodes = 4;
  lantern.networks = {"FidoNet", "DOVE-Net"};
  // The telephone number is no field of its own in the JSON: it becomes a last "service" entry
  // with protocol Modem, the two rates and no port.
  lantern.phone = "(813) 555-1234";
  lantern.min_rate = 2400;
  lantern.max_rate = 33600;
  // A number without its line's speeds.
  DirectoryBoard dial_up = Board("Dial Tone", {});
  dial_up.phone = "555-0100";
  // Empty texts and lists are still written, as "Bare" shows. Left out are "terminal" when no node
  // count is set, and the rates of a Modem entry when the board has none.
  const nlohmann::json expected = R"([
    {"name": "Copper Lantern",
     "sysop": [{"name": "Ada Quill", "email": "ada@lantern.example"}],
     "service": [{"protocol": "Telnet", "address": "lantern.example.net", "port": 2323},
                 {"protocol": "RLogin", "address": "::1", "port": 513},
                 {"protocol": "Modem", "address": "(813) 555-1234", "min_rate": 2400,
                  "max_rate": 33600}],
     "location": "Tampa, FL", "software": "Lampwork 3", "web_site": "https://lantern.example",
     "network": [{"name": "FidoNet"}, {"name": "DOVE-Net"}],
     "description": ["one", "two"], "terminal": {"nodes": 4}},
    {"name": "Bare", "sysop": [], "service": [], "location": "", "software": "", "web_site": "",
     "network": [], "description": []},
    {"name": "Dial Tone", "sysop": [], "service": [{"protocol": "Modem", "address": "555-0100"}],
     "location": "", "software": "", "web_site": "", "network": [], "description": []}
  ])"_json;
  const std::string written = WriteSbbsListJson({lantern, Board("Bare", {}), dial_up});
  EXPECT_EQ(expected, nlohmann::json::parse(written, nullptr, false)) << written;
}

// Boards with every feature the formats carry.
std::vector<DirectoryBoard> RoundTripBoards() {
  DirectoryBoard lantern = Board("Copper Lantern", {{kTelnet, "lantern.example.net", 2323},
                                                    {kSsh, "lantern.example.net", 2222},
                                                    {kRlogin, "2001:db8::9", 513}});
  lantern.sysop = "Ada Quill";
  lantern.email = "ada@lantern.example";
  lantern.location = "Tampa, FL";
  lantern.software = "Lampwork 3";
  lantern.web = "https://lantern.example";
  lantern.phone = "+1 555 0100";
  // The empty second line must keep its place between the others, and the quotes, the backslash
  // and the UTF-8 bytes must survive JSON escaping.
  lantern.description = {"Files, doors \"and\" games", "", "Caf\xC3\xA9 \xE2\x95\x90 talk",
                         "\\ back slash", "five"};
  lantern.nodes = 8;
  lantern.networks = {"FidoNet", "Caf\xC3\xA9Net"};
  lantern.min_rate = 300;
  lantern.max_rate = 14400;
  DirectoryBoard quiet = Board("The \"Quiet\" Modem, Ltd.", {{kSsh, "::1", 22}});
  quiet.sysop = "B\xC3\xB8 Reed";
  quiet.location = "Oslo, \"Norway\"";
  DirectoryBoard nordlys =
      Board("N\xC3\xB8rdlys Caf\xC3\xA9 \xE2\x98\x95", {{kTelnet, "192.0.2.1", 23}});
  nordlys.location = "Troms\xC3\xB8";
  nordlys.nodes = 1;
  DirectoryBoard moscow = Board("\xD0\x9C\xD0\xB8\xD1\x80 [Online]",
                                {{kTelnet, "a.example", 23}, {kTelnet, "b.example", 2323}});
  // Both services share type and host and differ in port alone. The board's name ends in digits,
  // which the SyncTERM reader must not take for a number added to make a section unique.
  DirectoryBoard area =
      Board("Area 51", {{kTelnet, "area.example", 23}, {kTelnet, "area.example", 24}});
  DirectoryBoard dial_up = Board("Dial Up Only", {});
  dial_up.phone = "(503) 555-0142";
  dial_up.location = "Salem, OR";
  // The order counts: the round trip test reaches the board with brackets in its name by its
  // index, 3.
  return {lantern, quiet, nordlys, moscow, area, dial_up, Board("Nothing To Dial", {})};
}

TEST(DirectoryRoundTripTest, EachReaderGivesBackWhatItsWriterWrote) {
  const std::vector<DirectoryBoard> boards = RoundTripBoards();

  // SyncTERM's list carries the name, the services, the telephone number (a Modem entry) and
  // the location (as the comment); a board with nothing to dial has no section, and brackets in
  // a name become parentheses.
  std::vector<DirectoryBoard> dialable;
  // The expected boards are built anew with just the fields the list can hold. Sysop, software,
  // nodes, rates and the rest stay as Board() leaves them, which is also what the reader must
  // give.
  for (const DirectoryBoard& b : boards) {
    if (b.services.empty() && b.phone.empty()) continue;
    DirectoryBoard kept = Board(b.name, b.services);
    kept.location = b.location;
    kept.phone = b.phone;
    dialable.push_back(kept);
  }
  // Index 3 is still the bracketed board, because the one board skipped above, "Nothing To Dial",
  // comes last.
  dialable[3].name = "\xD0\x9C\xD0\xB8\xD1\x80 (Online)";
  const DirectoryFile lst = ReadSyncTermList(WriteSyncTermList(boards));
  EXPECT_EQ(Refusals{}, lst.refused);
  EXPECT_EQ(dialable, lst.boards);

  // The JSON list carries every field of the board.
  const DirectoryFile json = ReadSbbsListJson(WriteSbbsListJson(boards));
  EXPECT_EQ(Refusals{}, json.refused);
  EXPECT_EQ(boards, json.boards);
}

}  // namespace
}  // namespace bk
