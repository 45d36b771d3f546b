// The sysop's console on a terminal: the door's cells drawn through ncursesw (only the cells that
// changed), and the terminal's key bytes decoded into PC keys.
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/terminal_keys.h"

namespace bk {
namespace {

using SteadyClock = std::chrono::steady_clock;

// How long a lone ESC waits for the rest of an escape sequence.
constexpr int kEscapeDelayMs = 25;

// PC colour numbers 0-7 (black, blue, green, cyan, red, magenta, brown, grey) as curses colours.
constexpr short kCursesColor[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

enum class ColorMode { kSixteen, kEight, kMono };

// The note on a terminal's last row while the terminal is smaller than the door's screen, in the
// status bar's black on grey.
constexpr uint8_t kNoteAttribute = 0x70;

// Line and block glyphs as the terminal's alternate character set, for a terminal that cannot
// take UTF-8: the letter is the ACS code of the nearest shape.
constexpr std::pair<uint8_t, char> kAcsFallback[] = {
    {179, 'x'}, {186, 'x'}, {196, 'q'}, {205, 'q'}, {218, 'l'}, {201, 'l'}, {213, 'l'}, {214, 'l'},
    {191, 'k'}, {187, 'k'}, {184, 'k'}, {183, 'k'}, {192, 'm'}, {200, 'm'}, {212, 'm'}, {211, 'm'},
    {217, 'j'}, {188, 'j'}, {190, 'j'}, {189, 'j'}, {195, 't'}, {204, 't'}, {198, 't'}, {199, 't'},
    {180, 'u'}, {185, 'u'}, {181, 'u'}, {182, 'u'}, {193, 'v'}, {202, 'v'}, {207, 'v'}, {208, 'v'},
    {194, 'w'}, {203, 'w'}, {209, 'w'}, {210, 'w'}, {197, 'n'}, {206, 'n'}, {215, 'n'}, {216, 'n'},
    {176, 'a'}, {177, 'a'}, {178, 'a'}, {219, '0'}, {220, '0'}, {221, '0'}, {222, '0'}, {223, '0'},
    {254, '~'}, {248, 'f'}, {241, 'g'}, {227, '{'}, {243, 'y'}, {242, 'z'}, {156, '}'}, {4, '`'},
    {24, '-'},  {25, '.'},  {27, ','},  {26, '+'},  {30, '-'},  {31, '.'},  {17, ','},  {16, '+'},
    {250, '~'}, {7, '~'},
};

// Makes the character type UTF-8 if the environment's is not: the glyphs need it, and a
// terminal that runs without a locale set is all but always a UTF-8 one.
bool UseUtf8Locale() {
  const char* set = std::setlocale(LC_CTYPE, "");
  if (set != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return true;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr) return true;
  return false;
}

class TerminalConsole;
TerminalConsole* live_console = nullptr;
void EndLiveConsole();

class TerminalConsole final : public Console {
 public:
  TerminalConsole(std::string path, int fd, FILE* file, SCREEN* screen, bool utf8)
      : path_(std::move(path)),
        fd_(fd),
        file_(file),
        screen_(screen),
        utf8_(utf8),
        decoder_(KeyDecoder::Options{TerminfoKeySequences(), utf8, !utf8 && tigetflag("km") > 0}) {
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    typeahead(-1);  // a refresh is never cut short by typed keys
    set_escdelay(kEscapeDelayMs);
    SetUpColors();
    live_console = this;
    static bool hooked = false;
    if (!hooked) std::atexit(EndLiveConsole);
    hooked = true;
  }

  ~TerminalConsole() override {
    End();
    delscreen(screen_);
    std::fclose(file_);
  }

  // Gives the terminal back in its normal mode; safe to call more than once.
  void End() {
    if (live_console == this) live_console = nullptr;
    if (!isendwin()) endwin();
  }

  void Present(const Cells& screen) override {
    if (suspended_) return;  // the child program owns the terminal
    FollowTerminalSize();
    // A terminal smaller than the screen shows what fits above a note on its last row, scrolled
    // so that the cursor (the line being typed) stays in view.
    const bool fits = term_rows_ >= kScreenRows && term_cols_ >= kScreenColumns;
    const int rows = std::clamp(fits ? kScreenRows : term_rows_ - 1, 0, kScreenRows);
    const int cols = std::clamp(term_cols_, 0, kScreenColumns);
    const int top = std::max(0, std::clamp(screen.cursor_row, 1, kScreenRows) - rows);
    const int left = std::max(0, std::clamp(screen.cursor_col, 1, kScreenColumns) - cols);
    if (top != top_ || left != left_ || fits != fits_) {
      top_ = top;
      left_ = left;
      fits_ = fits;
      repaint_ = true;
    }
    bool changed = repaint_;
    if (repaint_) werase(stdscr);
    for (int row = 1; row <= rows; ++row) {
      for (int col = 1; col <= cols; ++col) {
        const Cell& cell = screen.At(col + left, row + top);
        if (!repaint_ && cell == shown_.At(col + left, row + top)) continue;
        DrawCell(col, row, cell);
        changed = true;
      }
    }
    if (repaint_ && !fits) DrawSizeNote();
    shown_ = screen;
    int visible = screen.cursor_visible ? 1 : 0;
    if (visible != cursor_visible_) {
      curs_set(visible);
      cursor_visible_ = visible;
      changed = true;
    }
    if (screen.cursor_col != cursor_col_ || screen.cursor_row != cursor_row_) {
      cursor_col_ = screen.cursor_col;
      cursor_row_ = screen.cursor_row;
      changed = true;
    }
    if (!changed) return;
    wmove(stdscr, std::clamp(cursor_row_ - top, 1, std::max(rows, 1)) - 1,
          std::clamp(cursor_col_ - left, 1, std::max(cols, 1)) - 1);
    wrefresh(stdscr);
    repaint_ = false;
  }

  bool KeyWaiting() override {
    if (!ready_.empty()) return true;
    Fill(0);
    DecodePending();
    return !ready_.empty();
  }

  LocalKey ReadKey() override {
    while (ready_.empty()) {
      if (gone_) return {};  // no terminal any more: an extended key that does nothing
      int wait = -1;
      if (!pending_.empty()) {
        auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() -
                                                                            pending_since_);
        wait = std::max<int>(0, kEscapeDelayMs - static_cast<int>(waited.count()));
      }
      Fill(wait);
      DecodePending();
    }
    LocalKey key = ready_.front();
    ready_.pop_front();
    return key;
  }

  void Beep(int hz, int ms) override { beep(); }

  int InputFd() const override { return gone_ ? -1 : fd_; }

  void Suspend() override {
    suspended_ = true;
    if (!isendwin()) endwin();
  }

  void Resume() override {
    suspended_ = false;
    reset_prog_mode();
    clearok(curscr, TRUE);
    repaint_ = true;
    cursor_visible_ = -1;
  }

  bool Headless() const override { return false; }
  std::string TerminalPath() const override { return path_; }

 private:
  // Takes the terminal's size from the terminal itself, so that a resize shows whether or not
  // its SIGWINCH reaches the door (a terminal named for the console is nobody's controlling
  // terminal). After a resize the terminal's picture is unknown: all of it is drawn again.
  void FollowTerminalSize() {
    int rows = LINES, cols = COLS;
    winsize size{};
    if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      rows = size.ws_row;
      cols = size.ws_col;
    }
    if (rows == term_rows_ && cols == term_cols_) return;
    term_rows_ = rows;
    term_cols_ = cols;
    if (rows != LINES || cols != COLS) resizeterm(rows, cols);
    clearok(curscr, TRUE);
    repaint_ = true;
  }

  // The last row of a terminal too small for the screen says so, its size included.
  void DrawSizeNote() {
    if (term_rows_ < 1) return;
    char note[96];
    std::snprintf(note, sizeof note,
                  " Terminal %dx%d is smaller than %dx%d: part of the screen is hidden", term_cols_,
                  term_rows_, kScreenColumns, kScreenRows);
    const size_t length = std::strlen(note);
    for (int col = 1; col <= term_cols_; ++col) {
      const size_t at = static_cast<size_t>(col - 1);
      const uint8_t ch = at < length ? static_cast<uint8_t>(note[at]) : ' ';
      DrawCell(col, term_rows_, Cell{ch, kNoteAttribute});
    }
  }

  // One colour pair for every foreground and background the door uses (16 x 8, or 8 x 8 with
  // bold for the bright half). Light grey on black, the most common, is pair 0, the terminal's
  // default pair, so that 8 x 8 fits a terminal with only 64 pairs.
  void SetUpColors() {
    mode_ = ColorMode::kMono;
    if (!has_colors() || start_color() == ERR) return;
    int foregrounds = 0;
    if (COLORS >= 16 && COLOR_PAIRS >= 128) {
      mode_ = ColorMode::kSixteen;
      foregrounds = 16;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      mode_ = ColorMode::kEight;
      foregrounds = 8;
    } else {
      return;
    }
    assume_default_colors(kCursesColor[7], kCursesColor[0]);
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < foregrounds; ++fg) {
        short pair = PairFor(fg, bg);
        if (pair == 0) continue;
        init_pair(pair, static_cast<short>(kCursesColor[fg & 7] + (fg & 8)), kCursesColor[bg]);
      }
    }
  }

  // The pair of a foreground (0-15, or 0-7 in eight-colour mode) and a background 0-7.
  short PairFor(int fg, int bg) const {
    int foregrounds = mode_ == ColorMode::kSixteen ? 16 : 8;
    int pair = fg + foregrounds * bg;
    if (pair == 7) return 0;  // light grey on black
    if (pair == 0) return 7;  // black on black takes its place
    return static_cast<short>(pair);
  }

  void DrawCell(int col, int row, const Cell& cell) {
    int fg = cell.attr & 15;
    int bg = (cell.attr >> 4) & 7;
    attr_t attrs = (cell.attr & 0x80) ? A_BLINK : A_NORMAL;
    short pair = 0;
    switch (mode_) {
      case ColorMode::kSixteen:
        pair = PairFor(fg, bg);
        break;
      case ColorMode::kEight:
        pair = PairFor(fg & 7, bg);
        if (fg & 8) attrs |= A_BOLD;
        break;
      case ColorMode::kMono:
        if (bg != 0) attrs |= A_REVERSE;
        if (fg & 8) attrs |= A_BOLD;
        break;
    }
    if (utf8_) {
      wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.ch)), L'\0'};
      cchar_t cc;
      setcchar(&cc, glyph, attrs, pair, nullptr);
      mvwadd_wch(stdscr, row - 1, col - 1, &cc);  // ERR at the last cell is expected
    } else {
      mvwaddch(stdscr, row - 1, col - 1, FallbackGlyph(cell.ch) | attrs | COLOR_PAIR(pair));
    }
  }

  static chtype FallbackGlyph(uint8_t ch) {
    if (ch >= 32 && ch < 127) return ch;
    if (ch == 0) return ' ';
    for (const auto& [byte, acs] : kAcsFallback) {
      if (byte == ch) return NCURSES_ACS(acs);
    }
    return '?';
  }

  // Moves what the terminal has sent into pending_, waiting up to timeout_ms (-1: no limit).
  void Fill(int timeout_ms) {
    if (gone_) return;
    pollfd pfd{fd_, POLLIN, 0};
    int ready = poll(&pfd, 1, timeout_ms);
    if (ready <= 0) return;
    char buf[256];
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n > 0) {
      pending_.append(buf, static_cast<size_t>(n));
      pending_since_ = SteadyClock::now();
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      gone_ = true;  // hung up
    }
  }

  void DecodePending() {
    bool final =
        gone_ || SteadyClock::now() - pending_since_ >= std::chrono::milliseconds(kEscapeDelayMs);
    while (!pending_.empty()) {
      KeyDecoder::Result r = decoder_.Decode(pending_, final);
      if (r.status == KeyDecoder::Status::kIncomplete) break;
      pending_.erase(0, r.used);
      if (r.status == KeyDecoder::Status::kKey) ready_.push_back(r.key);
    }
  }

  std::string path_;
  int fd_;
  FILE* file_;
  SCREEN* screen_;
  bool utf8_;
  KeyDecoder decoder_;
  ColorMode mode_ = ColorMode::kMono;

  Cells shown_;
  bool suspended_ = false;
  bool repaint_ = true;
  int term_rows_ = 0, term_cols_ = 0;  // the terminal's size when last looked at
  int top_ = 0, left_ = 0;             // the rows and columns above and left of what is shown
  bool fits_ = true;
  int cursor_visible_ = -1;
  int cursor_col_ = 0, cursor_row_ = 0;

  std::string pending_;  // bytes of a key not complete yet
  SteadyClock::time_point pending_since_;
  std::deque<LocalKey> ready_;
  bool gone_ = false;
};

// A door that leaves through exit() still hands back a usable terminal.
void EndLiveConsole() {
  if (live_console != nullptr) live_console->End();
}

}  // namespace

std::unique_ptr<Console> NewTerminalConsole(const std::string& tty_path) {
  std::string path = tty_path.empty() ? "/dev/tty" : tty_path;
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (!isatty(fd)) {
    close(fd);
    return nullptr;
  }
  FILE* file = fdopen(fd, "r+");
  if (file == nullptr) {
    close(fd);
    return nullptr;
  }
  bool utf8 = UseUtf8Locale();
  SCREEN* screen = newterm(nullptr, file, file);
  if (screen == nullptr) {
    std::fclose(file);
    return nullptr;
  }
  set_term(screen);
  return std::make_unique<TerminalConsole>(path, fd, file, screen, utf8);
}

}  // namespace bk
