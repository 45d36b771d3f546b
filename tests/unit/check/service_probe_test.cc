// The checker's visits against boards that run in the test's own threads on the loopback: a
// telnet board that negotiates, an rlogin board, SSH and web servers, and the hostile ones (a
// refusing port, a silent listener, a trickle, an endless negotiation, a flood).
#include "tools/check/service_probe.h"

#include <gtest/gtest.h>
#include <libssh/libssh.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "door/data/service_checks.h"
#include "tests/unit/check/loopback_server.h"

namespace bk {
namespace {

using std::chrono::milliseconds;

// Points each probe at a small server whose handler plays one kind of board, then checks the
// ProbeResult and, where it matters, the bytes or requests the server received. At resolves the
// loopback address for a port and In sets the deadline, and both go straight into the probe call.
// Handlers run in threads of their own, so what they record is read after the server's scope has
// closed or under a lock. The last tests need no server: they give addresses, screens and banners
// directly to the functions that interpret them.
Resolution At(int port) { return ResolveHost("127.0.0.1", port, milliseconds(1000)); }
// The bound is a point in time, not a length, so connecting and reading draw on the same
// allowance.
CheckClock::time_point In(int ms) { return CheckClock::now() + milliseconds(ms); }

const std::string kIac = "\xff";
// Each holds the IAC byte and a verb, so adding an option character gives a whole three-byte
// command: kWill + kTtype is FF FB 18.
const std::string kWill = "\xff\xfb", kWont = "\xff\xfc", kDo = "\xff\xfd", kDont = "\xff\xfe";
const char kTtype = 24, kNaws = 31, kEcho = 1, kSga = 3;

// The bytes of `sent` that are not telnet commands: what a client typed.
std::string DataBytesIn(const std::string& sent) {
  std::string data;
  for (size_t i = 0; i < sent.size(); ++i) {
    if (static_cast<uint8_t>(sent[i]) != 0xFF) {
      data.push_back(sent[i]);
      continue;
    }
    // An IAC as the last byte has no command after it; 0 stands for that and falls to the last
    // branch, which ends the loop.
    const uint8_t command = i + 1 < sent.size() ? static_cast<uint8_t>(sent[i + 1]) : 0;
    if (command >= 0xFB && command <= 0xFE) {
      // WILL, WONT, DO and DONT carry an option byte: two steps here and the loop's own pass all
      // three bytes.
      i += 2;
    } else if (command == 0xFA) {
      // A subnegotiation runs to IAC SE. In FF FA 18 00 41 FF F0 the end is found at 5, i becomes
      // 6, and the loop goes on at 7. Without an end the rest counts as command bytes.
      const size_t end = sent.find("\xff\xf0", i);
      i = end == std::string::npos ? sent.size() : end + 1;
    } else {
      ++i;
    }
  }
  return data;
}

// Reads from fd until what came holds `wanted` (or the client went away); all that came.
std::string ReadUntilHolds(LoopbackServer& server, int fd, const std::string& wanted,
                           std::string got = "") {
  char buffer[4096];
  // The search comes before the wait, so bytes handed over from an earlier call can satisfy this
  // one without a read. The 10 seconds apply to each wait, and what came is returned even if
  // `wanted` never did.
  while (got.find(wanted) == std::string::npos && server.WaitForInput(fd, 10000)) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

TEST(TelnetProbe, AnswersTheNegotiationAndKeepsTheDataUpToTheLoginPrompt) {
  // The window size, 80 columns (00 50) by 25 rows (00 19). The length is given because the zero
  // bytes would otherwise end the string.
  const std::string naws = std::string("\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0", 9);
  // Split in two because a hex escape takes in every hex digit after it: the A of ANSI would
  // become part of \x00.
  const std::string ttype = std::string("\xff\xfa\x18\x00", 4) + "ANSI\xff\xf0";
  // Written by the handler's thread and read only after the inner block, where the server's
  // destructor has joined that thread.
  std::string client_sent;
  ProbeResult r;
  {
    LoopbackServer board([&](LoopbackServer& server, int fd) {
      LoopbackServer::SendAll(fd, kDo + kTtype + kDo + kNaws + kWill + kEcho + kWill + kSga);
      std::string got = ReadUntilHolds(server, fd, kWill + kTtype);
      LoopbackServer::SendAll(fd, std::string("\xff\xfa\x18\x01\xff\xf0", 6));
      // The terminal type and the window size may come in either order or in one read, so got is
      // passed on from call to call instead of starting empty.
      got = ReadUntilHolds(server, fd, ttype, got);
      got = ReadUntilHolds(server, fd, naws, got);
      // A command inside the text is not screen; a doubled IAC is the data byte 255.
      LoopbackServer::SendAll(fd,
                              "\r\nWelcome to \x1b[1;33mSynchronet\x1b[0m\xff\xf1 BBS \xff\xff\r\n"
                              "\r\nlogin: ");
      client_sent = got + server.ReadUntilClosed(fd);
    });
    r = ProbeTelnet(At(board.Port()), true, In(20000));
  }  // the board's handler has ended
  EXPECT_TRUE(r.up);
  EXPECT_EQ("", r.reason);
  EXPECT_GE(r.connect_ms, 0);
  // The two-byte command FF F1 is gone and FF FF has become one FF, while the colour sequences
  // stay in the screen.
  EXPECT_EQ("\r\nWelcome to \x1b[1;33mSynchronet\x1b[0m BBS \xff\r\n\r\nlogin: ", r.answer_screen);
  EXPECT_EQ("Synchronet", r.software);
  for (const std::string& reply : {kWill + kTtype, kWill + kNaws, kDo + kEcho, kDo + kSga}) {
    EXPECT_NE(std::string::npos, client_sent.find(reply)) << testing::PrintToString(reply);
  }
  EXPECT_NE(std::string::npos, client_sent.find(ttype));
  EXPECT_NE(std::string::npos, client_sent.find(naws));
  EXPECT_EQ("", DataBytesIn(client_sent)) << "the checker typed something";
}

TEST(TelnetProbe, AScreenIsWholeOnceTheBoardPausesAfterItsText) {
  // The probe's pause has to be shorter than the 5 seconds waited here. When it closes, the socket
  // turns readable, WaitForInput returns true and LATE is not sent. The deadline of a minute is
  // far enough off that the pause is what ends the visit.
  LoopbackServer board([](LoopbackServer& server, int fd) {
    LoopbackServer::SendAll(fd, "Hello there\r\n");
    // Text long after the pause is no part of the first screen.
    if (!server.WaitForInput(fd, 5000)) LoopbackServer::SendAll(fd, "LATE");
    server.ReadUntilClosed(fd);
  });
  const ProbeResult r = ProbeTelnet(At(board.Port()), true, In(60000));
  EXPECT_TRUE(r.up);
  EXPECT_EQ("Hello there\r\n", r.answer_screen);
  EXPECT_EQ("", r.software);
}

TEST(TelnetProbe, BoardsThatGiveNothingAreDownWithTheirReason) {
  // Binding without listening keeps the port from being given to another program while connections
  // to it are refused, so the socket stays open until the last case has run.
  const int refusing = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Bound, never listening.
  ASSERT_EQ(0, bind(refusing, reinterpret_cast<sockaddr*>(&at), sizeof at));
  socklen_t size = sizeof at;
  getsockname(refusing, reinterpret_cast<sockaddr*>(&at), &size);
  LoopbackServer silent([](LoopbackServer& server, int fd) { server.ReadUntilClosed(fd); });
  // Returning at once makes the server close the connection without a byte sent.
  LoopbackServer hangs_up([](LoopbackServer&, int) {});

  struct Case {
    const char* name;
    int port;
    const char* reason;
    bool connected;
  };
  const Case cases[] = {
      {"a port that refuses", ntohs(at.sin_port), "refused", false},
      {"a listener that never answers costs its bound", silent.Port(), "timed out", true},
      {"a board that hangs up at once", hangs_up.Port(), "closed at once", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto probe : {ProbeTelnet, ProbeRlogin}) {
      const ProbeResult r = probe(At(c.port), true, In(1000));
      EXPECT_FALSE(r.up);
      EXPECT_EQ(c.reason, r.reason);
      // A negative connect_ms means that no connection was made; a board that connects and then
      // gives nothing still has its time.
      EXPECT_EQ(c.connected, r.connect_ms >= 0);
      EXPECT_EQ("", r.answer_screen);
    }
  }
  close(refusing);
}

TEST(TelnetProbe, ATrickleEndsAtTheBoundWithWhatCame) {
  const std::string stream = "abcdefghijklmnopqrstuvwxyz0123456789";
  LoopbackServer trickle([&](LoopbackServer& server, int fd) {
    for (size_t i = 0; !server.Stopping(); ++i) {
      if (!LoopbackServer::SendAll(fd, stream.substr(i % stream.size(), 1))) return;
      char byte;
      // The wait is also the trickle's pace, about five bytes a second. Input that reads as zero
      // bytes or an error means the probe has closed; a byte it did send is dropped.
      if (server.WaitForInput(fd, 200) && recv(fd, &byte, 1, MSG_DONTWAIT) <= 0) return;
    }
  });
  const ProbeResult r = ProbeTelnet(At(trickle.Port()), true, In(1500));
  EXPECT_TRUE(r.up);
  EXPECT_FALSE(r.answer_screen.empty());
  // In 1.5 seconds about eight bytes come, well short of the 36 in stream, so the screen can be
  // compared with a plain prefix.
  EXPECT_EQ(stream.substr(0, r.answer_screen.size()), r.answer_screen);
}

TEST(TelnetProbe, AnEndlessNegotiationEndsAtTheBoundKeepingOnlyData) {
  // Options asked for and taken back again without end; the board never reads the replies.
  const std::string round =
      kDo + kTtype + kDont + kTtype + kWill + "\xc8" + kDo + "\xc9" + kWont + kEcho + kWill + kEcho;
  for (const std::string first_text : {"", "A"}) {
    SCOPED_TRACE("text before it: '" + first_text + "'");
    LoopbackServer endless([&](LoopbackServer& server, int fd) {
      if (!LoopbackServer::SendAll(fd, first_text)) return;
      std::string block;
      for (int i = 0; i < 200; ++i) block += round;
      // Replies pile up unread on this side, so a probe that waited for its own sends to finish
      // could be held past its deadline. The loop ends when the probe closes and a send fails.
      while (!server.Stopping() && LoopbackServer::SendAll(fd, block)) {
      }
    });
    const ProbeResult r = ProbeTelnet(At(endless.Port()), true, In(2000));
    // Up even with no text at all: a board that negotiates has answered.
    EXPECT_TRUE(r.up);
    EXPECT_EQ(first_text, r.answer_screen);
  }
}

TEST(TelnetProbe, AFloodIsKeptOnlyUpToTheCap) {
  LoopbackServer flood([](LoopbackServer& server, int fd) {
    const std::string chunk(64 * 1024, 'x');
    for (int sent = 0; sent < 160 && !server.Stopping(); ++sent) {  // 10 MB
      if (!LoopbackServer::SendAll(fd, chunk)) return;
    }
  });
  const ProbeResult r = ProbeTelnet(At(flood.Port()), true, In(10000));
  EXPECT_TRUE(r.up);
  // The whole string is compared, so a screen one byte short of the cap or one byte over it fails.
  EXPECT_EQ(std::string(kAnswerScreenCap, 'x'), r.answer_screen);
}

TEST(RloginProbe, SendsOnlyThePlaceholderHandshakeAndKeepsTheFirstScreen) {
  std::string client_sent;
  // A zero byte, then two user names and the terminal with its speed, each ended by a zero: 1 + 6
  // + 6 + 11 = 24 bytes, counted out because of the zeros inside.
  const std::string handshake("\0guest\0guest\0ansi/38400\0", 24);
  ProbeResult r;
  {
    LoopbackServer board([&](LoopbackServer& server, int fd) {
      std::string got = ReadUntilHolds(server, fd, handshake);
      // An rlogin server confirms the handshake with a zero byte, which must not show up in the
      // screen.
      LoopbackServer::SendAll(fd, std::string("\0", 1) + "Mystic BBS v1.12\r\nlogin: ");
      client_sent = got + server.ReadUntilClosed(fd);
    });
    r = ProbeRlogin(At(board.Port()), true, In(20000));
  }  // the board's handler has ended
  EXPECT_TRUE(r.up);
  EXPECT_EQ("Mystic BBS v1.12\r\nlogin: ", r.answer_screen);
  EXPECT_EQ("Mystic", r.software);
  // Equality, not a search: the handler reads until the probe closes, so anything typed at the
  // login prompt would be in client_sent as well.
  EXPECT_EQ(handshake, client_sent);
}

// The banner alone makes the board up and names its software, the word after SSH-2.0- up to the
// space. The key exchange never takes place, so there is no fingerprint.
TEST(SshProbe, ABannerThenSilenceIsUpWithItsSoftwareAndEndsAtTheBound) {
  LoopbackServer stalls([](LoopbackServer& server, int fd) {
    LoopbackServer::SendAll(fd, "SSH-2.0-Stall_1.0 extra words\r\n");
    server.ReadUntilClosed(fd);
  });
  const ProbeResult r = ProbeSsh(At(stalls.Port()), true, In(1500));
  EXPECT_TRUE(r.up);
  EXPECT_EQ("Stall_1.0", r.software);
  EXPECT_EQ("", r.ssh_fingerprint);
  EXPECT_GE(r.connect_ms, 0);
}

TEST(SshProbe, AServerThatIsNotSshIsDown) {
  LoopbackServer web([](LoopbackServer&, int fd) {
    LoopbackServer::SendAll(fd, "HTTP/1.0 400 Bad Request\r\n\r\n");
  });
  LoopbackServer silent([](LoopbackServer& server, int fd) { server.ReadUntilClosed(fd); });
  const ProbeResult other = ProbeSsh(At(web.Port()), true, In(3000));
  EXPECT_FALSE(other.up);
  // Only a reason of some kind is asked for here, not its wording; a server that says nothing has
  // the fixed one, timed out.
  EXPECT_NE("", other.reason);
  const ProbeResult none = ProbeSsh(At(silent.Port()), true, In(1000));
  EXPECT_FALSE(none.up);
  EXPECT_EQ("timed out", none.reason);
}

TEST(SshProbe, TheFingerprintIsTheOneSshKeygenPrints) {
  // The process id in the name keeps test runs going on at the same time out of each other's keys.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("bk-check-key-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  for (const char* kind : {"ed25519", "rsa", "ecdsa"}) {
    SCOPED_TRACE(kind);
    const std::filesystem::path key = dir / kind;
    // An empty passphrase and input from /dev/null keep ssh-keygen from stopping to ask. Its own
    // listing then serves as the independent answer that KeyFingerprint has to match.
    const std::string make = std::string("ssh-keygen -q -t ") + kind + " -N '' -C test -f '" +
                             key.string() + "' < /dev/null > /dev/null";
    ASSERT_EQ(0, std::system(make.c_str()));
    const std::string list =
        "ssh-keygen -lf '" + key.string() + ".pub' > '" + key.string() + ".fp'";
    ASSERT_EQ(0, std::system(list.c_str()));
    std::ifstream printed(key.string() + ".fp");
    std::string bits, fingerprint;
    // The listing starts with the key's size and then the fingerprint; the comment and type after
    // them are not read.
    printed >> bits >> fingerprint;
    ASSERT_EQ(0u, fingerprint.rfind("SHA256:", 0)) << fingerprint;
    ssh_key parsed = nullptr;
    ASSERT_EQ(SSH_OK, ssh_pki_import_pubkey_file((key.string() + ".pub").c_str(), &parsed));
    EXPECT_EQ(fingerprint, KeyFingerprint(parsed));
    ssh_key_free(parsed);
  }
  std::filesystem::remove_all(dir);
  EXPECT_EQ("", KeyFingerprint(nullptr));
}

// A web server answering each request from a table of method -> response; it notes each
// request's first line.
class WebServer {
 public:
  explicit WebServer(std::vector<std::pair<std::string, std::string>> answers)
      : answers_(std::move(answers)), server_([this](LoopbackServer& server, int fd) {
          const std::string request = ReadUntilHolds(server, fd, "\r\n\r\n");
          const std::string first = request.substr(0, request.find("\r\n"));
          // A method without an entry gets a 500, so an unexpected GET shows in the result as well
          // as in the list of requests.
          std::string status = "500 Internal Server Error";
          for (const auto& [method, answer] : answers_) {
            if (first.rfind(method + " ", 0) == 0) status = answer;
          }
          {
            // Connections have a thread each, and the test reads the list from its own. The
            // request is noted before the answer goes out, so it is in the list by the time a
            // probe has its response.
            const std::lock_guard<std::mutex> hold(mutex_);
            requests_.push_back(first);
          }
          // The answer is put in just before a line end, so it can bring headers of its own: the
          // 301 entry carries its Location line this way.
          LoopbackServer::SendAll(
              fd, "HTTP/1.1 " + status + "\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
        }) {}
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(server_.Port()) + "/"; }
  int Port() const { return server_.Port(); }
  std::vector<std::string> Requests() {
    const std::lock_guard<std::mutex> hold(mutex_);
    return requests_;
  }

 private:
  std::vector<std::pair<std::string, std::string>> answers_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
  LoopbackServer server_;  // last: its handlers use the members above
};

TEST(WebProbe, TheStatusDecidesAndHeadFallsBackToGet) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> answers;
    bool up;
    const char* reason;
    std::vector<std::string> requests;
  };
  // The request lists are compared whole and in order. The 405 is followed by a GET, the 503 is
  // not, and the redirect counts as up after one request, with its target left alone.
  const std::vector<Case> cases = {
      {"HEAD answered", {{"HEAD", "200 OK"}}, true, "", {"HEAD / HTTP/1.1"}},
      {"HEAD refused, GET answered",
       {{"HEAD", "405 Method Not Allowed"}, {"GET", "200 OK"}},
       true,
       "",
       {"HEAD / HTTP/1.1", "GET / HTTP/1.1"}},
      {"a redirect into a private network is not followed",
       {{"HEAD", "301 Moved Permanently\r\nLocation: http://10.1.2.3/"}},
       true,
       "",
       {"HEAD / HTTP/1.1"}},
      {"a server error",
       {{"HEAD", "503 Service Unavailable"}},
       false,
       "HTTP 503",
       {"HEAD / HTTP/1.1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case, so the list of requests starts empty.
    WebServer web(c.answers);
    const ProbeResult r = ProbeWeb(web.Url(), At(web.Port()), true, In(5000));
    EXPECT_EQ(c.up, r.up);
    EXPECT_EQ(c.reason, r.reason);
    EXPECT_GE(r.connect_ms, 0);
    EXPECT_EQ(c.requests, web.Requests());
  }
}

TEST(WebProbe, TheConnectionIsMadeUnderThePrivateAddressRule) {
  WebServer web(std::vector<std::pair<std::string, std::string>>{{"HEAD", "200 OK"}});
  // libcurl is never let to connect by itself: without the setting nothing reaches the server.
  const ProbeResult r = ProbeWeb(web.Url(), At(web.Port()), false, In(3000));
  EXPECT_FALSE(r.up);
  EXPECT_EQ("loopback address", r.reason);
  EXPECT_TRUE(web.Requests().empty());
}

TEST(WebProbe, AddressesGiveTheirHostAndPort) {
  struct Case {
    const char* url;
    const char* host;
    int port;
  };
  // Without a port in the address the scheme decides, 80 or 443, in capitals too. The host keeps
  // its case and an IPv6 address its brackets.
  const Case cases[] = {
      {"http://bbs.example.com/", "bbs.example.com", 80},
      {"https://BBS.example.com:8443/x?y#z", "BBS.example.com", 8443},
      {"HTTPS://example.org", "example.org", 443},
      {"http://[::1]:8080/", "[::1]", 8080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const std::optional<WebTarget> target = WebTargetOf(c.url);
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(c.host, target->host);
    EXPECT_EQ(c.port, target->port);
  }
  EXPECT_FALSE(WebTargetOf("not an address").has_value());
}

TEST(AnswerScreens, LoginPromptsAreFoundAtTheEndOnly) {
  // Spaces and colour sequences after the prompt do not hide it, and case does not matter. The
  // word login with a colon in the middle of a line is not enough.
  const std::pair<const char*, bool> cases[] = {
      {"Welcome!\r\nlogin: ", true},
      {"Enter your NAME:", true},
      {"Handle:\x1b[0m  ", true},
      {"\x1b[1;32mPassword: \x1b[0;37m", true},
      {"Your login: is shown below\r\n", false},
      {"Welcome to the board", false},
      {"", false},
  };
  for (const auto& [screen, prompt] : cases) {
    EXPECT_EQ(prompt, EndsInLoginPrompt(screen)) << testing::PrintToString(screen);
  }
}

TEST(AnswerScreens, SoftwareIsNamedFromKnownBanners) {
  // Names are found in any case and with colour codes around them, but given in one spelling:
  // MYSTIC becomes Mystic. Where a screen holds two, as with WWIV and Synchronet here, the one
  // that comes first in the text is returned.
  const std::pair<const char*, const char*> cases[] = {
      {"Synchronet BBS for Linux Version 3.19", "Synchronet"},
      {"\x1b[1mMYSTIC BBS\x1b[0m v1.12 A48", "Mystic"},
      {"ENiGMA\xab v0.0.13", "ENiGMA"},
      {"Powered by WWIV 5.7 -- and not Synchronet", "WWIV"},
      {"BoardKeep door", "BoardKeep"},
      {"Just a board with a name", ""},
  };
  for (const auto& [screen, software] : cases) {
    EXPECT_EQ(software, SoftwareInScreen(screen)) << screen;
  }
  // The software is what follows SSH-2.0-, cut at the first space or taken to the end when there
  // is none; text without that start gives an empty name.
  EXPECT_EQ("OpenSSH_9.2p1", SoftwareInSshBanner("SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3"));
  EXPECT_EQ("cryptlib", SoftwareInSshBanner("SSH-2.0-cryptlib"));
  EXPECT_EQ("", SoftwareInSshBanner("HTTP/1.0 200 OK"));
}

}  // namespace
}  // namespace bk
