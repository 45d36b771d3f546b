// The door's side of a connection to a visited board: the telnet the door speaks as a client
// (answering the board's questions for the caller's terminal), or the rlogin handshake followed by
// raw bytes, and the socket under it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/unique_fd.h"

struct telnet_t;

namespace bk {

// What the board is told about the caller's terminal.
struct BoardTerminal {
  std::string type = "ANSI";  // the telnet terminal type and rlogin's terminal name
  int columns = 80;
  int rows = 25;
  std::string user;   // rlogin's local and remote user
  int speed = 38400;  // rlogin's terminal speed
};

// A telnet client's protocol on bytes, no I/O of its own. It asks to send and take binary, accepts
// the board's echo and suppress-go-ahead, answers TTYPE and NAWS from the terminal, and refuses
// every other option.
class BoardTelnet {
 public:
  explicit BoardTelnet(BoardTerminal terminal);
  ~BoardTelnet();
  BoardTelnet(const BoardTelnet&) = delete;
  BoardTelnet& operator=(const BoardTelnet&) = delete;

  // Takes bytes from the board (any split) and appends its data to `out`; a CR NUL from a board
  // that does not send binary arrives as CR. Answers are queued for TakeOutput.
  void Receive(const uint8_t* data, size_t n, std::string& out);
  // Queues the caller's bytes for the board: 0xFF doubled, and a CR as CR NUL while the board has
  // not agreed to take binary.
  void Send(const uint8_t* data, size_t n);
  // The bytes to put on the socket since the last call, in order.
  std::string TakeOutput();

  bool BoardSendsBinary() const { return board_binary_; }
  bool BoardTakesBinary() const { return door_binary_; }

 private:
  friend struct BoardTelnetEvents;
  void SendWindowSize();
  void TakeData(const char* data, size_t n);

  telnet_t* telnet_ = nullptr;
  BoardTerminal terminal_;
  std::string output_;
  std::string* data_out_ = nullptr;  // the `out` of the Receive in progress
  bool after_cr_ = false;
  bool board_binary_ = false;
  bool door_binary_ = false;
};

enum class BoardProtocol { kTelnet, kRlogin };

// The rlogin handshake for `terminal`: NUL, local user, NUL, remote user, NUL, "type/speed", NUL.
std::string RloginHandshake(const BoardTerminal& terminal);

// A connected socket to a board with its protocol. Reads never wait; writes wait for the socket
// within a bound.
class BoardLink {
 public:
  BoardLink(UniqueFd socket, BoardProtocol protocol, const BoardTerminal& terminal);
  BoardLink(const BoardLink&) = delete;
  BoardLink& operator=(const BoardLink&) = delete;

  int Fd() const { return socket_.Get(); }
  // Appends what the board has sent (its data, commands taken out) to `out`, reading at most
  // `most` bytes off the socket. False once the board has closed the connection or it failed.
  bool Receive(std::string& out, size_t most);
  // Sends the caller's bytes as the protocol needs; false once the connection is gone or the
  // board has taken nothing for the write's bound.
  bool Send(const uint8_t* data, size_t n);
  // Whatever the protocol has queued (answers to the board's negotiation) goes out.
  bool Flush();
  bool Open() const { return open_; }

 private:
  bool WriteAll(const std::string& bytes);

  UniqueFd socket_;
  BoardProtocol protocol_;
  BoardTelnet telnet_;
  bool open_ = true;
  // rlogin: the board's one NUL that accepts the handshake is not the caller's.
  bool awaiting_rlogin_ack_ = false;
};

}  // namespace bk
