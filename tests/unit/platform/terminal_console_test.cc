// The terminal console drawn on a pty: what it sends the terminal, and keys typed on it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/console.h"
#include "platform/testing/pty_pair.h"

namespace bk {
namespace {

using std::chrono::milliseconds;
// Drives a real console over a pseudo-terminal pair: the console opens the slave path, while the
// test plays the terminal at the master end, collecting the bytes drawn and sending the bytes of
// keys. The fixture sets TERM before it creates the console. The drawing tests present a grid of
// cells and then drain the output, so that the next check sees only what was sent after it. The
// tests outside the fixture cover terminals that cannot be opened and the console without a
// screen.
constexpr milliseconds kPatience{5000};

class TerminalConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* term = getenv("TERM");
    if (term != nullptr) saved_term_ = term;
    // Must come before the console is created: the terminal type decides whether it opens at all.
    setenv("TERM", "xterm-256color", 1);
    ASSERT_GE(pty_.master(), 0);
    pty_.StartCollecting();
    console_ = NewTerminalConsole(pty_.slave_path());
    ASSERT_NE(nullptr, console_);
  }
  void TearDown() override {
    console_.reset();
    if (saved_term_.empty()) {
      unsetenv("TERM");
    } else {
      setenv("TERM", saved_term_.c_str(), 1);
    }
  }

  // Puts text on the screen at (col, row) in attribute attr.
  static void Put(Cells& cells, int col, int row, const std::string& text, uint8_t attr) {
    // One byte fills one cell, so text is in code page 437, not UTF-8. Nothing wraps: "corner\xfe"
    // put at column 70 takes columns 70 to 76.
    for (char c : text) cells.At(col++, row) = {static_cast<uint8_t>(c), attr};
  }

  LocalKey KeyFor(const std::string& bytes) {
    pty_.Send(bytes);
    return console_->ReadKey();
  }

  std::string saved_term_;
  PtyPair pty_;
  std::unique_ptr<Console> console_;
};

TEST_F(TerminalConsoleTest, DrawsGlyphsAndThenOnlyWhatChanged) {
  EXPECT_FALSE(console_->Headless());
  EXPECT_EQ(pty_.slave_path(), console_->TerminalPath());
  EXPECT_GE(console_->InputFd(), 0);

  Cells cells;
  Put(cells, 1, 1, "\xc9\xcd\xbb Board", 0x1E);
  Put(cells, 70, 25, "corner\xfe", 0x70);
  console_->Present(cells);
  std::string first = pty_.CollectAll();
  // Bytes go out as the UTF-8 form of their glyphs, 0xC9 as e2 95 94. Finding the run unbroken
  // also shows that no escape sequence splits neighbouring cells of one attribute.
  EXPECT_NE(std::string::npos, first.find("\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 Board"));
  EXPECT_NE(std::string::npos, first.find("corner\xe2\x96\xa0"));

  console_->Present(cells);  // nothing changed: nothing sent
  EXPECT_EQ("", pty_.CollectAll());

  cells.At(40, 12) = {'Q', 0x07};
  console_->Present(cells);
  std::string update = pty_.CollectAll();
  EXPECT_NE(std::string::npos, update.find('Q'));
  EXPECT_EQ(std::string::npos, update.find("Board"));
  // Leaves room for a cursor move and a colour around the Q, but far too little for a repaint.
  EXPECT_LT(update.size(), 64u) << update;
}

TEST_F(TerminalConsoleTest, ResumeRepaintsEverything) {
  Cells cells;
  Put(cells, 5, 3, "status bar", 0x70);
  console_->Present(cells);
  EXPECT_NE(std::string::npos, pty_.CollectAll().find("status bar"));
  console_->Suspend();
  // Drops whatever Suspend itself sent, so the next check is about Present alone.
  pty_.CollectAll();
  console_->Present(cells);  // the child program has the terminal: nothing drawn
  EXPECT_EQ("", pty_.CollectAll());
  console_->Resume();
  // The cells are the same as before, so a mere comparison with the last picture would send
  // nothing.
  console_->Present(cells);
  EXPECT_NE(std::string::npos, pty_.CollectAll().find("status bar"));
}

TEST_F(TerminalConsoleTest, KeysComeBackAsThePcGivesThem) {
  EXPECT_FALSE(console_->KeyWaiting());
  struct Case {
    const char* bytes;
    uint8_t ch, scan;
  };
  // Keys without a character give ch 0 and a scan code, such as 64 for F6. The Alt-D literal is
  // split because "\x1bd" would read as one hex escape.
  const Case cases[] = {
      {"\x1b[17~", 0, 64},
      {"\x1b[18~", 0, 65},
      {"\x1b[20~", 0, 67},
      {"\x1b[21~", 0, 68},
      {"\x1bOH", 0, 71},
      {"\x1b"
       "d",
       0, 32},
      {"q", 'q', 0},
      {"\r", 13, 0},
      {"\x7f", 8, 0},
      {"\xe2\x96\x91", 176, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    LocalKey key = KeyFor(c.bytes);
    EXPECT_EQ(c.ch, key.ch);
    EXPECT_EQ(c.scan, key.scan);
  }
  // A lone ESC is ESC once the rest of a sequence has had its moment to arrive.
  LocalKey esc = KeyFor("\x1b");
  EXPECT_EQ(27, esc.ch);
  pty_.Send("ab");
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  // Bytes cross the pty with a delay, so the test polls, but only until the deadline.
  while (!console_->KeyWaiting() && std::chrono::steady_clock::now() < deadline) {
  }
  EXPECT_EQ('a', console_->ReadKey().ch);
  EXPECT_TRUE(console_->KeyWaiting());
  EXPECT_EQ('b', console_->ReadKey().ch);
  EXPECT_FALSE(console_->KeyWaiting());
}

TEST(TerminalConsoleOpenTest, NoTerminalNoConsole) {
  EXPECT_EQ(nullptr, NewTerminalConsole("/nonexistent/tty"));
  char tmpl[] = "/tmp/bk_console_XXXXXX";
  // Writes the real name into tmpl, which the later lines use as the path.
  int fd = mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(nullptr, NewTerminalConsole(tmpl));  // a plain file is no terminal
  std::filesystem::remove(tmpl);

  PtyPair pty;
  const char* term = getenv("TERM");
  // Copied because setenv may invalidate the pointer getenv returned.
  std::string saved = term ? term : "";
  setenv("TERM", "no-such-terminal-type", 1);
  // The pty itself is good here, leaving the unknown type as the reason for refusal.
  EXPECT_EQ(nullptr, NewTerminalConsole(pty.slave_path()));
  if (term) {
    setenv("TERM", saved.c_str(), 1);
  } else {
    unsetenv("TERM");
  }
}

TEST(HeadlessConsoleTest, HasNoScreenAndNoKeys) {
  auto console = NewHeadlessConsole();
  Cells cells;
  console->Present(cells);
  EXPECT_TRUE(console->Headless());
  EXPECT_FALSE(console->KeyWaiting());
  EXPECT_EQ(-1, console->InputFd());
  EXPECT_EQ("", console->TerminalPath());
}

}  // namespace
}  // namespace bk
