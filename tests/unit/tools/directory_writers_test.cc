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
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "configparser";
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "syncterm.lst";
  std::ofstream(file, std::ios::binary) << ini;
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
  if (pipe == nullptr) return nullptr;
  std::string out;
  char buf[4096];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, got);
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "configparser failed on:\n" << ini;
  return nlohmann::json::parse(out, nullptr, false);
}

TEST(SyncTermWriterTest, ConfigparserReadsOneUniqueSectionAService) {
  DirectoryBoard lantern = Board("Copper Lantern", {{kTelnet, "lantern.example.net", 2323},
                                                    {kSsh, "lantern.example.net", 2222},
                                                    {kSsh, "2001:db8::9", 22}});
  lantern.location = "Tampa, FL";
  DirectoryBoard same_name = Board("copper lantern", {{kTelnet, "other.example", 23}});
  DirectoryBoard odd = Board("Odd [Name]\r\nHere", {{kRlogin, "odd.example", 513}});
  odd.location = "100% sure; really = yes";
  const std::string written =
      WriteSyncTermList({lantern, same_name, Board("No Services", {}), odd});

  auto section = [](const char* address, int port, const char* type, const char* comment) {
    return nlohmann::json{{"Address", address},
                          {"Port", std::to_string(port)},
                          {"ConnectionType", type},
                          {"Comment", comment}};
  };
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
  });
  EXPECT_EQ(expected, ParsedByConfigparser(written));
}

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
  const nlohmann::json expected = R"([
    {"name": "Copper Lantern",
     "sysop": [{"name": "Ada Quill", "email": "ada@lantern.example"}],
     "service": [{"protocol": "Telnet", "address": "lantern.example.net", "port": 2323},
                 {"protocol": "RLogin", "address": "::1", "port": 513}],
     "location": "Tampa, FL", "software": "Lampwork 3", "web_site": "https://lantern.example",
     "description": ["one", "two"], "terminal": {"nodes": 4}},
    {"name": "Bare", "sysop": [], "service": [], "location": "", "software": "", "web_site": "",
     "description": []}
  ])"_json;
  const std::string written = WriteSbbsListJson({lantern, Board("Bare", {})});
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
  lantern.description = {"Files, doors \"and\" games", "", "Caf\xC3\xA9 \xE2\x95\x90 talk",
                         "\\ back slash", "five"};
  lantern.nodes = 8;
  DirectoryBoard quiet = Board("The \"Quiet\" Modem, Ltd.", {{kSsh, "::1", 22}});
  quiet.sysop = "B\xC3\xB8 Reed";
  quiet.location = "Oslo, \"Norway\"";
  DirectoryBoard nordlys =
      Board("N\xC3\xB8rdlys Caf\xC3\xA9 \xE2\x98\x95", {{kTelnet, "192.0.2.1", 23}});
  nordlys.location = "Troms\xC3\xB8";
  nordlys.nodes = 1;
  DirectoryBoard moscow = Board("\xD0\x9C\xD0\xB8\xD1\x80 [Online]",
                                {{kTelnet, "a.example", 23}, {kTelnet, "b.example", 2323}});
  DirectoryBoard area =
      Board("Area 51", {{kTelnet, "area.example", 23}, {kTelnet, "area.example", 24}});
  return {lantern, quiet, nordlys, moscow, area, Board("Dial Up Only", {})};
}

TEST(DirectoryRoundTripTest, EachReaderGivesBackWhatItsWriterWrote) {
  const std::vector<DirectoryBoard> boards = RoundTripBoards();

  // SyncTERM's list carries the name, the services and the location (as the comment); a board
  // without services has no section to dial, and brackets in a name become parentheses.
  std::vector<DirectoryBoard> dialable;
  for (const DirectoryBoard& b : boards) {
    if (b.services.empty()) continue;
    DirectoryBoard kept = Board(b.name, b.services);
    kept.location = b.location;
    dialable.push_back(kept);
  }
  dialable[3].name = "\xD0\x9C\xD0\xB8\xD1\x80 (Online)";
  const DirectoryFile lst = ReadSyncTermList(WriteSyncTermList(boards));
  EXPECT_EQ(Refusals{}, lst.refused);
  EXPECT_EQ(dialable, lst.boards);

  // The JSON list carries everything but the telephone number.
  std::vector<DirectoryBoard> listed = boards;
  for (DirectoryBoard& b : listed) b.phone.clear();
  const DirectoryFile json = ReadSbbsListJson(WriteSbbsListJson(boards));
  EXPECT_EQ(Refusals{}, json.refused);
  EXPECT_EQ(listed, json.boards);
}

}  // namespace
}  // namespace bk
