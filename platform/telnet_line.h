// The telnet protocol on a caller's socket, worked by libtelnet: what the caller sends loses its
// IAC commands and subnegotiations, what the door sends gets its 0xFF bytes doubled, and the
// options the door needs are asked for and answered. Bytes in, bytes out; no I/O of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct telnet_t;

namespace bk {

// Telnet command and option bytes the door and its tests name.
constexpr uint8_t kTelnetIac = 255;
constexpr uint8_t kTelnetDont = 254;
constexpr uint8_t kTelnetDo = 253;
constexpr uint8_t kTelnetWont = 252;
constexpr uint8_t kTelnetWill = 251;
constexpr uint8_t kTelnetSb = 250;
constexpr uint8_t kTelnetSe = 240;
constexpr uint8_t kTelnetBinary = 0;
constexpr uint8_t kTelnetEcho = 1;
constexpr uint8_t kTelnetSga = 3;

// False when the door was built without libtelnet: a "telnet:N" line is then a plain socket.
bool TelnetAvailable();

class TelnetFilter {
 public:
  // Queues the door's requests: WILL ECHO, WILL SUPPRESS-GO-AHEAD, WILL BINARY, DO BINARY.
  TelnetFilter();
  ~TelnetFilter();
  TelnetFilter(const TelnetFilter&) = delete;
  TelnetFilter& operator=(const TelnetFilter&) = delete;

  // Takes bytes as they came from the socket (any split) and appends the caller's data to
  // `out`: never more bytes than came in. CR LF and CR NUL arrive as CR. Answers to the caller's
  // negotiation are queued for TakeOutput.
  void Receive(const uint8_t* data, size_t n, std::string& out);
  // Queues the door's bytes for the caller, 0xFF doubled; a CR not followed by LF goes as CR NUL
  // while the caller has not agreed to binary from the door.
  void Send(const uint8_t* data, size_t n);
  // The bytes to put on the socket since the last call, in order.
  std::string TakeOutput();

  // While a program has the line, a transfer's bytes are not text: CR LF and CR NUL from a caller
  // who sends binary pass as they are.
  void SetTransferMode(bool on) { transfer_mode_ = on; }

  // The caller sends binary (it agreed to DO BINARY, or offered WILL BINARY).
  bool CallerSendsBinary() const { return caller_binary_; }
  // The caller takes binary from the door (it answered WILL BINARY with DO).
  bool DoorSendsBinary() const { return door_binary_; }

 private:
  // Where a byte from the caller stands in the command structure. Subnegotiations are kept
  // away from libtelnet: the door uses none, and libtelnet would otherwise buffer them and act on
  // some (one switches the input to zlib) without the option ever being agreed.
  enum class Guard { kData, kIac, kOption, kSbOption, kSb, kSbIac };

  friend struct TelnetEvents;
  // Appends to `kept` the bytes of data that libtelnet is to see.
  void Guarded(const uint8_t* data, size_t n, std::string& kept);
  void TakeData(const char* data, size_t n);

  telnet_t* telnet_ = nullptr;
  std::string output_;
  std::string* data_out_ = nullptr;  // the `out` of the Receive in progress
  Guard guard_ = Guard::kData;
  bool after_cr_ = false;
  bool transfer_mode_ = false;
  bool caller_binary_ = false;
  bool door_binary_ = false;
};

}  // namespace bk
