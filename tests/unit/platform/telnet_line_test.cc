// The telnet filter on byte strings, and the telnet line on a real socket pair: negotiation,
// escaping, hostile input, carrier, and a child program served through its pty.
#include "platform/telnet_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <system_error>
#include <thread>

#include "platform/line_devices.h"
#include "platform/programs.h"
#include "tests/unit/case_name.h"

namespace bk {
namespace {

using std::chrono::milliseconds;
constexpr milliseconds kPatience{5000};  // only ever waited out when something is broken

// Values above 127 and embedded zeros go in as given, where a C string literal would stop at the
// first zero when turned into a std::string.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Four requests of three bytes each, in the order the filter queues them. The line fixtures read
// exactly these twelve bytes first, so what a test receives afterwards is its own.
const std::string kDoorRequests =
    Bytes({kTelnetIac, kTelnetWill, kTelnetEcho, kTelnetIac, kTelnetWill, kTelnetSga, kTelnetIac,
           kTelnetWill, kTelnetBinary, kTelnetIac, kTelnetDo, kTelnetBinary});

// Returns only the data this call produced. The filter keeps its state between calls, and its
// answers to negotiation come out through TakeOutput, not here.
std::string Feed(TelnetFilter& filter, const std::string& in) {
  std::string out;
  filter.Receive(reinterpret_cast<const uint8_t*>(in.data()), in.size(), out);
  return out;
}

// A byte string for a failure message: its size and its start, escaped.
std::string Shown(const std::string& bytes) {
  std::string shown = std::to_string(bytes.size()) + " bytes: \"";
  for (unsigned char c : bytes.substr(0, 40)) {
    char hex[8];
    // The byte is unsigned, so 0xFF prints as \xff with no sign extension; that is four characters
    // and a terminator, which fits in hex.
    std::snprintf(hex, sizeof hex, c >= 32 && c < 127 ? "%c" : "\\x%02x", c);
    shown += hex;
  }
  return shown + (bytes.size() > 40 ? "\"..." : "\"");
}

// Splits the input at every possible place, so a filter that forgets a pending IAC, CR or
// subnegotiation between two Receive calls gives a different result from Feed.
std::string FeedByteByByte(TelnetFilter& filter, const std::string& in) {
  std::string out;
  for (char c : in) filter.Receive(reinterpret_cast<const uint8_t*>(&c), 1, out);
  return out;
}

// TakeOutput also hands over whatever was queued before, so a test must drain the opening requests
// first or they appear in front of the text.
std::string SendThrough(TelnetFilter& filter, const std::string& text) {
  filter.Send(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return filter.TakeOutput();
}

class TelnetFilterTest : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from this function only. A derived SetUp that calls this one has to check
  // IsSkipped itself before going on.
  void SetUp() override {
    if (!TelnetAvailable()) GTEST_SKIP() << "built without libtelnet";
  }
};

TEST_F(TelnetFilterTest, AsksForItsOptionsAtOnce) {
  TelnetFilter filter;
  EXPECT_EQ(kDoorRequests, filter.TakeOutput());
  EXPECT_EQ("", filter.TakeOutput());
}

// One input and the data that must be left of it. Both the whole and the byte-by-byte feeding must
// give the same data.
struct InputCase {
  const char* name;
  std::string in;
  std::string data;
};

// The line-end cases fix the rule that an LF or NUL directly after a CR is dropped: "a\nb\r\r\nc"
// keeps its lone LF and first CR, and only the LF after the second CR goes, leaving "a\nb\r\rc". A
// final CR is delivered at once, without waiting for what follows. In the flood, 4000 bytes of
// 0xFF are 2000 escaped pairs.
std::vector<InputCase> InputCases() {
  const std::string sb_start = Bytes({kTelnetIac, kTelnetSb});
  const std::string sb_end = Bytes({kTelnetIac, kTelnetSe});
  return {
      {"plain text", "Hello, BBS", "Hello, BBS"},
      {"escaped 0xFF", "a" + Bytes({255, 255}) + "b", "a" + Bytes({255}) + "b"},
      {"commands vanish", Bytes({255, 241, 'x', 255, 246, 'y'}), "xy"},
      {"negotiation vanishes", Bytes({'a', 255, kTelnetWill, 31, 'b', 255, kTelnetDo, 24}), "ab"},
      {"terminal type subnegotiation", "<" + sb_start + Bytes({24, 0}) + "ANSI" + sb_end + ">",
       "<>"},
      {"escaped 0xFF inside a subnegotiation stays out",
       sb_start + Bytes({31, 0, 80, 255, 255, 0, 25}) + sb_end + "ok", "ok"},
      {"a command inside a subnegotiation ends it",
       sb_start + Bytes({31, 1, 2, 255, 241}) + "typed", "typed"},
      {"compression the door never agreed to is not switched on",
       sb_start + Bytes({86}) + sb_end + "plain after", "plain after"},
      {"a subnegotiation far longer than any buffer",
       sb_start + Bytes({24}) + std::string(100000, 'x') + sb_end + "after", "after"},
      {"a subnegotiation that never ends", sb_start + Bytes({24}) + std::string(5000, 'q'), ""},
      {"a flood of escaped 0xFF", std::string(4000, '\xff'), std::string(2000, '\xff')},
      {"truncated IAC at the end is held", "ab" + Bytes({255}), "ab"},
      {"CR LF and CR NUL are CR", "one\r\ntwo\r" + std::string(1, '\0') + "three\r",
       "one\rtwo\rthree\r"},
      {"LF alone and CR CR LF", "a\nb\r\r\nc", "a\nb\r\rc"},
  };
}

class TelnetInputTest : public TelnetFilterTest, public testing::WithParamInterface<InputCase> {};

TEST_P(TelnetInputTest, StripsTelnetFromWhatTheCallerSends) {
  const InputCase& c = GetParam();
  TelnetFilter whole;
  const std::string at_once = Feed(whole, c.in);
  // Compared with EXPECT_TRUE and Shown because EXPECT_EQ would print both strings whole, and some
  // inputs run to thousands of bytes.
  EXPECT_TRUE(at_once == c.data) << Shown(at_once) << ", want " << Shown(c.data);
  TelnetFilter split;
  const std::string by_byte = FeedByteByByte(split, c.in);
  EXPECT_TRUE(by_byte == c.data) << Shown(by_byte) << ", want " << Shown(c.data);
}

INSTANTIATE_TEST_SUITE_P(Inputs, TelnetInputTest, testing::ValuesIn(InputCases()),
                         [](const testing::TestParamInfo<InputCase>& param_info) {
                           // gtest takes only letters, digits and underscores in a parameterised
                           // test name, and these names contain spaces and punctuation.
                           return CaseName(param_info.param.name);
                         });

// A single filter goes through all the steps, so each line depends on what the one before left
// pending.
TEST_F(TelnetFilterTest, HeldBytesCompleteWithTheNextRead) {
  TelnetFilter filter;
  EXPECT_EQ("", Feed(filter, Bytes({255})));
  EXPECT_EQ("\xff", Feed(filter, Bytes({255})));
  // The CR is passed on at once and cut off here by substr; the x after it must survive, since
  // only an LF or NUL would belong to the CR.
  EXPECT_EQ("x", Feed(filter, "\rx").substr(1));
  EXPECT_EQ("", Feed(filter, Bytes({255, kTelnetSb, 24})));
  EXPECT_EQ("", Feed(filter, "junk"));
  // This IAC arrives inside the subnegotiation and is held there; the SE that opens the next read
  // completes the end mark, and "back" is data again.
  EXPECT_EQ("", Feed(filter, Bytes({255})));
  EXPECT_EQ("back", Feed(filter, Bytes({kTelnetSe}) + "back"));
}

// An empty door_answers means the filter must stay silent, which matters because answering an
// agreement could set two sides replying to each other without end.
struct NegotiationCase {
  const char* name;
  std::string caller_sends;
  std::string door_answers;
};

TEST_F(TelnetFilterTest, AnswersTheCallersNegotiation) {
  const NegotiationCase cases[] = {
      {"agreeing to the door's echo needs no answer", Bytes({255, kTelnetDo, kTelnetEcho}), ""},
      {"the caller's own echo is refused", Bytes({255, kTelnetWill, kTelnetEcho}),
       Bytes({255, kTelnetDont, kTelnetEcho})},
      {"an option the door has not got", Bytes({255, kTelnetDo, 24}),
       Bytes({255, kTelnetWont, 24})},
      {"window size is declined", Bytes({255, kTelnetWill, 31}), Bytes({255, kTelnetDont, 31})},
      {"the caller's go-ahead suppression is taken", Bytes({255, kTelnetWill, kTelnetSga}),
       Bytes({255, kTelnetDo, kTelnetSga})},
  };
  for (const NegotiationCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new filter for each case, since an option agreed in one would change the answer in the
    // next.
    TelnetFilter filter;
    // Drops the opening requests, so the later TakeOutput shows nothing but the answer.
    filter.TakeOutput();
    EXPECT_EQ("", Feed(filter, c.caller_sends));
    EXPECT_EQ(c.door_answers, filter.TakeOutput());
  }
}

TEST_F(TelnetFilterTest, EscapesOutputAndKeepsBareCrApartUntilBinary) {
  TelnetFilter filter;
  filter.TakeOutput();
  EXPECT_EQ("A" + Bytes({255, 255}) + "B\r\n", SendThrough(filter, "A" + Bytes({255}) + "B\r\n"));
  // The length is given because the expected string has zeros in it: two letters, each followed by
  // CR NUL, make six bytes. The last CR gets its NUL within the same Send, without waiting for a
  // following LF.
  EXPECT_EQ(std::string("x\r\0y\r\0", 6), SendThrough(filter, "x\ry\r"));
  EXPECT_FALSE(filter.DoorSendsBinary());

  // The filter has already offered to send binary, so this DO completes the agreement.
  Feed(filter, Bytes({255, kTelnetDo, kTelnetBinary}));
  EXPECT_TRUE(filter.DoorSendsBinary());
  EXPECT_EQ("", filter.TakeOutput());  // it was asked for: no answer
  // Binary ends the NUL after a bare CR, but 0xFF is still doubled, because IAC keeps its meaning
  // in binary mode.
  EXPECT_EQ("x\ry\xff\xff\r", SendThrough(filter, "x\ry\xff\r"));
}

TEST_F(TelnetFilterTest, TransferBytesPassWhenTheCallerSendsBinary) {
  // The literals are joined at run time because a hex escape takes every hex digit after it:
  // "\x18B0100" in one piece would be read as a single escape.
  const std::string header = "\x18" + std::string("B0100\r\n") + "\x11";
  const std::string transfer = header + "data\r" + Bytes({0, 255});
  const std::string escaped = header + "data\r" + Bytes({0, 255, 255});
  TelnetFilter filter;
  // Transfer mode alone changes nothing: until the caller has agreed to send binary, CR LF and CR
  // NUL still shrink to CR. Both conditions are needed for raw bytes.
  filter.SetTransferMode(true);
  // The text rules still hold for a caller who has not agreed to binary.
  EXPECT_EQ("\x18" + std::string("B0100\r") + "\x11" + "data\r" + Bytes({255}),
            Feed(filter, escaped));

  Feed(filter, Bytes({255, kTelnetWill, kTelnetBinary}));
  EXPECT_TRUE(filter.CallerSendsBinary());
  EXPECT_EQ(transfer, Feed(filter, escaped));
  // The caller is still in binary here, so it is the mode switch alone that brings the line-end
  // rule back.
  filter.SetTransferMode(false);
  EXPECT_EQ("a\rb", Feed(filter, "a\r\nb"));  // the door's own input again
}

TEST_F(TelnetFilterTest, WhatTheDoorSendsComesBackWhole) {
  // A fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 random(17);
  TelnetFilter door;
  TelnetFilter caller;
  // Each filter is told both DO and WILL, so binary is agreed in both directions on both sides.
  // Without it the door would add a NUL after bare CRs.
  Feed(door, Bytes({255, kTelnetDo, kTelnetBinary, 255, kTelnetWill, kTelnetBinary}));
  Feed(caller, Bytes({255, kTelnetDo, kTelnetBinary, 255, kTelnetWill, kTelnetBinary}));
  // Without transfer mode the receiving filter would drop an LF or NUL that happens to follow a CR
  // in the random text.
  caller.SetTransferMode(true);
  door.TakeOutput();
  // The same two filters serve all rounds, so state left over from one text would spoil the next.
  for (int round = 0; round < 50; ++round) {
    std::string text(1 + random() % 600, '\0');
    // More than half the bytes are 0xFF, which puts runs of them in the middle and at both ends of
    // the texts, where a wrong escape would show.
    for (char& c : text) c = static_cast<char>(random() % 2 ? 255 : random() % 256);
    EXPECT_EQ(text, Feed(caller, SendThrough(door, text)));
  }
}

// ---- The line on a socket ----

void SendRaw(int fd, const std::string& bytes) {
  // A failed ASSERT leaves only this helper; the calling test carries on.
  ASSERT_EQ(static_cast<ssize_t>(bytes.size()), send(fd, bytes.data(), bytes.size(), 0));
}

// What the far side receives until `want` bytes came or the patience ran out.
std::string ReceiveRaw(int fd, size_t want) {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // Waits in slices of 50 ms, so the deadline is looked at again even when nothing arrives.
    if (poll(&p, 1, 50) <= 0) continue;
    char buf[4096];
    // Never takes more than was asked for; the rest stays in the socket for the next call.
    ssize_t n = recv(fd, buf, std::min(sizeof buf, want - got.size()), 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

std::string ReadLine(SerialDevice& line, size_t want) {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
    pollfd p{line.InputFd(), POLLIN, 0};
    // The result is ignored and Read is tried either way, so the loop does not rely on the
    // descriptor being readable. Unlike ReceiveRaw, this may return more than `want`, and a
    // comparison then shows the surplus.
    poll(&p, 1, 50);
    uint8_t buf[256];
    got.append(reinterpret_cast<char*>(buf), line.Read(buf, sizeof buf));
  }
  return got;
}

void Write(SerialDevice& line, const std::string& text) {
  line.Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The line works on fds_[0] and the test plays the caller on fds_[1].
class TelnetLineTest : public TelnetFilterTest {
 protected:
  void SetUp() override {
    TelnetFilterTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fds_));
    line_ = OpenLineName("telnet:" + std::to_string(fds_[0]));
    ASSERT_NE(nullptr, line_);
    ASSERT_EQ(kDoorRequests, ReceiveRaw(caller(), kDoorRequests.size()));
  }
  void TearDown() override {
    // The line goes first, while its descriptor is still open; the fixture then closes both ends
    // itself.
    line_.reset();
    for (int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  int caller() const { return fds_[1]; }
  void HangUp() {
    close(fds_[1]);
    // Keeps TearDown from closing the same number again, which may by then belong to another file.
    fds_[1] = -1;
  }

  int fds_[2] = {-1, -1};
  std::unique_ptr<SerialDevice> line_;
};

TEST_F(TelnetLineTest, CarriesTelnetBothWays) {
  EXPECT_FALSE(line_->HandlesXonXoff());
  EXPECT_EQ(-1, line_->ChildFd());
  // The first two 0xFF are one escaped data byte; the third begins a request. With the LF dropped
  // after its CR, five bytes remain: h, i, 0xFF, CR and 0x13, the last passed on as plain data.
  SendRaw(caller(), "hi" + Bytes({255, 255, 255, kTelnetDo, 24}) + "\r\n\x13");
  EXPECT_EQ("hi\xff\r\x13", ReadLine(*line_, 5));
  EXPECT_EQ(Bytes({255, kTelnetWont, 24}), ReceiveRaw(caller(), 3));
  Write(*line_, "A" + Bytes({255}) + "B\r\n");
  EXPECT_EQ("A" + Bytes({255, 255}) + "B\r\n", ReceiveRaw(caller(), 6));
}

TEST_F(TelnetLineTest, PassThroughKeepsABinaryCallersLineEndsUntilItIsOff) {
  SendRaw(caller(), Bytes({255, kTelnetWill, kTelnetBinary}));
  SendRaw(caller(), "a\r\nb");
  EXPECT_EQ("a\rb", ReadLine(*line_, 3));
  line_->SetPassThrough(true);
  // All line ends stay as sent and only the 0xFF pair shrinks, so eight bytes... become c, CR, LF,
  // CR, NUL and 0xFF.
  SendRaw(caller(), "c\r\n" + Bytes({'\r', 0}) + Bytes({255, 255}));
  EXPECT_EQ("c\r\n\r" + Bytes({0, 255}), ReadLine(*line_, 6));
  line_->SetPassThrough(false);
  SendRaw(caller(), "d\r\ne");
  EXPECT_EQ("d\re", ReadLine(*line_, 3));
}

TEST_F(TelnetLineTest, CarrierIsTheConnection) {
  EXPECT_TRUE(line_->Carrier());
  SendRaw(caller(), "bye");
  HangUp();
  EXPECT_TRUE(line_->Carrier());  // what came before the hang-up is still there to read
  EXPECT_EQ("bye", ReadLine(*line_, 3));
  // The carrier drops only once the waiting bytes have been read, so a caller's last input is not
  // lost.
  EXPECT_FALSE(line_->Carrier());
  Write(*line_, "nobody hears this");  // returns at once
}

TEST_F(TelnetLineTest, ChildProgramGetsAPtyPumpedWithTheEscaping) {
  // Binary both ways, so that neither the caller's CR LF nor the program's output is altered by
  // the text rules.
  SendRaw(caller(), Bytes({255, kTelnetWill, kTelnetBinary, 255, kTelnetDo, kTelnetBinary}));
  SendRaw(caller(), "a" + Bytes({255, 255}) + "b\r\n");
  std::unique_ptr<Programs> programs = NewPosixPrograms();
  {
    // The block ends the child line before the checks below, which need the line to be back with
    // the door.
    std::unique_ptr<ChildLine> child = line_->OpenChildLine();
    ASSERT_GE(child->Fd(), 0);
    EXPECT_NE(fds_[0], child->Fd());
    EXPECT_TRUE(isatty(child->Fd()));
    // head passes on the first five bytes it reads: the caller's, unescaped, CR LF kept.
    EXPECT_EQ(0, programs->Run("/usr/bin/head", {"-c", "5"}, child->Fd()));
  }
  // The program's five bytes come back as six, since the 0xFF is doubled again on its way out.
  EXPECT_EQ("a" + Bytes({255, 255}) + "b\r\n", ReceiveRaw(caller(), 6));
  // The line is the door's again, with its own line-end rule.
  SendRaw(caller(), "x\r\n");
  EXPECT_EQ("x\r", ReadLine(*line_, 2));
  EXPECT_TRUE(line_->Carrier());
}

TEST_F(TelnetLineTest, HangUpDuringAProgramEndsItsLine) {
  std::unique_ptr<Programs> programs = NewPosixPrograms();
  std::unique_ptr<ChildLine> child = line_->OpenChildLine();
  HangUp();
  // cat would read for ever; the hang-up reaches it as the end of its input.
  EXPECT_GE(programs->Run("/bin/cat", {}, child->Fd()), 0);
  child.reset();
  EXPECT_FALSE(line_->Carrier());
}

// ---- The pump's descriptors and thread ----

// Entries of a /proc folder of this process: its open descriptors, its threads.
int CountEntries(const char* folder) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    (void)entry;
    ++n;
  }
  return n;
}
// Listing this folder opens a descriptor of its own, which is counted too. It is there in each
// count, so two counts can still be compared.
int OpenDescriptors() { return CountEntries("/proc/self/fd"); }
int Threads() { return CountEntries("/proc/self/task"); }

// The condition is tested before the deadline, so one that already holds returns true without
// sleeping.
bool WaitFor(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

// A telnet line on a socket pair whose door end sits at a high descriptor number, so that when a
// test closes it no file opened afterwards takes the number.
class TelnetPumpTest : public TelnetFilterTest {
 protected:
  void SetUp() override {
    TelnetFilterTest::SetUp();
    if (IsSkipped()) return;
    int pair[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    // Takes the lowest free number from 700 up. The original is closed below, leaving door_ the
    // only descriptor for that end of the socket.
    door_ = fcntl(pair[0], F_DUPFD_CLOEXEC, 700);
    ASSERT_GE(door_, 700);
    close(pair[0]);
    caller_ = pair[1];
  }
  // Kept out of SetUp so that each test can choose how the pump's thread is started.
  void Open(ThreadStarter start) {
    line_ = NewTelnetLine(door_, false, std::move(start));
    ASSERT_EQ(kDoorRequests, ReceiveRaw(caller_, kDoorRequests.size()));
  }
  void TearDown() override {
    line_.reset();
    for (int fd : {door_, caller_}) {
      if (fd >= 0) close(fd);
    }
  }

  int door_ = -1;
  int caller_ = -1;
  std::unique_ptr<SerialDevice> line_;
};

TEST_F(TelnetPumpTest, ASocketClosedUnderThePumpEndsIt) {
  Open({});
  // Counted with the line open but no child line yet, so the one extra thread seen below is the
  // pump.
  const int threads = Threads();
  std::unique_ptr<ChildLine> child = line_->OpenChildLine();
  ASSERT_TRUE(isatty(child->Fd()));
  ASSERT_EQ(threads + 1, Threads());
  close(door_);
  door_ = -1;
  // The child's output wakes the pump, which then finds its socket no longer open.
  ASSERT_EQ(1, write(child->Fd(), "x", 1));
  // The thread ends in its own time after the write, so the count has to be polled.
  EXPECT_TRUE(WaitFor([&] { return Threads() == threads; })) << "the pump still runs";
  child.reset();
}

TEST_F(TelnetPumpTest, APumpLeavesNothingOpenAndTheLineTheDoorsAgainEvenWithoutAThread) {
  bool fail = false;
  // `fail` is captured by reference, so setting it later changes what the starter does for a line
  // already open.
  Open([&fail](std::function<void()> body) {
    if (fail)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(body));
  });
  SendRaw(caller_, Bytes({255, kTelnetWill, kTelnetBinary}) + "a");
  // Reading the "a" that follows the negotiation proves the line has taken in the agreement to
  // binary before any child line is opened.
  ASSERT_EQ("a", ReadLine(*line_, 1));
  ASSERT_TRUE(line_->Carrier());
  const int descriptors = OpenDescriptors();
  // Both rounds use one line, so the failed start is tried on a line that has already run a pump
  // and been given back.
  for (bool no_thread : {false, true}) {
    SCOPED_TRACE(no_thread ? "the thread could not start" : "the pump ran");
    fail = no_thread;
    {
      std::unique_ptr<ChildLine> child = line_->OpenChildLine();
      if (no_thread) {
        EXPECT_EQ(door_, child->Fd()) << "the child gets the socket, as when there is no pty";
        // Checked while the child line still exists: a failed start must release its descriptors
        // at once, not when the child line is destroyed.
        EXPECT_EQ(descriptors, OpenDescriptors()) << "the pty or the wake pipe is still open";
      } else {
        EXPECT_TRUE(isatty(child->Fd()));
      }
    }
    EXPECT_EQ(descriptors, OpenDescriptors());
    // The door's own line-end rule again, not a transfer's: a binary caller's CR LF is CR.
    SendRaw(caller_, "x\r\n");
    EXPECT_EQ("x\r", ReadLine(*line_, 2));
  }
}

// Does not use the telnet fixture, so it runs without libtelnet too.
TEST(TelnetLineNameTest, OtherDescriptorsAndBadHandles) {
  int pipe_fds[2];
  ASSERT_EQ(0, pipe(pipe_fds));
  // Not a socket: the descriptor is a plain line, bytes as they are.
  std::unique_ptr<SerialDevice> line = OpenLineName("telnet:" + std::to_string(pipe_fds[1]));
  ASSERT_NE(nullptr, line);
  Write(*line, "\xff");
  char got[4] = {};
  // There is room for four bytes but one arrives: no opening requests were sent and the 0xFF was
  // not doubled.
  EXPECT_EQ(1, read(pipe_fds[0], got, sizeof got));
  EXPECT_EQ('\xff', got[0]);
  line.reset();
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  // Nothing has been opened since the close, so the number is still free and must be refused.
  EXPECT_EQ(nullptr, OpenLineName("telnet:" + std::to_string(pipe_fds[1])));  // closed now
  // No digits, a negative number, trailing text, and a value too large for a 32-bit int.
  for (const char* line_name : {"telnet:", "telnet:-1", "telnet:3x", "telnet:99999999999"}) {
    SCOPED_TRACE(line_name);
    EXPECT_EQ(nullptr, OpenLineName(line_name));
  }
}

}  // namespace
}  // namespace bk
