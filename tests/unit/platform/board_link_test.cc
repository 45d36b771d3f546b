// The client's telnet toward a visited board on byte strings, the rlogin handshake, and the link
// on a real socket pair: what the board is told of the caller's terminal, the escaping both ways,
// and the end of the connection.
#include "platform/board_link.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/telnet_line.h"

namespace bk {
namespace {

constexpr int kTtype = 24;
constexpr int kNaws = 31;
constexpr int kSe = 240;
constexpr int kSb = 250;

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

std::string Feed(BoardTelnet& telnet, const std::string& in) {
  std::string out;
  telnet.Receive(reinterpret_cast<const uint8_t*>(in.data()), in.size(), out);
  return out;
}

void Send(BoardTelnet& telnet, const std::string& in) {
  telnet.Send(reinterpret_cast<const uint8_t*>(in.data()), in.size());
}

const std::string kClientRequests =
    Bytes({kTelnetIac, kTelnetWill, kTelnetBinary, kTelnetIac, kTelnetDo, kTelnetBinary});

BoardTerminal Terminal(const std::string& type, int columns, int rows) {
  BoardTerminal terminal;
  terminal.type = type;
  terminal.columns = columns;
  terminal.rows = rows;
  terminal.user = "VERA";
  return terminal;
}

TEST(BoardTelnetTest, AsksForBinaryAndAnswersTheBoardsQuestionsForTheTerminal) {
  struct Case {
    const char* name;
    std::string from_board;
    std::string answer;
  };
  const Case cases[] = {
      {"terminal type asked",
       Bytes({kTelnetIac, kTelnetDo, kTtype, kTelnetIac, kSb, kTtype, 1, kTelnetIac, kSe}),
       Bytes({kTelnetIac, kTelnetWill, kTtype, kTelnetIac, kSb, kTtype, 0}) + "ANSI" +
           Bytes({kTelnetIac, kSe})},
      // 255 columns: the size's 0xFF byte is doubled inside the subnegotiation.
      {"window size asked", Bytes({kTelnetIac, kTelnetDo, kNaws}),
       Bytes({kTelnetIac, kTelnetWill, kNaws, kTelnetIac, kSb, kNaws, 0, 0xFF, 0xFF, 0, 25,
              kTelnetIac, kSe})},
      {"echo and go-ahead accepted",
       Bytes({kTelnetIac, kTelnetWill, kTelnetEcho, kTelnetIac, kTelnetWill, kTelnetSga}),
       Bytes({kTelnetIac, kTelnetDo, kTelnetEcho, kTelnetIac, kTelnetDo, kTelnetSga})},
      {"other options refused", Bytes({kTelnetIac, kTelnetDo, 39, kTelnetIac, kTelnetWill, 86}),
       Bytes({kTelnetIac, kTelnetWont, 39, kTelnetIac, kTelnetDont, 86})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardTelnet telnet(Terminal("ANSI", 255, 25));
    EXPECT_EQ(telnet.TakeOutput(), kClientRequests);
    EXPECT_EQ(Feed(telnet, c.from_board), "");
    EXPECT_EQ(telnet.TakeOutput(), c.answer);
  }
}

TEST(BoardTelnetTest, TheBoardsDataLosesItsCommandsAndTheCallersKeysAreEscaped) {
  BoardTelnet telnet(Terminal("ANSI", 80, 25));
  telnet.TakeOutput();
  // Before binary: a doubled 0xFF is one byte, CR NUL is CR, CR LF stays.
  EXPECT_EQ(Feed(telnet, Bytes({'a', kTelnetIac, kTelnetIac, '\r', 0, 'b', '\r', '\n'})),
            Bytes({'a', 0xFF, '\r', 'b', '\r', '\n'}));
  // A CR NUL split across two reads.
  EXPECT_EQ(Feed(telnet, "x\r"), "x\r");
  EXPECT_EQ(Feed(telnet, Bytes({0, 'y'})), "y");
  Send(telnet, Bytes({'k', 0xFF, '\r'}));
  EXPECT_EQ(telnet.TakeOutput(), Bytes({'k', kTelnetIac, kTelnetIac, '\r', 0}));

  // Once the board agrees to binary both ways, NUL after CR is data and CR goes alone; 0xFF is
  // still doubled on the way out.
  Feed(telnet,
       Bytes({kTelnetIac, kTelnetWill, kTelnetBinary, kTelnetIac, kTelnetDo, kTelnetBinary}));
  EXPECT_TRUE(telnet.BoardSendsBinary());
  EXPECT_TRUE(telnet.BoardTakesBinary());
  telnet.TakeOutput();
  EXPECT_EQ(Feed(telnet, Bytes({'\r', 0, 0x18, kTelnetIac, kTelnetIac})),
            Bytes({'\r', 0, 0x18, 0xFF}));
  Send(telnet, Bytes({'\r', 0xFF, 0}));
  EXPECT_EQ(telnet.TakeOutput(), Bytes({'\r', kTelnetIac, kTelnetIac, 0}));
}

TEST(BoardLinkTest, RloginSendsTheHandshakeAndDropsTheBoardsAcceptingNul) {
  EXPECT_EQ(RloginHandshake(Terminal("ANSI", 80, 25)),
            std::string("\0VERA\0VERA\0ANSI/38400\0", 22));

  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  BoardLink link(UniqueFd(pair[0]), BoardProtocol::kRlogin, Terminal("ANSI", 80, 25));
  char got[64];
  ASSERT_EQ(read(pair[1], got, sizeof got), 22);
  const std::string board = std::string("\0hello", 6);
  ASSERT_EQ(write(pair[1], board.data(), board.size()), 6);
  std::string out;
  for (int i = 0; i < 100 && out.empty(); ++i) {
    ASSERT_TRUE(link.Receive(out, 4096));
    if (out.empty()) usleep(10000);
  }
  EXPECT_EQ(out, "hello");
  // Bytes pass as they are afterwards, NUL and 0xFF included, both ways.
  const std::string keys("\xff\r\0", 3);
  ASSERT_TRUE(link.Send(reinterpret_cast<const uint8_t*>(keys.data()), keys.size()));
  ASSERT_EQ(read(pair[1], got, sizeof got), 3);
  EXPECT_EQ(std::string(got, 3), keys);
  close(pair[1]);
  out.clear();
  bool open = true;
  for (int i = 0; i < 100 && open; ++i) open = link.Receive(out, 4096);
  EXPECT_FALSE(open);
  EXPECT_FALSE(link.Send(reinterpret_cast<const uint8_t*>("x"), 1));
}

}  // namespace
}  // namespace bk
