// The checker's findings on the door's screens: the state words and their dates, the boards
// down too long, the card's rows with their states, the preview key at the Continue prompt, and
// browse and the searches leaving out boards down too long, on real BrdKeep.Dat and
// BrdKeep.Svc files.
#include "door/listings/service_states.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "door/data/listing_db.h"
#include "door/data/service_checks.h"
#include "door/data/services_store.h"
#include "door/data/settings.h"
#include "door/listings/listing_card.h"
#include "door/listings/search.h"
#include "door/runtime/call_state.h"
#include "door/runtime/environment.h"
#include "platform/calendar.h"
#include "tests/unit/listings/listing_card_fixture.h"

namespace bk::card_test {
namespace {

// Checks how stored service findings turn into what a caller sees. The first tests hand made-up
// findings straight to StateOf, ShortDate, DownTooLong and PreviewCheck and compare the results
// with tables of cases. The CardStatesTest ones write listings, services and findings to the
// test's folder, load a listing or run a door screen on typed keys, and search the captured
// output. The door's settings, the current listing and the captured output are shared state, so a
// test sets what it needs and empties the output with TakeSent before the part it measures.
constexpr int64_t kDay = 24 * 60 * 60;
// 12/26/2026 12:00 UTC.
constexpr int64_t kNoon = 1798286400;

// Runs the test in a time zone of its choosing.
class InZone {
 public:
  // Copies the old TZ value into old_ before calling setenv, because the pointer from getenv may
  // no longer be valid once the environment changes. tzset then makes the C library's local time
  // follow the new value.
  explicit InZone(const char* tz) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  // Puts back the earlier TZ, or removes the variable if there was none, so that "unset" does not
  // turn into "empty". The last tzset is needed as well: without it the C library could go on
  // using the test's zone.
  ~InZone() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Tells a TZ that was unset from one that was set to an empty string; old_ alone is empty in
  // both cases.
  bool had_ = false;
  std::string old_;
};

// Builds a finding for a service that answered: last_up equals the time of the check, and the
// screen stays empty unless the caller gives one. A web finding carries the whole URL as its host
// and port 0.
ServiceCheck Up(CheckedProtocol protocol, const std::string& host, int port, int64_t at,
                std::string screen = "") {
  ServiceCheck c;
  c.address = {protocol, host, port};
  c.checked_at = at;
  c.up = true;
  c.last_up = at;
  c.answer_screen = std::move(screen);
  return c;
}

// Builds a finding for a service that refused, where `at` is the time of the check and `since` the
// start of the outage. A `since` of 0 stands for an outage whose start is not known.
ServiceCheck Down(CheckedProtocol protocol, const std::string& host, int port, int64_t at,
                  int64_t since) {
  ServiceCheck c;
  c.address = {protocol, host, port};
  c.checked_at = at;
  c.reason = "refused";
  c.failure_streak = 3;
  c.down_since = since;
  return c;
}

// A finding counts only for the same protocol, host and port, with the case of the host's letters
// ignored. An up service is dated by its check, a down one by the start of its outage, or by the
// check when down_since is 0. Counting back from 12/26/26, 25 days gives 12/01/26 and 359 days
// gives 01/01/26.
TEST(ServiceStatesTest, StateWordsAndTheirDates) {
  // The expected dates hold for UTC; in another local zone the same moments could fall on a
  // neighbouring day.
  InZone utc("UTC0");
  const std::vector<ServiceCheck> checks = {
      Up(CheckedProtocol::kTelnet, "bbs.example.com", 23, kNoon),
      Down(CheckedProtocol::kSsh, "bbs.example.com", 2222, kNoon, kNoon - 25 * kDay),
      Down(CheckedProtocol::kRlogin, "bbs.example.com", 513, kNoon, 0),
      Up(CheckedProtocol::kWeb, "https://bbs.example.com/", 0, kNoon - 359 * kDay),
  };
  struct Case {
    const char* name;
    struct ServiceAddress address;
    ServiceState state;
    const char* text;
  };
  const Case cases[] = {
      {"up",
       {CheckedProtocol::kTelnet, "bbs.example.com", 23},
       ServiceState::kUp,
       "up, checked 12/26/26"},
      {"host in other letters",
       {CheckedProtocol::kTelnet, "BBS.Example.COM", 23},
       ServiceState::kUp,
       "up, checked 12/26/26"},
      {"down since the outage began",
       {CheckedProtocol::kSsh, "bbs.example.com", 2222},
       ServiceState::kDown,
       "down since 12/01/26"},
      {"down without its start: the check",
       {CheckedProtocol::kRlogin, "bbs.example.com", 513},
       ServiceState::kDown,
       "down since 12/26/26"},
      {"the web, a year ago",
       {CheckedProtocol::kWeb, "https://bbs.example.com/", 0},
       ServiceState::kUp,
       "up, checked 01/01/26"},
      {"another port",
       {CheckedProtocol::kTelnet, "bbs.example.com", 2323},
       ServiceState::kUnchecked,
       "not checked"},
      {"another host",
       {CheckedProtocol::kSsh, "new.example.com", 2222},
       ServiceState::kUnchecked,
       "not checked"},
      {"another protocol at the address",
       {CheckedProtocol::kRlogin, "bbs.example.com", 23},
       ServiceState::kUnchecked,
       "not checked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StateWords words = StateOf(checks, c.address);
    EXPECT_EQ(c.state, words.state);
    EXPECT_EQ(c.text, words.text);
  }
  // The address that was up in the first case has no state once the list of findings is empty.
  EXPECT_EQ("not checked", StateOf({}, cases[0].address).text);
}

// The same moment can have two dates. kNoon plus 12 hours less a second is 23:59:59 UTC on 12/26,
// which is 09:59:59 on 12/27 in the zone ten hours ahead. POSIX zone strings count westward, so
// "AEST-10" lies ahead of UTC and "PST8" behind it: midnight UTC on 12/26 is still 16:00 on 12/25
// there.
TEST(ServiceStatesTest, ShortDateIsTheLocalDate) {
  struct Case {
    const char* tz;
    int64_t at;
    const char* date;
  };
  const Case cases[] = {
      {"UTC0", kNoon, "12/26/26"},
      {"UTC0", 946684800, "01/01/00"},  // 2000: two digits, padded
      {"UTC0", kNoon + 6 * kDay, "01/01/27"},
      {"UTC0", kNoon + 12 * 3600 - 1, "12/26/26"},
      {"AEST-10", kNoon + 12 * 3600 - 1, "12/27/26"},  // past midnight where the door runs
      {"PST8", kNoon - 12 * 3600, "12/25/26"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tz) + " " + std::to_string(c.at));
    // Lives for one pass of the loop, so each case starts from the zone the test began with.
    InZone zone(c.tz);
    EXPECT_EQ(c.date, ShortDate(c.at));
  }
}

// A board is hidden only if each of its ways in has its own finding that it has been down for more
// than the given days. Down 40 and 45 days with a limit of 30 hides it; 40 and 10 does not, and
// neither does exactly 30. An unchecked way in keeps the board visible, a limit of 0 turns hiding
// off, and the web address neither saves a board nor hides one.
TEST(ServiceStatesTest, DownTooLongOnlyWhenEveryWayInIsDownThatLong) {
  ListingServices telnet_ssh;
  telnet_ssh.telnet_host = telnet_ssh.ssh_host = "bbs.example.com";
  telnet_ssh.web = "http://bbs.example.com/";
  // Has no way in but the web, so even an outage of 400 days must leave it visible.
  ListingServices web_only;
  web_only.web = "http://bbs.example.com/";
  // Both helpers count the days back from kNoon, the same moment that is passed to DownTooLong as
  // the present. The outage is therefore exactly `days` long, which the 30-day edge case depends
  // on.
  const auto telnet_down = [](int days) {
    return Down(CheckedProtocol::kTelnet, "bbs.example.com", 23, kNoon, kNoon - days * kDay);
  };
  const auto ssh_down = [](int days) {
    return Down(CheckedProtocol::kSsh, "bbs.example.com", 22, kNoon, kNoon - days * kDay);
  };
  const ServiceCheck web_down =
      Down(CheckedProtocol::kWeb, "http://bbs.example.com/", 0, kNoon, kNoon - 400 * kDay);
  struct Case {
    const char* name;
    const ListingServices* services;
    std::vector<ServiceCheck> checks;
    int days;
    bool hidden;
  };
  const ListingServices none;
  const Case cases[] = {
      {"both ways down 40 days", &telnet_ssh, {telnet_down(40), ssh_down(45)}, 30, true},
      {"the web up does not count",
       &telnet_ssh,
       {telnet_down(40), ssh_down(40),
        Up(CheckedProtocol::kWeb, "http://bbs.example.com/", 0, kNoon)},
       30,
       true},
      {"one way down only 10 days", &telnet_ssh, {telnet_down(40), ssh_down(10)}, 30, false},
      {"exactly the days is not more", &telnet_ssh, {telnet_down(30), ssh_down(30)}, 30, false},
      {"one way up",
       &telnet_ssh,
       {telnet_down(40), Up(CheckedProtocol::kSsh, "bbs.example.com", 22, kNoon)},
       30,
       false},
      {"one way never checked", &telnet_ssh, {telnet_down(40)}, 30, false},
      {"a finding for another port",
       &telnet_ssh,
       {telnet_down(40), Down(CheckedProtocol::kSsh, "bbs.example.com", 2222, kNoon, 1)},
       30,
       false},
      {"hiding off", &telnet_ssh, {telnet_down(400), ssh_down(400)}, 0, false},
      {"only a web address, down long", &web_only, {web_down}, 30, false},
      {"no services", &none, {}, 30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.hidden, DownTooLong(*c.services, c.checks, kNoon, c.days));
  }
}

// The choice goes by protocol and not by place in the list: the first case puts rlogin ahead of
// telnet and still expects telnet's "T". Telnet gives way to rlogin when it is down or when it
// answered with an empty screen.
TEST(ServiceStatesTest, PreviewIsTheFirstUpTelnetOrRloginScreen) {
  ListingServices s;
  s.telnet_host = s.ssh_host = s.rlogin_host = "bbs.example.com";
  const ServiceCheck telnet_up = Up(CheckedProtocol::kTelnet, "bbs.example.com", 23, kNoon, "T");
  const ServiceCheck telnet_blank = Up(CheckedProtocol::kTelnet, "bbs.example.com", 23, kNoon);
  const ServiceCheck telnet_down =
      Down(CheckedProtocol::kTelnet, "bbs.example.com", 23, kNoon, kNoon);
  // Its text is not empty, so only the protocol can rule it out as a preview.
  const ServiceCheck ssh_up =
      Up(CheckedProtocol::kSsh, "bbs.example.com", 22, kNoon, "SSH-2.0-OpenSSH");
  const ServiceCheck rlogin_up = Up(CheckedProtocol::kRlogin, "bbs.example.com", 513, kNoon, "R");
  // This finding is up and has a screen, but its host is not the listing's, as happens after a
  // board changes its address.
  const ServiceCheck moved = Up(CheckedProtocol::kTelnet, "old.example.com", 23, kNoon, "old");
  struct Case {
    const char* name;
    std::vector<ServiceCheck> checks;
    const char* screen;  // nullptr: none
  };
  const Case cases[] = {
      {"telnet first", {rlogin_up, telnet_up, ssh_up}, "T"},
      {"telnet down: rlogin", {telnet_down, ssh_up, rlogin_up}, "R"},
      {"telnet sent nothing: rlogin", {telnet_blank, rlogin_up}, "R"},
      {"an SSH banner is no screen", {ssh_up}, nullptr},
      {"a screen of another address", {moved}, nullptr},
      {"nothing checked", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ServiceCheck* check = PreviewCheck(s, c.checks);
    if (c.screen == nullptr) {
      EXPECT_EQ(nullptr, check);
    } else {
      // Stops the test here on a null result, since the next line reads through the pointer.
      ASSERT_NE(nullptr, check);
      EXPECT_EQ(c.screen, check->answer_screen);
    }
  }
}

// Adds to the card fixture the means to write boards together with their findings. Each test
// starts with the Internet rows on and boards hidden after more than 30 days down; tests that need
// something else change it themselves.
class CardStatesTest : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    SetInternetRows(true);
    SetHideDownDays(30);
    now_ = SecondsSinceEpoch();
  }
  // Changes one field in a copy of the current settings and installs the whole copy, so the other
  // settings keep their values.
  static void SetHideDownDays(int days) {
    DoorSettings settings = Settings();
    settings.check_hide_down_days = days;
    UseDoorSettings(settings);
  }
  // Record n (from 1) of `records` with its services, and the findings for it.
  struct Board {
    ListingRecord record;
    ListingServices services;
    std::vector<ServiceCheck> checks;
  };
  // Writes the listings first, then the services of each board, and last all findings in one call.
  // The board at index 0 becomes record 1, and each finding is stored with that number and the
  // listing's tie, so both must come from the numbered copy. A board with no services gets neither
  // services nor findings, even if its entry lists some.
  void WriteBoards(const std::vector<Board>& boards) {
    std::vector<ListingRecord> records;
    records.reserve(boards.size());
    for (const Board& b : boards) records.push_back(b.record);
    WriteDatabase(records);
    std::vector<StoredCheck> stored;
    for (size_t i = 0; i < boards.size(); ++i) {
      ListingRecord l = boards[i].record;
      l.RecordNumber = static_cast<int16_t>(i + 1);
      if (boards[i].services.Empty()) continue;
      ASSERT_TRUE(WriteServices(dir_.string(), l, boards[i].services));
      for (const ServiceCheck& c : boards[i].checks) {
        stored.push_back({l.RecordNumber, ListingTie(l), c});
      }
    }
    if (!stored.empty()) {
      // Held while the findings are written and let go at the end of this block.
      ListingFileLock lock(dir_.string());
      ASSERT_TRUE(WriteServiceChecks(dir_.string(), stored));
    }
  }
  // Loads record n into CurrentListing, which the card is drawn from. The first TakeSent throws
  // away whatever was sent before, so the result holds this card alone.
  std::string CardOf(int16_t n) {
    ReadListing(Env.working_folder, n, CurrentListing);
    TakeSent();
    WriteCardLines(true);
    return TakeSent();
  }
  static ListingServices Telnet(const std::string& host) {
    ListingServices s;
    s.telnet_host = host;
    return s;
  }
  // Builds a finding checked at now_ for port 23, the port under which the card shows a telnet
  // host that has none of its own.
  ServiceCheck TelnetDown(const std::string& host, int days) const {
    return Down(CheckedProtocol::kTelnet, host, 23, now_, now_ - days * kDay);
  }

  // Findings that go through browse and search are dated back from this moment instead of kNoon,
  // because those screens are given no time to compare with.
  int64_t now_ = 0;
};

// Covers the three states in one card: up in the input colour, down in the accent colour, and
// unchecked in the field colour for rlogin, which has no finding.
TEST_F(CardStatesTest, EachServiceRowEndsWithItsStateInItsColour) {
  InZone utc("UTC0");
  GoRemote();
  ListingServices s;
  s.telnet_host = s.ssh_host = s.rlogin_host = "bbs.example.com";
  s.web = "https://bbs.example.com/";
  ListingServices moved = s;
  moved.ssh_port = 2222;  // the finding below was made for port 22
  WriteBoards({{Named("States"),
                s,
                {Up(CheckedProtocol::kTelnet, "bbs.example.com", 23, kNoon),
                 Down(CheckedProtocol::kSsh, "bbs.example.com", 22, kNoon, kNoon - 25 * kDay),
                 Up(CheckedProtocol::kWeb, "https://bbs.example.com/", 0, kNoon)}}});
  const std::string card = CardOf(1);
  const std::string up = kInput;
  const std::string down = "\x1b[0;31;40m";  // the accent colour, red
  EXPECT_NE(std::string::npos,
            card.find(kValue + "bbs.example.com:23  " + up + "up, checked 12/26/26" + Eol(up)))
      << card;
  EXPECT_NE(std::string::npos,
            card.find(kValue + "bbs.example.com:22  " + down + "down since 12/01/26" + Eol(down)));
  EXPECT_NE(std::string::npos,
            card.find(kValue + "bbs.example.com:513  " + kField + "not checked" + Eol(kField)));
  EXPECT_NE(std::string::npos, card.find(kValue + "https://bbs.example.com/  " + up +
                                         "up, checked 12/26/26" + Eol(up)));

  // The sysop moves SSH to another port: the old finding says nothing about it.
  ListingRecord l = Named("States");
  // Must match the number WriteBoards gave this listing, so that the new services replace those of
  // record 1. The findings file is left as it was.
  l.RecordNumber = 1;
  ASSERT_TRUE(WriteServices(dir_.string(), l, moved));
  EXPECT_NE(std::string::npos,
            CardOf(1).find(kValue + "bbs.example.com:2222  " + kField + "not checked"));

  // Without ANSI, and for every width of host, no line passes column 79.
  Call.AnsiEnabled = false;
  // The hosts are 13, 43, 53, 63 and 103 characters long, on both sides of the limit. A telnet row
  // needs 17 for its label, the host, 3 for ":23" and 13 for the state: 76 columns with a host of
  // 43, but 86 with one of 53.
  for (int labels : {1, 4, 5, 6, 10}) {
    std::string host;
    for (int i = 0; i < labels; ++i) host += "hhhhhhhhh.";
    host += "net";
    SCOPED_TRACE(host);
    ListingServices wide = Telnet(host);
    wide.web = "http://" + host + "/" + std::string(10 * labels, 'w');
    ASSERT_TRUE(WriteServices(dir_.string(), l, wide));
    const std::string plain = CardOf(1);
    // Measures each stretch up to a line end, then steps over the two bytes of that line end.
    for (size_t at = 0, end; (end = plain.find("\r\n", at)) != std::string::npos; at = end + 2) {
      EXPECT_LE(end - at, 79u) << plain.substr(at, end - at);
    }
    const std::string telnet = plain.substr(plain.find("Telnet"));
    // The host must begin on the label's own row however long it is, and the state must still
    // close the entry.
    EXPECT_TRUE(telnet.starts_with("Telnet         : hhh")) << telnet;
    EXPECT_NE(std::string::npos, telnet.find(":23  not checked\r\n")) << telnet;
    EXPECT_NE(std::string::npos, plain.find("  not checked\r\nComments"));
  }
}

// On a crowded card's shared lines a checked service's address is followed by its word alone,
// and one never checked by nothing.
TEST_F(CardStatesTest, ACrowdedCardsSharedLinesCarryOnlyTheWord) {
  InZone utc("UTC0");
  GoRemote();
  Call.AnsiEnabled = false;
  ListingRecord crowded = Named("Crowded");
  // All five comment lines are filled to crowd the card, which makes the services share lines.
  crowded.Comment = {"one", "two", "three", "four", "five"};
  ListingServices s;
  s.telnet_host = s.ssh_host = s.rlogin_host = "bbs.net";
  s.web = "http://bbs.net/";
  s.email = "sysop@bbs.net";
  // The two boards differ only in their findings, so any state on the second card would have to
  // come from the first board's record.
  WriteBoards({{crowded,
                s,
                {Up(CheckedProtocol::kTelnet, "bbs.net", 23, kNoon),
                 Down(CheckedProtocol::kSsh, "bbs.net", 22, kNoon, kNoon - kDay),
                 Up(CheckedProtocol::kWeb, "http://bbs.net/", 0, kNoon)}},
               {crowded, s, {}}});
  const std::string checked = CardOf(1);
  EXPECT_NE(std::string::npos,
            checked.find("Internet       : bbs.net (telnet 23 up, ssh 22 down, rlogin 513)\r\n"))
      << checked;
  // The word after the pair belongs to the web address; the e-mail address has no finding.
  EXPECT_NE(std::string::npos,
            checked.find("Web, E-mail    : http://bbs.net/, sysop@bbs.net  up\r\n"))
      << checked;
  const std::string unchecked = CardOf(2);
  EXPECT_NE(std::string::npos,
            unchecked.find("Internet       : bbs.net (telnet 23, ssh 22, rlogin 513)\r\n"))
      << unchecked;
  EXPECT_NE(std::string::npos,
            unchecked.find("Web, E-mail    : http://bbs.net/, sysop@bbs.net\r\n"))
      << unchecked;
}

// P is offered when the listing has a preview screen, has no ad of its own and the Internet rows
// are on. The three boards share one address, so the ad file and the empty screen are what set the
// second and third apart from the first.
TEST_F(CardStatesTest, PreviewKeyShowsTheFilteredScreenAndTheCardAgain) {
  GoRemote();
  ListingRecord with_ad = Named("Has An Ad");
  with_ad.AdFile = "NEWS.ZIP";
  // Surrounds the text with a screen clear, a window title, a cursor-position request and a switch
  // to the alternate screen. Only the plain words may reach the caller.
  const std::string screen = "\x1b[2J\x1b]0;title\x07\x1b[6nWelcome to Preview BBS\x1b[?1049h";
  const std::vector<ServiceCheck> checks = {
      Up(CheckedProtocol::kTelnet, "bbs.example.com", 23, now_, screen)};
  WriteBoards({{Named("Preview"), Telnet("bbs.example.com"), checks},
               {with_ad, Telnet("bbs.example.com"), checks},
               {Named("Silent"),
                Telnet("bbs.example.com"),
                {Up(CheckedProtocol::kTelnet, "bbs.example.com", 23, now_)}}});
  // With ANSI off the door sends no escape sequences of its own, so an escape byte in the output
  // could only have come from the board's screen.
  Call.AnsiEnabled = false;
  // ? shows the legend with P, P the screen, a key the card again; then N.
  RunWithKeys("?PxN", [] { BrowseListings(); });
  const std::string sent = TakeSent();
  EXPECT_NE(std::string::npos, sent.find("Continue [Y/N/D/P/?] : ")) << sent;
  EXPECT_NE(std::string::npos, sent.find("D)ownload Ad P)review ?)Menu : "));
  // One form feed comes before the text and one after it, ahead of the card drawn again. The
  // board's own clear adds none.
  EXPECT_NE(std::string::npos, sent.find("Preview\r\n\fWelcome to Preview BBS\f")) << sent;
  // The name appears twice because the card is drawn once by browse and once after the preview. N
  // then ends browsing before the second board.
  EXPECT_EQ((std::vector<std::string>{"Preview", "Preview"}), CardNames(sent));
  EXPECT_EQ(std::string::npos, sent.find("title"));
  EXPECT_EQ(std::string::npos, sent.find('\x1b'));

  // A listing with an ad of its own, and one whose board sent nothing, have no P.
  for (int16_t record : {2, 3}) {
    SCOPED_TRACE(record);
    ReadListing(Env.working_folder, record, CurrentListing);
    TakeSent();
    // P is typed although it is not offered: it must show no preview, and N then answers the
    // prompt.
    RunWithKeys("PN", [] { ContinuePrompt(); });
    const std::string prompt = TakeSent();
    EXPECT_NE(std::string::npos, prompt.find("Continue [Y/N/D/?] : ")) << prompt;
    EXPECT_EQ(std::string::npos, prompt.find("Welcome"));
  }

  // With the rows off the card is the door's own, P included.
  SetInternetRows(false);
  // Record 1 had a preview above, so the setting alone accounts for its loss here.
  ReadListing(Env.working_folder, 1, CurrentListing);
  TakeSent();
  RunWithKeys("PN", [] { ContinuePrompt(); });
  EXPECT_EQ(std::string::npos, TakeSent().find("Welcome"));
}

// Runs the same five boards through browse, the name search and the address search under different
// settings. Only the board down 40 days ever drops out, at a limit of 30 with the rows on; a limit
// of 50 keeps it. The half-up board stays despite 90 days without telnet, because its SSH answers.
TEST_F(CardStatesTest, BrowseAndSearchLeaveOutBoardsDownTooLong) {
  GoRemote();
  Call.AnsiEnabled = false;
  ListingServices both = Telnet("both.example.com");
  both.ssh_host = "both.example.com";
  WriteBoards({
      {Named("Board Down Forty"),
       Telnet("forty.example.com"),
       {TelnetDown("forty.example.com", 40)}},
      {Named("Board Down Ten"), Telnet("ten.example.com"), {TelnetDown("ten.example.com", 10)}},
      {Named("Board Unchecked"), Telnet("new.example.com"), {}},
      {Named("Board Half Up"),
       both,
       {TelnetDown("both.example.com", 90),
        Up(CheckedProtocol::kSsh, "both.example.com", 22, now_)}},
      {Named("Board Without Services"), {}, {}},
  });
  const std::vector<std::string> shown = {"Board Down Ten", "Board Unchecked", "Board Half Up",
                                          "Board Without Services"};
  std::vector<std::string> all = shown;
  // Goes in front because it is record 1 and the cards come in record order.
  all.insert(all.begin(), "Board Down Forty");
  struct Case {
    const char* name;
    int days;
    bool rows;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"30 days", 30, true, shown},
      {"0 shows all", 0, true, all},
      {"50 days", 50, true, all},
      {"rows off", 30, false, all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both settings are set for each case, since they would otherwise carry over from the case
    // before.
    SetHideDownDays(c.days);
    SetInternetRows(c.rows);
    TakeSent();
    // Types one Y for each card expected, so the keys match the number of boards that should be
    // shown.
    RunWithKeys(std::string(c.names.size(), 'Y'), [] { BrowseListings(); });
    EXPECT_EQ(c.names, CardNames(TakeSent()));
    // The board-name search and the address search.
    RunWithKeys("Cboard\r" + std::string(c.names.size(), 'Y') + "Q", [] { SearchListings(); });
    EXPECT_EQ(c.names, CardNames(TakeSent()));
    if (!c.rows) continue;
    // One Y fewer than for the names, as the board without services cannot match an address. At 30
    // days that makes three cards instead of four.
    RunWithKeys("Jexample\r" + std::string(c.names.size() - 1, 'Y') + "Q",
                [] { SearchListings(); });
    std::vector<std::string> by_address = c.names;
    // Dropping the last name works only while that board stays last in the list.
    by_address.pop_back();  // the board without services has no address
    EXPECT_EQ(by_address, CardNames(TakeSent()));
  }
  // A search that finds only a board down too long says it found none.
  SetHideDownDays(30);
  RunWithKeys("Jforty\r Q", [] { SearchListings(); });
  const std::string none = TakeSent();
  EXPECT_TRUE(CardNames(none).empty());
  EXPECT_EQ(1, Count(none, "No Matches Found"));
}

}  // namespace
}  // namespace bk::card_test
