// The sysop's chat with the caller: a split screen of two windows when the caller's terminal can
// position the cursor, else a line chat; and the shell for the sysop on the local terminal. Both
// give both screens back from a copy saved on entry.
#include "door/runtime/chat.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "door/base/ending.h"
#include "door/runtime/call_state.h"
#include "door/runtime/environment.h"
#include "door/runtime/input.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/output.h"
#include "door/runtime/serial_port.h"
#include "door/runtime/switch_for.h"
#include "door/runtime/sysop_terminal.h"
#include "platform/files.h"

namespace bk {
namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kFormFeed = 12;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kEsc = 27;
constexpr uint8_t kSpace = ' ';
constexpr char kDoubleLine = '\xCD';  // CP437 205
constexpr int kIdlePollMs = 50;
constexpr int kStatusRefreshSeconds = 60;
constexpr int kLineChatClosingMs = 1000;
constexpr int kWrapColumn = 80;  // the column whose key wraps: 79 characters are on the line
constexpr int kKeptRows = 4;     // rows a window keeps when it scrolls
constexpr int kWindowRows = 10;

void WriteByte(uint8_t c) { DoorWrite(std::string_view(reinterpret_cast<const char*>(&c), 1)); }

void Rubout(int times) {
  for (int i = 0; i < times; ++i) DoorWrite("\b \b");
}

// One window of the split screen and its own cursor.
struct ChatWindow {
  int first_row;   // the window's top row
  int end_row;     // a new line that reaches this row scrolls the window
  int resume_row;  // where typing goes on after a scroll
  int color;
  int row;
  int col = 1;
};

// The four last rows of the window come back at its top, the rest of it cleared.
void ScrollWindow(const ChatWindow& w) {
  std::string kept;
  for (int row = w.end_row - kKeptRows; row < w.end_row; ++row) kept += LocalScreen.RowText(row);
  GotoXY(1, w.first_row);
  for (int i = 0; i < kWindowRows; ++i) DoorWriteLn("\x1b[K");
  GotoXY(1, w.first_row);
  SetColor(w.color, 0);
  for (int i = 0; i < kKeptRows; ++i) DoorWrite(std::string_view(kept).substr(i * 80, 80));
}

void NewLine(ChatWindow& w) {
  ++w.row;
  w.col = 1;
  if (w.row == w.end_row) {
    ScrollWindow(w);
    w.row = w.resume_row;
  }
  GotoXY(w.col, w.row);
}

// A key that would land in column 80 takes the last word of the line to the next one.
void WrapWord(ChatWindow& w, uint8_t c) {
  std::string carried;
  if (c != kSpace) {
    std::string line = LocalScreen.RowText(w.row).substr(0, kWrapColumn - 1);
    size_t space = line.rfind(' ');
    if (space == std::string::npos) {
      DoorWriteLn("");
    } else {
      int p = static_cast<int>(space) + 1;
      Rubout(kWrapColumn - p);
      carried = line.substr(space + 1);
    }
    carried.push_back(static_cast<char>(c));
  }
  NewLine(w);
  DoorWrite(carried);
  w.col = static_cast<int>(carried.size()) + 1;
}

void TypeInWindow(ChatWindow& w, uint8_t c) {
  if (c == kEnter || (c == kSpace && w.col == kWrapColumn - 1)) {
    NewLine(w);
  } else if (c == kBackspace) {
    if (w.col != 1) {
      Rubout(1);
      --w.col;
    }
  } else if (w.col == kWrapColumn) {
    WrapWord(w, c);
  } else {
    WriteByte(c);
    ++w.col;
  }
}

// Moves the typing to `w` when the other side typed last.
void TakeTurn(const ChatWindow*& last, ChatWindow& w) {
  if (last == &w) return;
  SetColor(w.color, 0);
  GotoXY(w.col, w.row);
  last = &w;
}

void SplitScreenChat() {
  // A caller without ANSI whose terminal answered the probe gets the windows drawn all the same;
  // light grey is left selected before the setting returns.
  const SwitchFor<bool> ansi_on(Call.AnsiEnabled, true);

  WriteByte(kFormFeed);
  GotoXY(1, 11);
  SetColor(14, 0);
  DoorWrite(std::string(80, kDoubleLine));
  GotoXY(33, 11);
  DoorWrite("[");
  SetColor(10, 0);
  DoorWrite(" Chat Mode ");
  SetColor(14, 0);
  DoorWrite("]");
  GotoXY(1, 1);
  SetColor(15, 0);

  ChatWindow sysop{1, 11, 5, 15, 1};
  ChatWindow caller{12, 22, 16, 11, 12};
  const ChatWindow* last = nullptr;
  for (;;) {
    if (LocalKeyWaiting()) {
      uint8_t c = GetKey();
      if (c == kFormFeed || c == 0) continue;
      TakeTurn(last, sysop);
      if (c == kEsc) break;
      TypeInWindow(sysop, c);
    } else if (RemoteMode() && (ReceiveReady() || !CarrierPresent())) {
      // After a hang-up GetKey's carrier check ends the call at once, with the carrier-loss
      // message; the line can only report its end, so waiting on it would never rest.
      uint8_t c = GetKey();
      // A caller's cursor or function key types nothing; its Backspace may come as DEL.
      if (c == kFormFeed || c == kNoKey) continue;
      if (IsEraseKey(c)) c = kBackspace;
      TakeTurn(last, caller);
      TypeInWindow(caller, c);
    } else {
      IdleWait(kIdlePollMs);
    }
  }
  if (!ansi_on.Saved()) SetColor(7, 0);
}

// Line chat word wrap: at column 80 the last word moves to a new line, its space kept.
void LinePut(uint8_t c) {
  if (WhereX() != kWrapColumn) {
    WriteByte(c);
    return;
  }
  std::string line = LocalScreen.RowText(WhereY());
  int p = 0;
  for (int col = kWrapColumn - 1; col >= 2; --col) {
    if (line[col - 1] == ' ') {
      p = col;
      break;
    }
  }
  if (p == 0) {
    WriteByte(c);
    return;
  }
  Rubout(kWrapColumn - 1 - p);
  DoorWriteLn(" ");
  for (int col = p + 1; col <= kWrapColumn - 1; ++col) WriteByte(line[col - 1]);
  WriteByte(c);
}

// A key either side types in line chat: Enter ends the line with an empty one after it, a space
// or backspace goes out as it is, any other byte through the word wrap.
void LineChatKey(uint8_t c) {
  if (c == kEnter) {
    DoorWriteLn("");
    DoorWriteLn("");
  } else if (c == kSpace || c == kBackspace) {
    WriteByte(c);
  } else {
    LinePut(c);
  }
}

void LineChat(int32_t started) {
  SetColor(13, 0);
  DoorWriteLn("");
  DoorWriteLn("Chat mode entered..........");
  DoorWriteLn("");
  int32_t status_drawn = started;
  for (;;) {
    if (RemoteMode() && !CarrierPresent()) EndProgram(0);
    if (ElapsedSince(status_drawn) > kStatusRefreshSeconds) {
      DrawStatusLine(false);
      status_drawn = TimeOfDay();
    }
    if (LocalKeyWaiting()) {
      SetColor(15, 0);
      uint8_t c = ReadLocalKey();
      if (c == 0) continue;
      if (c == kEsc) break;
      LineChatKey(c);
    } else if (RemoteMode() && ReceiveReady()) {
      SetColor(11, 0);
      uint8_t c = ReadCallerKey();
      if (c == kNoKey) continue;
      if (IsEraseKey(c)) c = kBackspace;
      LineChatKey(c);
    } else {
      IdleWait(kIdlePollMs);
    }
  }
  SetColor(13, 0);
  DoorWriteLn("");
  DoorWriteLn("Chat mode ended..........");
  Delay(kLineChatClosingMs);
}

// The program the sysop's shell is: COMSPEC, else SHELL, else /bin/sh.
std::string ShellProgram() {
  for (const char* var : {"COMSPEC", "SHELL"}) {
    const char* value = std::getenv(var);
    if (value != nullptr && *value != '\0') return ResolvePath(Env.working_folder, value);
  }
  return "/bin/sh";
}

constexpr std::string_view kShellNote = "Type EXIT to return to the door.....";

// Runs the shell on the sysop's terminal, never on the caller's line; nothing without a terminal.
void RunShell() {
  Console* console = Env.console;
  if (console == nullptr || console->Headless() || Env.programs == nullptr) return;
  FlushOutput();  // the caller reads that the sysop has gone while the shell runs
  console->Present(LocalScreen);
  RunOnSysopTerminal(ShellProgram(), {}, std::string(kShellNote) + "\r\n", Env.working_folder);
}

}  // namespace

void ChatMode() {
  // Keeps F10 from starting a second chat while this one runs.
  const SwitchFor<bool> in_chat(Call.InChat, true);
  const int32_t started = TimeOfDay();
  const int col = WhereX(), row = WhereY();
  const int fg = CurrentForeground(), bg = CurrentBackground();
  ScreenCopy copy;
  SaveScreenRegion(1, 1, kScreenColumns, kScreenRows, copy);
  if (Call.AnsiEnabled || DetectAnsi()) {
    SplitScreenChat();
  } else {
    LineChat(started);
  }
  RepaintFromBuffer(copy, col, row, fg, bg);
}

void RepaintFromBuffer(std::span<const uint8_t, kScreenBytes> copy, int col, int row, int fg,
                       int bg) {
  SetColor(fg, bg);
  ClearScreenKeepColor();
  // The cells go out a row at a time: the same bytes as one write a cell, far fewer writes.
  uint8_t last_attr = 0;
  for (int r = 1; r <= 23; ++r) {
    std::string text;
    const int last_col = r == 23 ? 78 : kScreenColumns;  // the window must not scroll
    for (int c = 1; c <= last_col; ++c) {
      const size_t at = static_cast<size_t>(((r - 1) * kScreenColumns + (c - 1)) * 2);
      const uint8_t ch = copy[at], attr = copy[at + 1];
      if (Call.AnsiEnabled && attr != last_attr) {
        last_attr = attr;
        text += AnsiColorText(last_attr);
      }
      text.push_back(static_cast<char>(ch));
    }
    DoorWrite(text);
  }
  SetColor(fg, bg);
  DoorWrite(" \b");
  GotoXY(col, row);
}

void DosShell() {
  const int col = WhereX(), row = WhereY();
  const int fg = CurrentForeground(), bg = CurrentBackground();
  ScreenCopy copy;
  SaveScreenRegion(1, 1, kScreenColumns, kScreenRows, copy);

  SetColor(14, 0);
  DoorWriteLn("");
  DoorWriteLn("Your sysop has dropped to DOS.....");

  // The shell starts in the working folder and cannot move the door, but it can remove that
  // folder or take it away from the door: then the door ends as when it cannot return there.
  std::error_code ec;
  const std::filesystem::path working_dir = Env.working_folder.empty()
                                                ? std::filesystem::current_path(ec)
                                                : std::filesystem::absolute(Env.working_folder, ec);
  const bool have_dir = !ec;

  SetLocalAttribute(7);
  ClearActiveRows();
  LocalWriteText(std::string(kShellNote) + "\r\n");

  // What the shell returns does not matter, nor whether it could be started.
  RunShell();

  if (have_dir) {
    const FileStatus back = ProbeFolder(working_dir.string());
    if (!back.ok()) {
      const int code = back.dos_error == kDosFileNotFound ? kDosPathNotFound : back.dos_error;
      std::fprintf(stderr, "%s: chdir error (%d)\n", working_dir.c_str(), code);
      std::fflush(stderr);
      EndProgram(code);
    }
  }

  RestoreScreenRegion(1, 1, kScreenColumns, kScreenRows, copy);
  LocalGotoXY(col, row);
  RepaintFromBuffer(copy, col, row, fg, bg);
}

}  // namespace bk
