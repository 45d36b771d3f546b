// A connection to a visited board: libtelnet as the client's protocol, or rlogin's handshake, on a
// socket read without waiting and written within a bound.
#include "platform/board_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#ifdef BK_HAVE_LIBTELNET
#include <libtelnet.h>

#include <cstddef>  // libtelnet.h uses size_t without including its header
#endif

#include "platform/telnet_line.h"

namespace bk {
namespace {

// A board that takes none of the caller's bytes for this long is taken as gone.
constexpr int kWriteBoundMs = 30000;
// Caps one Receive: a larger `most` is cut to this, and the rest waits in the socket for the next
// call.
constexpr size_t kReadChunk = 64 * 1024;

}  // namespace

#ifndef BK_HAVE_LIBTELNET

// Without libtelnet the board's bytes pass as they are; only the caller's 0xFF is doubled.
struct BoardTelnetEvents {};
BoardTelnet::BoardTelnet(BoardTerminal terminal) : terminal_(std::move(terminal)) {}
BoardTelnet::~BoardTelnet() {}
void BoardTelnet::Receive(const uint8_t* data, size_t n, std::string& out) {
  out.append(reinterpret_cast<const char*>(data), n);
}
void BoardTelnet::Send(const uint8_t* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    output_.push_back(static_cast<char>(data[i]));
    if (data[i] == kTelnetIac) output_.push_back(static_cast<char>(kTelnetIac));
  }
}
void BoardTelnet::SendWindowSize() {}

#else

namespace {

// The options the door as a client wants and grants. Binary both ways, so that a transfer's bytes
// pass; the board's echo and suppress-go-ahead; the terminal's type and size when asked.
constexpr telnet_telopt_t kClientOptions[] = {
    {kTelnetBinary, TELNET_WILL, TELNET_DO},        {kTelnetEcho, TELNET_WONT, TELNET_DO},
    {kTelnetSga, TELNET_WILL, TELNET_DO},           {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT}, {-1, 0, 0},
};

}  // namespace

// libtelnet's callback, which runs inside the telnet_* calls made by BoardTelnet; `user` is the
// object given to telnet_init, so that object must stay at one address.
struct BoardTelnetEvents {
  static void Handle(telnet_t* telnet, telnet_event_t* event, void* user) {
    auto* self = static_cast<BoardTelnet*>(user);
    switch (event->type) {
      case TELNET_EV_DATA:
        self->TakeData(event->data.buffer, event->data.size);
        break;
      case TELNET_EV_SEND:
        // libtelnet does no I/O itself: its requests, its answers and the caller's escaped bytes
        // all land here in order and wait for TakeOutput.
        self->output_.append(event->data.buffer, event->data.size);
        break;
      case TELNET_EV_WILL:
      case TELNET_EV_WONT:
        if (event->neg.telopt == kTelnetBinary) {
          // WILL and WONT speak of what the board sends, so they decide how TakeData treats CR
          // NUL; DO and DONT speak of what the door sends and decide the form Send uses.
          self->board_binary_ = event->type == TELNET_EV_WILL;
        }
        break;
      case TELNET_EV_DO:
        if (event->neg.telopt == kTelnetBinary) self->door_binary_ = true;
        // The size can go out only once the board has agreed to the option, so its DO is the
        // moment to send it.
        if (event->neg.telopt == TELNET_TELOPT_NAWS) self->SendWindowSize();
        break;
      case TELNET_EV_DONT:
        if (event->neg.telopt == kTelnetBinary) self->door_binary_ = false;
        break;
      case TELNET_EV_TTYPE:
        if (event->ttype.cmd == TELNET_TTYPE_SEND) {
          telnet_ttype_is(telnet, self->terminal_.type.c_str());
        }
        break;
      default:  // other subnegotiations, commands, warnings and errors: nothing to answer
        break;
    }
  }
};

BoardTelnet::BoardTelnet(BoardTerminal terminal) : terminal_(std::move(terminal)) {
  telnet_ = telnet_init(kClientOptions, BoardTelnetEvents::Handle, 0, this);
  if (telnet_ == nullptr) return;
  // Both requests reach output_ through the callback during construction, so the first TakeOutput
  // already holds them.
  telnet_negotiate(telnet_, TELNET_WILL, kTelnetBinary);
  telnet_negotiate(telnet_, TELNET_DO, kTelnetBinary);
}

BoardTelnet::~BoardTelnet() {
  if (telnet_ != nullptr) telnet_free(telnet_);
}

void BoardTelnet::SendWindowSize() {
  // Columns, then rows, each as 16 bits with the high byte first: 80 x 25 goes out as 0, 80, 0,
  // 25.
  const char size[4] = {static_cast<char>((terminal_.columns >> 8) & 0xFF),
                        static_cast<char>(terminal_.columns & 0xFF),
                        static_cast<char>((terminal_.rows >> 8) & 0xFF),
                        static_cast<char>(terminal_.rows & 0xFF)};
  telnet_subnegotiation(telnet_, TELNET_TELOPT_NAWS, size, sizeof size);
}

void BoardTelnet::Receive(const uint8_t* data, size_t n, std::string& out) {
  if (telnet_ == nullptr || n == 0) return;
  // The callback has no parameter for `out`, so the pointer is lent to TakeData for this one call
  // and cleared before the reference can go stale.
  data_out_ = &out;
  telnet_recv(telnet_, reinterpret_cast<const char*>(data), n);
  data_out_ = nullptr;
}

void BoardTelnet::Send(const uint8_t* data, size_t n) {
  if (telnet_ == nullptr || n == 0) return;
  const char* bytes = reinterpret_cast<const char*>(data);
  if (door_binary_) {
    telnet_send(telnet_, bytes, n);
    return;
  }
  std::string text;
  text.reserve(n + n / 8);
  for (size_t i = 0; i < n; ++i) {
    text.push_back(bytes[i]);
    // "A\rB" becomes "A\r\0B"; telnet_send then doubles any 0xFF.
    if (bytes[i] == '\r') text.push_back('\0');
  }
  telnet_send(telnet_, text.data(), text.size());
}

#endif

// A board that sends text (not binary) ends a bare CR with NUL; the caller's terminal wants CR.
void BoardTelnet::TakeData(const char* data, size_t n) {
  if (data_out_ == nullptr) return;
  if (board_binary_) {
    data_out_->append(data, n);
    // In binary a NUL after CR is data, so no CR may be remembered for a later switch back to
    // text.
    after_cr_ = false;
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    // after_cr_ outlives the call, so a pair split between two reads still joins: "A\r" then "\0B"
    // gives "A\rB". The NUL itself resets the flag, so of "\r\0\0" only the first NUL is dropped.
    const bool cr_nul = after_cr_ && data[i] == '\0';
    after_cr_ = data[i] == '\r';
    if (!cr_nul) data_out_->push_back(data[i]);
  }
}

std::string BoardTelnet::TakeOutput() {
  std::string out = std::move(output_);
  // A moved-from string has unspecified contents; clearing it keeps old bytes from going out
  // twice.
  output_.clear();
  return out;
}

std::string RloginHandshake(const BoardTerminal& terminal) {
  std::string out(1, '\0');
  out += terminal.user;
  out.push_back('\0');
  out += terminal.user;
  out.push_back('\0');
  out += terminal.type + "/" + std::to_string(terminal.speed);
  out.push_back('\0');
  return out;
}

BoardLink::BoardLink(UniqueFd socket, BoardProtocol protocol, const BoardTerminal& terminal)
    : socket_(std::move(socket)), protocol_(protocol), telnet_(terminal) {
  const int fd = socket_.Get();
  // Receive relies on a read that returns at once, and WriteAll on a send that gives up so that
  // poll can bound the wait.
  if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  if (protocol_ == BoardProtocol::kRlogin) {
    awaiting_rlogin_ack_ = true;
    open_ = WriteAll(RloginHandshake(terminal));
  } else {
    open_ = Flush();
  }
}

// True with nothing appended means no data yet. `most` must be above zero, because a read of zero
// bytes returns 0, which counts as the board closing.
bool BoardLink::Receive(std::string& out, size_t most) {
  if (!open_) return false;
  static thread_local uint8_t chunk[kReadChunk];
  const size_t want = most < sizeof chunk ? most : sizeof chunk;
  const ssize_t n = ::read(socket_.Get(), chunk, want);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    open_ = false;
    return false;
  }
  if (n < 0) return true;
  size_t from = 0;
  if (protocol_ == BoardProtocol::kRlogin) {
    // Only the first byte of the first data to arrive can be the acknowledgement. Any other byte
    // there is kept as data, and the flag drops either way so that later NULs pass through.
    if (awaiting_rlogin_ack_ && chunk[0] == 0) from = 1;
    awaiting_rlogin_ack_ = false;
    out.append(reinterpret_cast<const char*>(chunk) + from, static_cast<size_t>(n) - from);
    return true;
  }
  telnet_.Receive(chunk, static_cast<size_t>(n), out);
  // Parsing may have queued answers to the board, which go out at once; if that write fails the
  // result is false although `out` may have gained data.
  return Flush();
}

bool BoardLink::Send(const uint8_t* data, size_t n) {
  if (!open_) return false;
  if (protocol_ == BoardProtocol::kRlogin) {
    open_ = WriteAll(std::string(reinterpret_cast<const char*>(data), n));
    return open_;
  }
  telnet_.Send(data, n);
  return Flush();
}

bool BoardLink::Flush() {
  if (!open_) return false;
  const std::string out = telnet_.TakeOutput();
  if (!out.empty()) open_ = WriteAll(out);
  return open_;
}

bool BoardLink::WriteAll(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // A send may take only part of the bytes, hence the offset. MSG_NOSIGNAL turns a closed
    // connection into an error return instead of a SIGPIPE that would end the process.
    const ssize_t n = ::send(socket_.Get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    pollfd p{socket_.Get(), POLLOUT, 0};
    // The bound starts anew at each wait, so a slow board that keeps taking bytes is not cut off.
    if (::poll(&p, 1, kWriteBoundMs) <= 0) return false;
  }
  return true;
}

}  // namespace bk
