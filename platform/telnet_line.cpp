// The telnet filter: libtelnet parses and negotiates; a guard in front of it keeps subnegotiations
// out, and the door's own rules for line ends sit on its data.
#include "platform/telnet_line.h"

#ifdef BK_HAVE_LIBTELNET
#include <libtelnet.h>

#include <cstddef>  // libtelnet.h uses size_t without including its header
#endif

namespace bk {

#ifndef BK_HAVE_LIBTELNET

bool TelnetAvailable() { return false; }
TelnetFilter::TelnetFilter() {}
TelnetFilter::~TelnetFilter() {}
void TelnetFilter::Receive(const uint8_t* data, size_t n, std::string& out) {
  out.append(reinterpret_cast<const char*>(data), n);
}
void TelnetFilter::Send(const uint8_t* data, size_t n) {
  output_.append(reinterpret_cast<const char*>(data), n);
}
std::string TelnetFilter::TakeOutput() { return std::move(output_); }
void TelnetFilter::Guarded(const uint8_t*, size_t, std::string&) {}
void TelnetFilter::TakeData(const char*, size_t) {}

#else

namespace {

// What the door wants and grants: it echoes and suppresses go-ahead itself, and both ways may go
// binary; the caller's echo is refused, as is every option not named here.
constexpr telnet_telopt_t kOptions[] = {
    {kTelnetBinary, TELNET_WILL, TELNET_DO},
    {kTelnetEcho, TELNET_WILL, TELNET_DONT},
    {kTelnetSga, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

struct Request {
  uint8_t command;
  uint8_t option;
};
constexpr Request kRequests[] = {
    {kTelnetWill, kTelnetEcho},
    {kTelnetWill, kTelnetSga},
    {kTelnetWill, kTelnetBinary},
    {kTelnetDo, kTelnetBinary},
};

bool IsNegotiation(uint8_t b) { return b >= kTelnetWill && b <= kTelnetDont; }

}  // namespace

struct TelnetEvents {
  static void Handle(telnet_t*, telnet_event_t* event, void* user) {
    auto* self = static_cast<TelnetFilter*>(user);
    switch (event->type) {
      case TELNET_EV_DATA:
        self->TakeData(event->data.buffer, event->data.size);
        break;
      case TELNET_EV_SEND:
        self->output_.append(event->data.buffer, event->data.size);
        break;
      case TELNET_EV_WILL:
      case TELNET_EV_WONT:
        if (event->neg.telopt == kTelnetBinary) {
          self->caller_binary_ = event->type == TELNET_EV_WILL;
        }
        break;
      case TELNET_EV_DO:
      case TELNET_EV_DONT:
        if (event->neg.telopt == kTelnetBinary) {
          self->door_binary_ = event->type == TELNET_EV_DO;
        }
        break;
      default:  // commands (AYT, NOP, ...), warnings and errors: nothing for the door
        break;
    }
  }
};

bool TelnetAvailable() { return true; }

TelnetFilter::TelnetFilter() {
  telnet_ = telnet_init(kOptions, TelnetEvents::Handle, 0, this);
  if (telnet_ == nullptr) return;
  for (const Request& r : kRequests) telnet_negotiate(telnet_, r.command, r.option);
}

TelnetFilter::~TelnetFilter() {
  if (telnet_ != nullptr) telnet_free(telnet_);
}

// Follows libtelnet's reading of the command structure, so that it passes on everything except
// IAC SB ... IAC SE. Inside a subnegotiation, IAC and any command other than SE and IAC ends it
// and counts as that command, as libtelnet would take it; an IAC is held until the byte after it
// shows whether a subnegotiation starts.
void TelnetFilter::Guarded(const uint8_t* data, size_t n, std::string& kept) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = data[i];
    switch (guard_) {
      case Guard::kData:
        if (b == kTelnetIac) {
          guard_ = Guard::kIac;
        } else {
          kept.push_back(static_cast<char>(b));
        }
        break;
      case Guard::kSbIac:
        if (b == kTelnetSe || b == kTelnetIac) {
          guard_ = b == kTelnetSe ? Guard::kData : Guard::kSb;
          break;
        }
        [[fallthrough]];
      case Guard::kIac:
        if (b == kTelnetSb) {
          guard_ = Guard::kSbOption;
          break;
        }
        kept.push_back(static_cast<char>(kTelnetIac));
        kept.push_back(static_cast<char>(b));
        guard_ = IsNegotiation(b) ? Guard::kOption : Guard::kData;
        break;
      case Guard::kOption:
        kept.push_back(static_cast<char>(b));
        guard_ = Guard::kData;
        break;
      case Guard::kSbOption:
        guard_ = Guard::kSb;
        break;
      case Guard::kSb:
        if (b == kTelnetIac) guard_ = Guard::kSbIac;
        break;
    }
  }
}

// The caller's Enter arrives as CR LF or CR NUL from most clients; the door wants one CR.
void TelnetFilter::TakeData(const char* data, size_t n) {
  if (data_out_ == nullptr) return;
  const bool keep_all = transfer_mode_ && caller_binary_;
  for (size_t i = 0; i < n; ++i) {
    const char c = data[i];
    const bool line_end_tail = after_cr_ && (c == '\n' || c == '\0');
    after_cr_ = c == '\r';
    if (line_end_tail && !keep_all) continue;
    data_out_->push_back(c);
  }
}

void TelnetFilter::Receive(const uint8_t* data, size_t n, std::string& out) {
  if (telnet_ == nullptr || n == 0) return;
  std::string kept;
  kept.reserve(n);
  Guarded(data, n, kept);
  if (kept.empty()) return;
  data_out_ = &out;
  telnet_recv(telnet_, kept.data(), kept.size());
  data_out_ = nullptr;
}

void TelnetFilter::Send(const uint8_t* data, size_t n) {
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
    if (bytes[i] == '\r' && (i + 1 == n || bytes[i + 1] != '\n')) text.push_back('\0');
  }
  telnet_send(telnet_, text.data(), text.size());
}

std::string TelnetFilter::TakeOutput() {
  std::string out = std::move(output_);
  output_.clear();
  return out;
}

#endif

}  // namespace bk
