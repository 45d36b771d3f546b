// The telnet and rlogin visits: connect, answer what the board asks of a terminal, keep its
// first screen, close. One poll loop with the visit's deadline; replies to the board are sent
// without blocking, so a board that never reads cannot hold the visit.
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <memory>

// libtelnet.h uses size_t without including the header that defines it.
// clang-format off
#include <cstddef>
#include <libtelnet.h>
// clang-format on

#include "door/data/service_checks.h"
#include "tools/check/service_probe.h"

namespace bk {

namespace {

// Replies the board has not read yet are dropped past this, so that an endless negotiation
// never grows the visit's memory.
constexpr size_t kMostPendingReply = 64 * 1024;
constexpr size_t kReadChunk = 16 * 1024;

// What a stream visit does with the bytes a board sends: the screen's data go to `screen`,
// replies to `reply`.
class StreamFilter {
 public:
  virtual ~StreamFilter() = default;
  virtual void Take(const char* data, size_t n, std::string& screen, std::string& reply) = 0;
};

void AppendCapped(std::string& screen, const char* data, size_t n) {
  const size_t room = kAnswerScreenCap - std::min(kAnswerScreenCap, screen.size());
  screen.append(data, std::min(room, n));
}

// The client's side of the telnet negotiation: it will give its terminal type and window size
// and go binary or suppress go-ahead both ways, lets the board echo, and refuses the rest.
constexpr telnet_telopt_t kClientOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO}, {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},   {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT}, {-1, 0, 0},
};

class TelnetClientFilter final : public StreamFilter {
 public:
  TelnetClientFilter()
      : telnet_(telnet_init(kClientOptions, &TelnetClientFilter::Event, 0, this)) {}
  ~TelnetClientFilter() override {
    if (telnet_ != nullptr) telnet_free(telnet_);
  }
  TelnetClientFilter(const TelnetClientFilter&) = delete;
  TelnetClientFilter& operator=(const TelnetClientFilter&) = delete;

  void Take(const char* data, size_t n, std::string& screen, std::string& reply) override {
    if (telnet_ == nullptr) return;
    screen_ = &screen;
    reply_ = &reply;
    telnet_recv(telnet_, data, n);
    screen_ = nullptr;
    reply_ = nullptr;
  }

 private:
  static void Event(telnet_t* telnet, telnet_event_t* event, void* user) {
    auto* self = static_cast<TelnetClientFilter*>(user);
    switch (event->type) {
      case TELNET_EV_DATA:
        AppendCapped(*self->screen_, event->data.buffer, event->data.size);
        break;
      case TELNET_EV_SEND:
        if (self->reply_->size() < kMostPendingReply) {
          self->reply_->append(event->data.buffer, event->data.size);
        }
        break;
      case TELNET_EV_DO:
        if (event->neg.telopt == TELNET_TELOPT_NAWS) {
          const char size[] = {0, kTerminalColumns, 0, kTerminalRows};
          telnet_begin_sb(telnet, TELNET_TELOPT_NAWS);
          telnet_send(telnet, size, sizeof size);
          telnet_finish_sb(telnet);
        }
        break;
      case TELNET_EV_TTYPE:
        if (event->ttype.cmd == TELNET_TTYPE_SEND) telnet_ttype_is(telnet, kTerminalType);
        break;
      default:  // other options, commands, warnings: nothing to answer
        break;
    }
  }

  telnet_t* telnet_;
  std::string* screen_ = nullptr;
  std::string* reply_ = nullptr;
};

// rlogin: the server's first byte, a zero, acknowledges the handshake and is not screen.
class RloginFilter final : public StreamFilter {
 public:
  void Take(const char* data, size_t n, std::string& screen, std::string&) override {
    if (!acknowledged_ && n > 0) {
      acknowledged_ = true;
      if (data[0] == '\0') {
        ++data;
        --n;
      }
    }
    AppendCapped(screen, data, n);
  }

 private:
  bool acknowledged_ = false;
};

// The client user, the server user and the terminal with its speed, each ended by a zero,
// after a leading zero. Placeholders: the checker never logs in.
constexpr char kRloginHandshake[] = "\0guest\0guest\0ansi/38400";  // the literal's own zero ends it

void SendSome(int fd, std::string& pending) {
  while (!pending.empty()) {
    const ssize_t n = send(fd, pending.data(), pending.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n <= 0) return;
    pending.erase(0, static_cast<size_t>(n));
  }
}

int MsUntil(CheckClock::time_point when) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - CheckClock::now());
  return static_cast<int>(std::max<int64_t>(0, left.count()));
}

enum class StreamEnd { kWhole, kClosed, kBound };

// The screen so far ends with a question to the terminal: the cursor's position, the device's
// status or attributes.
bool EndsInTerminalQuery(const std::string& screen) {
  for (const std::string_view query :
       {"\x1b[6n", "\x1b[5n", "\x1b[c", "\x1b[0c", "\x1b[>c", "\x1bZ"}) {
    if (screen.size() >= query.size() &&
        screen.compare(screen.size() - query.size(), query.size(), query) == 0) {
      return true;
    }
  }
  return false;
}

// Reads the board's first screen from the connected `fd` until a login prompt, a pause after
// some text, the cap, a close or the deadline.
ProbeResult ReadFirstScreen(Connection connection, StreamFilter& filter, std::string pending,
                            CheckClock::time_point deadline) {
  ProbeResult result;
  result.connect_ms = connection.took.count();
  const int fd = connection.fd.Get();
  bool any_byte = false;
  std::optional<CheckClock::time_point> last_text;
  StreamEnd end = StreamEnd::kBound;
  std::array<char, kReadChunk> buffer;
  SendSome(fd, pending);
  for (;;) {
    const auto now = CheckClock::now();
    if (now >= deadline) break;
    auto until = deadline;
    if (last_text) {
      // A board that asked the terminal where its cursor is, or what it is, waits for the
      // answer a while before it goes on without one: its screen is not whole yet.
      const auto pause = EndsInTerminalQuery(result.answer_screen) ? kQueryPause : kScreenPause;
      until = std::min(until, *last_text + pause);
      if (now >= until) {
        end = StreamEnd::kWhole;
        break;
      }
    }
    pollfd p{fd, static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0};
    const int ready = poll(&p, 1, MsUntil(until));
    if (ready <= 0) continue;  // a timeout or a signal: the checks above decide
    if (p.revents & POLLOUT) SendSome(fd, pending);
    if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
    const ssize_t n = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) {
      end = StreamEnd::kClosed;
      break;
    }
    any_byte = true;
    const size_t before = result.answer_screen.size();
    filter.Take(buffer.data(), static_cast<size_t>(n), result.answer_screen, pending);
    if (pending.size() > kMostPendingReply) pending.resize(kMostPendingReply);
    SendSome(fd, pending);
    if (result.answer_screen.size() > before) last_text = CheckClock::now();
    if (result.answer_screen.size() >= kAnswerScreenCap ||
        EndsInLoginPrompt(result.answer_screen)) {
      end = StreamEnd::kWhole;
      break;
    }
  }
  shutdown(fd, SHUT_RDWR);
  connection.fd.Reset();
  result.up = any_byte;
  if (!any_byte) result.reason = end == StreamEnd::kClosed ? "closed at once" : "timed out";
  result.software = SoftwareInScreen(result.answer_screen);
  return result;
}

ProbeResult Unreached(const Connection& connection) {
  ProbeResult result;
  result.reason = connection.problem;
  return result;
}

std::chrono::milliseconds Left(CheckClock::time_point deadline) {
  return std::max(
      std::chrono::milliseconds(0),
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - CheckClock::now()));
}

struct KnownBanner {
  const char* software;
  const char* mention;  // lower case
};
// Each mention is one the software's own banners carry and an ordinary board name rarely does.
constexpr KnownBanner kKnownBanners[] = {
    {"Synchronet", "synchronet"}, {"Mystic", "mystic bbs"}, {"ENiGMA", "enigma\xab"},
    {"ENiGMA", "enigma\xc2\xbd"}, {"ENiGMA", "enigma 1/2"}, {"WWIV", "wwiv"},
    {"Renegade", "renegade"},     {"Wildcat!", "wildcat!"}, {"PCBoard", "pcboard"},
    {"Telegard", "telegard"},     {"Maximus", "maximus"},   {"Citadel", "citadel"},
    {"BoardKeep", "boardkeep"},
};

}  // namespace

bool OnlyPrivateAddresses(const Resolution& resolution, bool allow_private) {
  if (allow_private || resolution.addresses.empty()) return false;
  bool refused = false;
  for (const ResolvedAddress& address : resolution.addresses) {
    if (address.kind == AddressKind::kPublic) return false;
    if (address.kind != AddressKind::kUnspecified) refused = true;
  }
  return refused;
}

ProbeResult ProbeTelnet(const Resolution& at, bool allow_private, CheckClock::time_point deadline) {
  Connection connection = ConnectTcp(at, allow_private, Left(deadline));
  if (!connection.fd.Valid()) return Unreached(connection);
  TelnetClientFilter filter;
  return ReadFirstScreen(std::move(connection), filter, "", deadline);
}

ProbeResult ProbeRlogin(const Resolution& at, bool allow_private, CheckClock::time_point deadline) {
  Connection connection = ConnectTcp(at, allow_private, Left(deadline));
  if (!connection.fd.Valid()) return Unreached(connection);
  RloginFilter filter;
  return ReadFirstScreen(std::move(connection), filter,
                         std::string(kRloginHandshake, sizeof kRloginHandshake), deadline);
}

bool EndsInLoginPrompt(std::string_view screen) {
  // Blanks, line ends and colour codes after the prompt do not hide it.
  for (;;) {
    while (!screen.empty() && std::isspace(static_cast<unsigned char>(screen.back()))) {
      screen.remove_suffix(1);
    }
    if (screen.empty() || !std::isalpha(static_cast<unsigned char>(screen.back()))) break;
    const size_t escape = screen.rfind("\x1b[");
    if (escape == std::string_view::npos) break;
    const std::string_view inside = screen.substr(escape + 2, screen.size() - escape - 3);
    if (!std::all_of(inside.begin(), inside.end(), [](char c) {
          return std::isdigit(static_cast<unsigned char>(c)) || c == ';';
        })) {
      break;
    }
    screen = screen.substr(0, escape);
  }
  for (std::string_view prompt : {"login:", "name:", "handle:", "password:"}) {
    if (screen.size() < prompt.size()) continue;
    const std::string_view tail = screen.substr(screen.size() - prompt.size());
    if (std::equal(tail.begin(), tail.end(), prompt.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == b;
        })) {
      return true;
    }
  }
  return false;
}

std::string SoftwareInScreen(std::string_view screen) {
  std::string lower(screen);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const char* found = "";
  size_t earliest = std::string::npos;
  for (const KnownBanner& known : kKnownBanners) {
    const size_t at = lower.find(known.mention);
    if (at < earliest) {
      earliest = at;
      found = known.software;
    }
  }
  return found;
}

}  // namespace bk
