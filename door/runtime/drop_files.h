// The BBS's drop files: each reader fills UserName, AnsiEnabled, SecurityLevel, BaudRate,
// TimeLimit and ComPort (DOOR32.SYS: LineSpec) of Call from its file under Call.DropPath, or ends
// the program with its message (exit code 0).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace bk {

void ReadDoorSys();      // GAP: DOOR.SYS
void ReadPcboardSys();   // PCB: PCBOARD.SYS with USERS
void ReadSfdoorsDat();   // SF: SFDOORS.DAT
void ReadDorinfoDef();   // RBBS: DORINFO1.DEF
void ReadCallinfoBbs();  // WC: CALLINFO.BBS
void ReadTribbsSys();    // TRIBBS: TRIBBS.SYS
void ReadChainTxt();     // WWIV: CHAIN.TXT
void ReadDoor32Sys();    // DOOR32: DOOR32.SYS, which also names the line (Call.LineSpec)

// The line of a DOOR32.SYS comm type (0 local, 1 serial, 2 telnet) and handle: "" for local (and
// for a type it does not know), "fd:N" for serial, "telnet:N" for telnet, "stdio" for telnet
// with a handle below 0.
std::string Door32LineSpec(int32_t comm_type, int32_t handle);
// The line the DOOR32.SYS in `dos_dir` names, read without any message; "" when the file is
// missing or names none.
std::string PeekDoor32Line(std::string_view dos_dir);

// The reader for a BbsType keyword (already upper-cased), or nullptr.
using DropFileReader = void (*)();
DropFileReader FindDropFileReader(std::string_view keyword);

// The Linux path of the file `name` in the DOS directory `dos_dir`: the directory resolved as a
// DOS path, the name found there without regard to letter case (as spelled when absent).
std::string FindDropFile(std::string_view dos_dir, std::string_view name);

// A DOS text file read item by item; after every item the reading moves to the start of the next
// line, so only a line's first item counts. Lines end in CR LF, LF or CR; Ctrl-Z ends the file.
class TextItemReader {
 public:
  explicit TextItemReader(std::FILE* file) : file_(file) {}

  // The line up to its end, at most 255 bytes; "" at the end of the file.
  std::string ReadText();
  // Skips every byte up to the blank, then takes up to 32 bytes to the next blank or line end as
  // a whole number. 0 at the end of the file; nullopt (and Failed) when it is not a number.
  std::optional<int32_t> ReadNumber();
  void SkipLine();
  // True when the file holds no more bytes (a Ctrl-Z ends it too).
  bool AtEnd() { return Peek() == EOF; }
  // A read failed, or a number item was not a number.
  bool Failed() const;

 private:
  int Get();
  int Peek();

  std::FILE* file_;
  bool at_end_ = false;
  bool bad_number_ = false;
};

}  // namespace bk
