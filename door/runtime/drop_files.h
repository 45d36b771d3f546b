// The BBS's drop files. Each reader is a parse: it reads its file under the drop-file folder it
// is given and returns what the file says, or the fault that stops the call with its message. It
// touches neither the call, the screen nor the program's ending; start-up applies the outcome
// (a fault ends the start-up with exit code 0 where a local screen shows the message, 1 where
// none does).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace bk {

// The items a drop file gives; an item its format does not hold (or that the reading had not
// reached when it failed) is nullopt.
struct DropFileFacts {
  std::optional<std::string> user_name;
  std::optional<bool> ansi_enabled;
  std::optional<int16_t> security_level;
  std::optional<int32_t> baud_rate;
  std::optional<int16_t> time_limit;
  std::optional<int16_t> com_port;
  std::optional<int16_t> node;
  // DOOR32.SYS: the comm type (0 local, 1 serial, 2 telnet) and its handle, which name the line.
  struct Door32Line {
    int32_t comm_type = 0;
    int32_t handle = -1;
    bool operator==(const Door32Line&) const = default;
  };
  std::optional<Door32Line> line;
  bool operator==(const DropFileFacts&) const = default;
};

enum class DropFileErrorKind {
  kNotFound,    // no file of that name in the folder
  kCannotOpen,  // there, but it does not open
  kReadError,   // unreadable: short, a number that is not one, not a regular file
};

struct DropFileError {
  DropFileErrorKind kind;
  std::string message;  // the text the start-up failure shows, as it is shown
};

// A reader's outcome. On a fault the facts still hold the items read before it: the call keeps
// them while it ends (its log line names the node a file gave ahead of the fault).
struct DropFileRead {
  DropFileFacts facts;
  std::optional<DropFileError> error;
};

// Each reader takes the drop-file folder as Call.DropPath keeps it (DropFolderWithSeparator).
DropFileRead ReadDoorSys(std::string_view drop_path);      // GAP: DOOR.SYS
DropFileRead ReadPcboardSys(std::string_view drop_path);   // PCB: PCBOARD.SYS with USERS
DropFileRead ReadSfdoorsDat(std::string_view drop_path);   // SF: SFDOORS.DAT
DropFileRead ReadDorinfoDef(std::string_view drop_path);   // RBBS: DORINFO1.DEF
DropFileRead ReadCallinfoBbs(std::string_view drop_path);  // WC: CALLINFO.BBS
DropFileRead ReadTribbsSys(std::string_view drop_path);    // TRIBBS: TRIBBS.SYS
DropFileRead ReadChainTxt(std::string_view drop_path);     // WWIV: CHAIN.TXT
DropFileRead ReadDoor32Sys(std::string_view drop_path);    // DOOR32: DOOR32.SYS, with its line

// The line of a DOOR32.SYS comm type (0 local, 1 serial, 2 telnet) and handle: "" for local (and
// for a type it does not know), "fd:N" for serial, and for telnet when the handle is open in the
// door: the BBS has done the telnet on that socket already, so the door's bytes go out raw.
// "stdio" for telnet with a handle below 0 or one that is not open (the BBS runs the door on
// its own terminal).
std::string Door32LineName(int32_t comm_type, int32_t handle);
// The line the DOOR32.SYS in `dos_dir` names, read without any message; "" when it names none,
// nullopt when the file is missing or its first two lines cannot be read.
std::optional<std::string> PeekDoor32Line(std::string_view dos_dir);

// The reader for a BbsType keyword (already upper-cased), or nullptr.
using DropFileReader = DropFileRead (*)(std::string_view drop_path);
DropFileReader FindDropFileReader(std::string_view keyword);

// True when the configured drop-file folder is a Linux path (it holds a "/") rather than a DOS
// one; messages then show it as written instead of upper-cased.
bool IsLinuxDropPath(std::string_view drop_path);
// The drop-file folder as Call.DropPath keeps it: a DOS folder ends in "\\", a Linux one in "/"
// (a trailing "\\" becomes "/"). An empty line 2 is the DOS folder "\\".
std::string DropFolderWithSeparator(std::string_view drop_path);

// The Linux path of the file `name` in the DOS directory `dos_dir`: the directory resolved as a
// DOS path from the working folder, the name found there without regard to letter case (as
// spelled when absent).
std::string FindDropFile(std::string_view dos_dir, std::string_view name);

// A DOS text file read item by item; after every item the reading moves to the start of the next
// line, so only a line's first item counts. Lines end in CR LF, LF, CR, or CR CR LF (one line
// end). A UTF-8 byte-order mark before the first line is skipped. A Ctrl-Z ends the file only
// where no line end follows it; inside a line that more lines follow it is an ordinary byte.
class TextItemReader {
 public:
  // `decimals`: a number with a decimal part ("3540.00") reads as its whole part instead of
  // failing, as the drop files of some BBSes write seconds.
  explicit TextItemReader(std::FILE* file, bool decimals = false);

  // The line up to its end, at most 255 bytes; "" at the end of the file.
  std::string ReadText();
  // Skips every byte up to the blank, then takes up to 32 bytes to the next blank or line end as
  // a whole number. 0 at the end of the file; nullopt (and Failed) when it is not a number.
  std::optional<int32_t> ReadNumber();
  void SkipLine();
  // True when the file holds no more bytes.
  bool AtEnd() const { return pos_ >= data_.size(); }
  // A read failed, or a number item was not a number.
  bool Failed() const { return read_failed_ || bad_number_; }
  // A number item met the end of the file before any byte above the blank (it read as 0).
  bool EndedBeforeNumber() const { return ended_before_number_; }

 private:
  int Get();
  int Peek() const;

  std::string data_;  // the file's bytes up to its end
  size_t pos_ = 0;
  bool decimals_;
  bool read_failed_ = false;
  bool bad_number_ = false;
  bool ended_before_number_ = false;
};

}  // namespace bk
