// The door's start-up (command line, configuration file, local logon or drop file, the line, the
// logon time, the local screen) and its shutdown, which runs on every ending.
#include "door/runtime/door_startup.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "door/base/ending.h"
#include "door/base/text.h"
#include "door/runtime/call_state.h"
#include "door/runtime/charset.h"
#include "door/runtime/door_log.h"
#include "door/runtime/drop_files.h"
#include "door/runtime/environment.h"
#include "door/runtime/input.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/output.h"
#include "door/runtime/serial_port.h"
#include "platform/files.h"
#include "platform/hangup_signals.h"

namespace bk {
namespace {

std::vector<std::string> command_line;

constexpr char kSquare = '\xFE';  // CP437 254, the small square that opens every message
constexpr uint8_t kEnter = 13;
constexpr uint8_t kBackspace = 8;
constexpr int kClosingPauseMs = 2000;
constexpr int kLogonPollMs = 100;
// The speed a line named outright runs at when the drop file gives 0 and the rate is not locked.
constexpr int32_t kNamedLineSpeed = 38400;
// The exit code of a start-up failure that no local screen shows: the BBS's log is then the
// only place it is seen, and it must not read as a normal ending.
constexpr int kUnseenFailureCode = 1;

// The closing notice, in its pieces; the full form names the BBS, the short one serves when the
// configuration could not be read.
constexpr const char* kNoticeLead = "Returning you to ";
constexpr const char* kNoticeBbs = "your BBS";
constexpr const char* kNoticeSoftware = " software";
constexpr const char* kNoticeEnd = "...";
constexpr const char* kNoticeShort = "the BBS...";
constexpr const char* kNoticeThanks = "Thank you for using BoardKeep!";

[[noreturn]] void FailConfig(const std::string& text) {
  Call.ConfigRead = false;
  StartupFailure(text);
}

bool NoLocalScreen() { return Env.console == nullptr || Env.console->Headless(); }

// Failure lines held back while the sysop's console is drawn on the terminal that standard error
// also goes to: written at once they would land in the middle of the drawing. They go out when
// the process ends, after the console has given the terminal back.
std::vector<std::string> held_error_lines;

void WriteHeldErrorLines() {
  for (const std::string& line : held_error_lines) std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  held_error_lines.clear();
}

// One plain line on standard error, for the BBS's log: no BELs, no square.
void ReportOnStandardError(const std::string& text) {
  std::string line = "boardkeep:" + text;
  if (!NoLocalScreen() && isatty(STDERR_FILENO)) {
    if (held_error_lines.empty()) std::atexit(WriteHeldErrorLines);
    held_error_lines.push_back(line);
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// The sysop's name for a local logon, typed on the local keyboard and echoed there only. The
// sysop keys do nothing here: the call has not started, so there is no time to give or take,
// no caller to chat with and no logon time for the status bar.
std::string ReadLocalName() {
  std::string name;
  for (;;) {
    while (!LocalKeyWaiting()) IdleWait(kLogonPollMs);
    const LocalKey key = Env.console->ReadKey();
    if (key.ch == 0) continue;  // an extended key
    const uint8_t c = key.ch;
    if (c == kEnter) break;
    if (c == kBackspace) {
      if (!name.empty()) {
        name.pop_back();
        LocalWriteText("\b \b");
      }
    } else if (c >= ' ' && c != 127 && name.size() < kMaxText) {
      name.push_back(static_cast<char>(c));
      LocalWriteText(std::string_view(&name.back(), 1));
    }
  }
  LocalWriteText("\r\n");
  return name;
}

void LocalLogon() {
  // Without a console there is no keyboard to type the name on: waiting would never end.
  if (NoLocalScreen()) StartupFailure(" ERROR: Local logon needs the sysop's console!");
  LocalWriteText(std::string(1, kSquare) + " Local Logon\r\n");
  do {
    LocalWriteText(std::string(1, kSquare) + " Please enter your name: ");
    Call.UserName = ReadLocalName();
  } while (Call.UserName.empty());
}

bool LocalLogonAsked() { return command_line.size() >= 2 && UpperCase(command_line[1]) == "/L"; }

// Opens the caller's line: the one named outright (BOARDKEEP_LINE, else the drop file's own
// line), or the drop file's COM port; none for a local logon. A BBS that names the line for the
// door may still write a speed of 0 (and COM0) for a telnet node; on such a line the call is
// remote all the same. A line named outright that cannot be opened ends the start-up: running
// local instead would leave the caller with nothing. So does a COM port the drop file names that
// does not open while no local screen shows the call; with one, the sysop has the call locally.
void OpenCallerLine() {
  if (LocalLogonAsked()) return;
  const std::string line_name = Env.named_line.empty() ? Call.LineName : Env.named_line;
  if (line_name.empty()) {
    OpenPort(Call.ComPort);
    if (!PortOpen() && Call.ComPort >= 1 && Call.ComPort <= 4 && NoLocalScreen()) {
      StartupFailure(" ERROR: Unable to open the caller's line COM" + IntToText(Call.ComPort) +
                     " ('" + ComPortLineName(Call.ComPort) + "')!");
    }
    return;
  }
  if (std::optional<ConnectTarget> target = ParseConnectLine(line_name);
      target && !target->loopback) {
    StartupFailure(" ERROR: The caller's line '" + line_name +
                   "' leads off this machine: connect: takes 127.0.0.1, ::1 or localhost only!");
  }
  OpenNamedLine(line_name);
  if (!PortOpen()) StartupFailure(" ERROR: Unable to open the caller's line '" + line_name + "'!");
  if (Call.BaudRate == 0) {
    Call.BaudRate = Call.LockedRate != 0 ? Call.LockedRate : kNamedLineSpeed;
  }
}

}  // namespace

void SetCommandLine(std::vector<std::string> params) { command_line = std::move(params); }

void LocalErrorMessage(const std::string& text) {
  LocalWriteText(std::string("\a\a") + kSquare + text + "\r\n");
}

void StartupFailure(const std::string& text) {
  LocalErrorMessage(text);
  ReportOnStandardError(text);
  DoorLog(LogKind::kStartupFailure, TrimSpaces(text));
  EndProgram(NoLocalScreen() ? kUnseenFailureCode : 0);
}

void ApplyDropFile(const DropFileRead& read) {
  const DropFileFacts& facts = read.facts;
  if (facts.user_name) Call.UserName = *facts.user_name;
  if (facts.ansi_enabled) Call.AnsiEnabled = *facts.ansi_enabled;
  if (facts.security_level) Call.SecurityLevel = *facts.security_level;
  if (facts.baud_rate) Call.BaudRate = *facts.baud_rate;
  if (facts.time_limit) Call.TimeLimit = *facts.time_limit;
  if (facts.com_port) Call.ComPort = *facts.com_port;
  if (facts.node) Call.Node = *facts.node;
  if (facts.line) Call.LineName = Door32LineName(facts.line->comm_type, facts.line->handle);
  if (read.error) StartupFailure(read.error->message);
}

void ReadDoorConfig() {
  if (command_line.empty()) FailConfig(" ERROR: Config file name not specified on command line!");
  const std::string& name = command_line[0];
  Call.ConfigRead = true;

  // A FIFO or a device in the file's place is never opened for reading: it cannot be read as a
  // configuration, and opening it could wait for ever.
  bool special = false;
  std::FILE* file = OpenRegularFile(ResolvePath(Env.working_folder, name), &special);
  if (special) FailConfig(" Error in configuration file '" + name + "'!");
  if (file == nullptr) FailConfig(" ERROR: Unable to open file '" + name + "'!");
  TextItemReader in(file);
  std::string bbs_type = in.ReadText();
  Call.DropPath = in.ReadText();
  in.ReadText();  // the board's name
  in.ReadText();  // its sysop's name
  std::optional<int32_t> rate = in.ReadNumber();
  bool ok = rate.has_value() && !in.Failed();
  if (std::fclose(file) != 0) ok = false;
  if (!ok) FailConfig(" Error in configuration file '" + name + "'!");
  Call.LockedRate = *rate;

  if (LocalLogonAsked()) {
    LocalLogon();
    return;
  }

  Call.DropPath = DropFolderWithSeparator(Call.DropPath);
  DropFileReader reader = FindDropFileReader(UpperCase(bbs_type));
  if (reader == nullptr) {
    FailConfig(" Error in configuration--invalid BBS type '" + UpperCase(bbs_type) + "'!");
  }
  ApplyDropFile(reader(Call.DropPath));
  // The name is shown to other callers and stored in listings: it is made safe before any use.
  Call.UserName = CleanCallerName(Call.UserName);
  if (Call.LockedRate != 0) {
    LocalWriteText(std::string(1, kSquare) +
                   " Serial port locked at: " + IntToText(Call.LockedRate) + "\r\n");
  }
}

void DoorStartup() {
  Call.ConfigRead = false;
  RegisterShutdown(DoorShutdown);
  ReadDoorConfig();

  // A DOS BBS passes the port's interrupt line; it is checked, but a Linux line has no
  // interrupt line to program, so the number goes no further.
  if (command_line.size() >= 2) {
    int32_t irq = ParseWholeNumber(command_line[1]).value_or(0);
    if (irq < 0 || irq > 15) StartupFailure(" ERROR: Invalid Nonstandard IRQ!");
  }

  OpenCallerLine();
  if (PortOpen()) {
    ConfigurePort(Call.LockedRate != 0 ? Call.LockedRate : Call.BaudRate, 8, 0, 1);
    // The BBS's hang-up and termination signals end the call as a lost carrier does.
    CatchHangupSignals();
  } else {
    Call.BaudRate = 0;
  }

  Call.LogonTime = TimeOfDay();

  SetLocalAttribute(7);
  SetActiveRows(1, kScreenRows);
  ClearActiveRows();
  SetActiveRows(1, 23);
  DrawStatusLine(true);
  LogCallStart();
}

std::string DropFileLineName() {
  if (command_line.empty() || LocalLogonAsked()) return "";
  bool special = false;
  std::FILE* file = OpenRegularFile(ResolvePath(Env.working_folder, command_line[0]), &special);
  if (file == nullptr) return "";
  TextItemReader in(file);
  std::string bbs_type = in.ReadText();
  std::string drop_path = in.ReadText();
  std::fclose(file);
  if (UpperCase(bbs_type) != "DOOR32") return "";
  // A DOOR32.SYS that is not there (yet) or cannot be read may name any line, standard input
  // and output among them; the start-up is about to fail on it, and must not draw the sysop's
  // screen on what may be the caller's terminal.
  return PeekDoor32Line(DropFolderWithSeparator(drop_path)).value_or("stdio");
}

void DoorShutdown() {
  LogCallEnd();
  if (!RemoteMode() || CarrierPresent()) {
    SetColor(10, 0);
    DoorWrite(kNoticeLead);
    if (Call.ConfigRead) {
      SetColor(9, 0);
      DoorWrite(kNoticeBbs);
      SetColor(12, 8);
      DoorWrite(kNoticeSoftware);
      SetColor(10, 0);
      DoorWriteLn(kNoticeEnd);
    } else {
      DoorWriteLn(kNoticeShort);
    }
    SetColor(14, 0);
    DoorWriteLn(kNoticeThanks);
    SetColor(7, 0);
    Delay(kClosingPauseMs);
  }
  SetLightGray();
  // Also after a lost carrier: a line that still takes bytes gets them.
  ResetCallerTerminal();
  ClosePort();
  SetLocalAttribute(7);
  SetActiveRows(24, kScreenRows);
  ClearActiveRows();
  if (Env.console != nullptr) Env.console->Present(LocalScreen);
}

}  // namespace bk
