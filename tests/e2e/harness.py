"""End-to-end harness: the built boardkeep in a pty as the sysop's console, and optionally a caller
on a second pty pair as the door's COM port. Both screens are read through pyte, an independent
terminal emulator, so a test sees what a sysop or a caller would see.

Nothing here decides a pass by timing: every wait is a wait_for with a generous limit.
"""

import codecs
import fcntl
import json
import os
import select
import signal
import struct
import subprocess
import tempfile
import termios
import time
import tty
import unittest

import pexpect
import pyte
from pyte import graphics

COLUMNS, ROWS = 80, 25
DEFAULT_TIMEOUT = 30
# The bound of a wait that has no screen to look for (a flood's progress, output settling): it
# only stops a hang, far above what the slowest step takes on a busy machine. No test's pass or
# fail depends on how long something took; figures are bench/'s.
HANG_TIMEOUT = 180

# The terminal escape sequences of the keys the sysop presses, by TERM.
KEYS = {
    "xterm-256color": {
        "F6": "\x1b[17~", "F7": "\x1b[18~", "F9": "\x1b[20~", "F10": "\x1b[21~",
        "Home": "\x1bOH", "Alt+D": "\x1bd",
    },
    "linux": {
        "F6": "\x1b[17~", "F7": "\x1b[18~", "F9": "\x1b[20~", "F10": "\x1b[21~",
        "Home": "\x1b[1~", "Alt+D": "\x1bd",
    },
}

# ANSI colour order (black red green brown blue magenta cyan white) to PC colour numbers.
_ANSI_NAMES = ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"]
_ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]
_PALETTE_16 = graphics.FG_BG_256[:16]


def build_dir():
    path = os.environ.get("BK_BUILD_DIR")
    if not path:
        raise unittest.SkipTest("BK_BUILD_DIR is not set (ctest sets it)")
    return path


def door_program():
    path = os.path.join(build_dir(), "door", "boardkeep")
    if not os.access(path, os.X_OK):
        raise unittest.SkipTest("boardkeep is not built: " + path)
    return path


def source_dir():
    return os.environ.get("BK_SOURCE_DIR",
                          os.path.dirname(os.path.dirname(os.path.dirname(
                              os.path.abspath(__file__)))))


def pc_color(name, bold, is_fg):
    """A pyte colour (name, hex from the 256 palette, 'default') as a PC colour number 0-15."""
    if name == "default":
        return 7 if is_fg else 0
    if name in _ANSI_NAMES:
        base = _ANSI_TO_PC[_ANSI_NAMES.index(name)]
        return base + 8 if (bold and is_fg) else base
    if name.startswith("bright") and name[6:] in _ANSI_NAMES:
        return _ANSI_TO_PC[_ANSI_NAMES.index(name[6:])] + 8
    if name.lower() in _PALETTE_16:
        index = _PALETTE_16.index(name.lower())
        return _ANSI_TO_PC[index % 8] + (8 if index >= 8 else 0)
    raise ValueError("unexpected colour " + repr(name))


def _bright_as_palette(attrs):
    """SGR parameters with the bright colours 90-97 and 100-107 rewritten as 256-palette colours
    8-15: pyte would turn them into 'bold', which no later colour change clears."""
    out, i = [], 0
    while i < len(attrs):
        a = attrs[i]
        if a in (38, 48):  # an extended colour: its arguments are not SGR codes
            n = 3 if i + 1 < len(attrs) and attrs[i + 1] == 5 else 5
            out += attrs[i:i + n]
            i += n
            continue
        if 90 <= a <= 97:
            out += [38, 5, a - 90 + 8]
        elif 100 <= a <= 107:
            out += [48, 5, a - 100 + 8]
        else:
            out.append(a)
        i += 1
    return out


class SysopScreen(pyte.Screen):
    """The sysop's terminal, with the sixteen foreground colours kept apart from bold, and the
    scroll-up and scroll-down sequences (CSI S, CSI T) that curses uses to move part of the
    screen, which pyte lacks."""

    def select_graphic_rendition(self, *attrs, **kwargs):
        super().select_graphic_rendition(*_bright_as_palette(list(attrs)), **kwargs)

    def _scroll(self, count, up):
        """The rows inside the scrolling margins move count rows up or down; blank rows come
        in behind them; the cursor stays where it is."""
        count = max(count or 1, 1)
        top, bottom = self.margins or (0, self.lines - 1)
        self.dirty.update(range(top, bottom + 1))
        rows = range(top, bottom + 1) if up else range(bottom, top - 1, -1)
        for y in rows:
            source = y + count if up else y - count
            if top <= source <= bottom and source in self.buffer:
                self.buffer[y] = self.buffer[source]
            else:
                self.buffer.pop(y, None)

    def scroll_up(self, count=None, *args, **kwargs):
        self._scroll(count, True)

    def scroll_down(self, count=None, *args, **kwargs):
        self._scroll(count, False)


_SCROLL_CSI = {"S": "scroll_up", "T": "scroll_down"}


class _Stream(pyte.Stream):
    csi = dict(pyte.Stream.csi, **_SCROLL_CSI)
    # The caller's stream only: a BBS terminal clears its screen on a form feed.
    basic = dict(pyte.Stream.basic, **{"\x0c": "form_feed"})


class _VtStream(pyte.Stream):
    """A VT100-family terminal's stream (xterm, PuTTY, a terminal's telnet): pyte's own rules, so a
    form feed is a line feed and ESC[2J leaves the cursor where it is."""
    csi = dict(pyte.Stream.csi, **_SCROLL_CSI)


class _ByteStream(pyte.ByteStream):
    csi = dict(pyte.ByteStream.csi, **_SCROLL_CSI)


class BbsScreen(SysopScreen):
    """A caller's ANSI-BBS terminal: as pyte's, except that ESC[2J also homes the cursor, as
    ANSI.SYS and the BBS terminals built on it do, and a form feed clears the screen and homes
    the cursor, as BBS terminals do."""

    def erase_in_display(self, how=0, *args, **kwargs):
        super().erase_in_display(how, *args, **kwargs)
        if how == 2:
            self.cursor_position()

    def form_feed(self):
        self.erase_in_display(2)


class _AnsweringScreen:
    """Mixed into a caller's screen whose terminal answers the door's requests (the cursor
    position, ESC[6n) on the line, as real terminals do."""

    answer = None  # a function taking the answer's text

    def write_process_input(self, data):
        if self.answer is not None:
            self.answer(data)


class _BbsCallerScreen(_AnsweringScreen, BbsScreen):
    pass


class _VtCallerScreen(_AnsweringScreen, SysopScreen):
    pass


class Screen:
    """A pyte screen with the helpers the tests read it through (rows and columns from 1).

    A caller's screen follows ANSI-BBS rules (rules="bbs", the default: SyncTERM, NetRunner) or
    VT100 rules (rules="vt100": xterm, PuTTY), and decodes what it gets as code page 437 (the
    default) or UTF-8 (charset="utf-8")."""

    def __init__(self, caller=False, rules="bbs", charset="cp437"):
        if caller:
            if rules == "vt100":
                self.screen = _VtCallerScreen(COLUMNS, ROWS)
                self.stream = _VtStream(self.screen)
            else:
                self.screen = _BbsCallerScreen(COLUMNS, ROWS)
                self.stream = _Stream(self.screen)
            # pyte gets the text as the caller's terminal decodes it.
            self._decoder = codecs.getincrementaldecoder(charset)(errors="replace")
        else:
            self.screen = SysopScreen(COLUMNS, ROWS)
            # The console is drawn by ncursesw in UTF-8.
            self.stream = _ByteStream(self.screen)
            self._decoder = None
        self.raw = bytearray()

    def answer_with(self, send):
        """Makes this terminal answer the door's requests through send(text)."""
        self.screen.answer = send

    def feed(self, data):
        self.raw += data
        if self._decoder is not None:
            self.stream.feed(self._decoder.decode(data))
        else:
            self.stream.feed(data)

    def row(self, n):
        return self.screen.display[n - 1]

    def text(self):
        return "\n".join(self.screen.display)

    def color(self, col, row):
        """(foreground, background) of a cell as PC colour numbers."""
        char = self.screen.buffer[row - 1][col - 1]
        fg = pc_color(char.fg, char.bold, True)
        bg = pc_color(char.bg, False, False)
        if char.reverse:
            fg, bg = bg, fg
        return fg, bg

    def find(self, text):
        """(col, row) of the first occurrence of text, or None."""
        for r, line in enumerate(self.screen.display, start=1):
            c = line.find(text)
            if c >= 0:
                return c + 1, r
        return None

    def dump(self):
        return "\n".join("%2d|%s|" % (i, line) for i, line in enumerate(self.screen.display, 1))

    def cursor(self):
        """(col, row) of the cursor, from 1."""
        return self.screen.cursor.x + 1, self.screen.cursor.y + 1

    def at_prompt(self, label, row=None):
        """True when the cursor stands right after label (on the given row, when one is given):
        the prompt has been written and nothing has been typed behind it yet."""
        if row is not None and self.screen.cursor.y != row - 1:
            return False
        return self.screen.display[self.screen.cursor.y][:self.screen.cursor.x].endswith(label)


def write_config(folder, bbs_type="GAP", drop_path=".", locked_rate=0):
    """The door's five-line configuration file."""
    path = os.path.join(folder, "boardkeep.cfg")
    with open(path, "wb") as f:
        f.write(("%s\r\n%s\r\nE2E Test Board\r\nE2E Sysop\r\n%d\r\n"
                 % (bbs_type, drop_path, locked_rate)).encode("cp437"))
    return path


def write_internet_rows(folder, value):
    """A BoardKeep.ini holding [internet] rows = value (the other settings at their defaults)."""
    with open(os.path.join(folder, "BoardKeep.ini"), "w", encoding="ascii") as f:
        f.write("[internet]\nrows = %s\n" % value)



def save_services(folder, services=(), checks=()):
    """Saves services and the checker's findings for the listings of `folder`'s BrdKeep.Dat, as
    the door and the checker save them: through the store's own code (the services_fixture
    program), so that every row is tied to its listing as the door ties it. `services`: dicts of
    record, telnet/ssh/rlogin ([host, port]), web and email; `checks`: dicts of record, protocol,
    host, port, checked_at, up and the finding's other fields."""
    program = os.path.join(build_dir(), "tests", "services_fixture")
    done = subprocess.run([program, folder], capture_output=True, timeout=600,
                          input=json.dumps({"services": list(services),
                                            "checks": list(checks)}).encode())
    if done.returncode != 0:
        raise AssertionError("services_fixture: " + done.stderr.decode())

def write_door_sys(folder, name="JOHN CALLER", port="COM1:", speed=2400, level=10,
                   minutes=120, graphics_mode="GR"):
    """A 38-line DOOR.SYS as a BBS leaves it."""
    lines = [""] * 38
    lines[0] = port
    lines[1] = str(speed)
    lines[2] = "8"
    lines[3] = "1"
    lines[4] = "N"
    lines[5] = "Y"
    lines[6] = "Y"
    lines[7] = "Y"
    lines[8] = "Y"
    lines[9] = name
    lines[10] = "SOMEWHERE, ST"
    lines[11] = "555-555-1212"
    lines[12] = "555-555-1212"
    lines[13] = "SECRET"
    lines[14] = str(level)
    lines[15] = "12"
    lines[16] = "01/01/93"
    lines[17] = str(minutes * 60)
    lines[18] = str(minutes)
    lines[19] = graphics_mode
    lines[20] = "25"
    lines[21] = "N"
    for i in range(22, 38):
        lines[i] = "0"
    with open(os.path.join(folder, "DOOR.SYS"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("cp437"))


def write_color_dat(folder, extended_ansi=1, sysop_level=0):
    """Color.Dat with the default colours, the given sysop level and extended-ANSI switch."""
    colors = [5, 3, 11, 9, 13, 4, 1]
    data = bytearray()
    for c in colors:
        data += c.to_bytes(2, "little")
    data += sysop_level.to_bytes(2, "little", signed=True)
    data.append(extended_ansi)
    with open(os.path.join(folder, "Color.Dat"), "wb") as f:
        f.write(bytes(data))


# BrdKeep.Dat records (1325 bytes) and the Protos.Dat table (4868 bytes), laid out field by field.
LISTING_SIZE = 1325
LISTING_TEXTS = [  # (field, offset, capacity)
    ("BoardName", 2, 60), ("SysopName", 63, 60), ("AreaCode", 124, 3), ("Exchange", 128, 3),
    ("LastFour", 132, 4), ("City", 137, 60), ("State", 198, 60), ("PhoneText", 259, 60),
    ("SpareText", 322, 60), ("OnlineStorage", 385, 60), ("BaudText", 454, 60), ("Hours", 515, 60),
    ("PayRate", 576, 60), ("Support", 639, 60), ("SoftwareName", 700, 60),
    ("SoftwareVersion", 761, 60), ("SoftwareText", 822, 60), ("Networks", 883, 60),
    ("InfoBy", 1249, 60), ("AdFile", 1312, 12),
] + [("Comment%d" % (i + 1), 944 + 61 * i, 60) for i in range(5)]
LISTING_NUMBERS = [  # (field, offset, size)
    ("RecordNumber", 0, 2), ("Nodes", 320, 2), ("SpareNumber", 383, 2), ("MinBaud", 446, 4),
    ("MaxBaud", 450, 4), ("PayRequired", 637, 2), ("Status", 1310, 2),
]


def encode_listing(fields):
    """One listing record from a dict of field values (missing ones empty or 0)."""
    data = bytearray(LISTING_SIZE)
    for name, offset, cap in LISTING_TEXTS:
        text = fields.get(name, "").encode("cp437")[:cap]
        data[offset] = len(text)
        data[offset + 1:offset + 1 + len(text)] = text
    for name, offset, size in LISTING_NUMBERS:
        data[offset:offset + size] = int(fields.get(name, 0)).to_bytes(size, "little", signed=True)
    return bytes(data)


def decode_listings(data):
    """The records of a BrdKeep.Dat image as dicts (texts decoded from code page 437)."""
    records = []
    for start in range(0, len(data) - LISTING_SIZE + 1, LISTING_SIZE):
        rec = data[start:start + LISTING_SIZE]
        fields = {}
        for name, offset, cap in LISTING_TEXTS:
            n = min(rec[offset], cap)
            fields[name] = rec[offset + 1:offset + 1 + n].decode("cp437")
        for name, offset, size in LISTING_NUMBERS:
            fields[name] = int.from_bytes(rec[offset:offset + size], "little", signed=True)
        records.append(fields)
    return records


def card_rows(listing):
    """The rows of a listing's card as the caller reads them, from a dict of its fields (as
    listing_file.decode gives them): the labels and values down to "Info By"."""
    free = listing["PayRequired"] != 1
    rows = [
        "BBS Name       : " + listing["BoardName"],
        "Number         : " + listing["PhoneText"],
        "Nodes          : %d" % listing["Nodes"],
        "City, State    : %s, %s" % (listing["City"], listing["State"]),
        "Hours          : " + listing["Hours"],
        "Baud Range     : " + listing["BaudText"],
        "Online Storage : " + listing["OnlineStorage"],
        "Network(s)     : " + listing["Networks"],
        "Sysop Name     : " + listing["SysopName"],
        "BBS Software   : " + listing["SoftwareText"],
        "Pay Rate(s)    : " + ("Free Access" if free else listing["PayRate"]),
        "System Support : " + listing["Support"],
    ]
    comments = [listing["Comment%d" % i] for i in range(1, 6) if listing["Comment%d" % i]]
    if comments:
        rows.append("Comments       :")
        rows += [" " * ((80 - len(c)) // 2) + c if len(c) < 80 else c for c in comments]
    else:
        rows.append("Comments       : None!")
    ad = listing["AdFile"]
    rows.append("Attached File  : " + (ad if ad and ad.upper() != "NONE" else "None!"))
    rows.append("Info By        : " + listing["InfoBy"])
    return rows


def write_protos_dat(folder, archiver=("c:\\bbs\\utils\\pkzip.exe", "-ex"), protocols=None):
    """Protos.Dat with the archiver and four (path, send, receive) entries; the defaults are the
    door's own."""
    dsz = "c:\\bbs\\protocol\\dsz.exe"
    protocols = protocols or [(dsz, "port 1 sx", "port 1 rx"), (dsz, "port 1 sb -y", "port 1 rb -y"),
                              (dsz, "port 1 sb -g", "port 1 rb -g"), (dsz, "port 1 sz -r", "port 1 rz")]
    data = bytearray(4868)
    data[0:2] = (1).to_bytes(2, "little")

    def put(offset, text):
        raw = text.encode("cp437")[:255]
        data[offset] = len(raw)
        data[offset + 1:offset + 1 + len(raw)] = raw

    put(2, archiver[0])
    put(258, archiver[1])
    for i, (path, send, receive) in enumerate(protocols):
        base = 1027 + 768 * i
        put(base, path)
        put(base + 256, send)
        put(base + 512, receive)
    with open(os.path.join(folder, "Protos.Dat"), "wb") as f:
        f.write(bytes(data))


class CallerLine:
    """The caller's side of the door's COM port: the master of a pty pair whose slave the door
    opens. Closing the master drops carrier.

    Two terminals read what the door sends: `screen` follows ANSI-BBS rules, `vt100` follows
    VT100 rules; both decode the bytes in the caller's charset ("cp437" or "utf-8"), which is
    also what send() encodes typed text in. answers="bbs" or "vt100" makes that terminal answer
    the door's cursor-position requests, as a real terminal does; None answers nothing."""

    def __init__(self, charset="cp437", answers=None):
        self.master, self._slave = os.openpty()
        self.slave_path = os.ttyname(self._slave)
        self.charset = charset
        self.screen = Screen(caller=True, charset=charset)
        self.vt100 = Screen(caller=True, rules="vt100", charset=charset)
        if answers is not None:
            answering = self.screen if answers == "bbs" else self.vt100
            answering.answer_with(lambda text: os.write(self.master, text.encode("ascii")))
        self.open = True

    def pump(self, timeout):
        if not self.open:
            return False
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(self.master, 65536)
        except OSError:
            return False
        if data:
            self.screen.feed(data)
            self.vt100.feed(data)
        return bool(data)

    def send(self, text):
        os.write(self.master, text.encode(self.charset))

    def send_bytes(self, data):
        os.write(self.master, data)

    def drop_carrier(self):
        if self.open:
            os.close(self.master)
            self.open = False

    def close(self):
        self.drop_carrier()
        if self._slave is not None:
            os.close(self._slave)
            self._slave = None


class ConsolePty:
    """A pty pair standing for a terminal the door is told to draw on (BOARDKEEP_CONSOLE): the
    door opens the slave, the test reads and types on the master."""

    def __init__(self):
        self.master, self._slave = os.openpty()
        fcntl.ioctl(self._slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        self.path = os.ttyname(self._slave)

    def read(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return b""
        try:
            return os.read(self.master, 65536)
        except OSError:
            return b""

    def send(self, data):
        os.write(self.master, data)

    def close(self):
        for fd in (self.master, self._slave):
            try:
                os.close(fd)
            except OSError:
                pass


class Door:
    """One run of the built door.

    console="pty": the door runs in a pty (80x25) that is its controlling terminal, which becomes
    the sysop's console. console="named": the door has no terminal of its own and is told to draw
    on a separate pty through BOARDKEEP_CONSOLE. console="none": no console at all
    (BOARDKEEP_CONSOLE=none). Without a controlling pty, standard input is /dev/null.
    caller=True adds a CallerLine as COM1; caller_charset and caller_answers go to it.
    """

    def __init__(self, folder, args=("boardkeep.cfg", "/L"), console="pty", term="xterm-256color",
                 caller=False, env=None, program=None, argv=None, caller_charset="cp437",
                 caller_answers=None):
        self.folder = folder
        self.term = term
        self.caller = CallerLine(caller_charset, caller_answers) if caller else None
        self.console = Screen() if console in ("pty", "named") else None
        self._named = ConsolePty() if console == "named" else None
        environ = dict(os.environ)
        environ.update({"TERM": term, "LC_ALL": "C.UTF-8", "LANG": "C.UTF-8"})
        for name in ("BOARDKEEP_CONSOLE", "BOARDKEEP_LINE", "BOARDKEEP_CHARSET", "COLUMNS",
                     "LINES"):
            environ.pop(name, None)
        if self.caller:
            environ["BOARDKEEP_COM1"] = self.caller.slave_path
        if console == "none":
            environ["BOARDKEEP_CONSOLE"] = "none"
        if self._named:
            environ["BOARDKEEP_CONSOLE"] = self._named.path
        # A value of None in env removes that variable from the door's environment.
        for name, value in (env or {}).items():
            if value is None:
                environ.pop(name, None)
            else:
                environ[name] = value
        argv = argv or [program or door_program()] + list(args)
        if console == "pty":
            self.child = pexpect.spawn(argv[0], argv[1:], cwd=folder, env=environ,
                                       dimensions=(ROWS, COLUMNS), encoding=None, echo=False)
            self.proc = None
        else:
            self.child = None
            self.proc = subprocess.Popen(argv, cwd=folder, env=environ,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL, start_new_session=True)

    @property
    def console_terminal(self):
        """The path of the terminal named by BOARDKEEP_CONSOLE (console="named"), else None."""
        return self._named.path if self._named else None

    # Reading.

    def _pump_console(self, timeout):
        if self._named is not None:
            data = self._named.read(timeout)
        elif self.child is not None:
            try:
                data = self.child.read_nonblocking(65536, timeout=timeout)
            except (pexpect.TIMEOUT, pexpect.EOF):
                data = b""
        else:
            return False
        if data:
            self.console.feed(data)
        return bool(data)

    def pump(self, timeout=0.05):
        """Moves whatever the door has drawn onto the screens; True when anything came."""
        got = False
        if self.caller:
            got |= self.caller.pump(0 if self.console else timeout)
        if self.console is not None:
            got |= self._pump_console(0 if got else timeout)
        elif not self.caller:
            time.sleep(timeout)
        return got

    def _wait(self, done, timeout, what, screen):
        deadline = time.monotonic() + timeout
        while not done():
            if time.monotonic() > deadline or (not self.alive() and not self.pump(0.05)):
                if done():
                    return
                dump = screen.dump() if screen is not None else "(no screen)"
                raise AssertionError("%s not seen within %ss; exit %r; screen:\n%s"
                                     % (what, timeout, self.exit_code(), dump))
            self.pump(0.05)

    def wait_for(self, text, timeout=DEFAULT_TIMEOUT, screen=None):
        """Waits until text shows on the screen (the console unless another is given); returns
        its (col, row)."""
        screen = screen or self.console or self.caller.screen
        self._wait(lambda: text in screen.text(), timeout, repr(text), screen)
        return screen.find(text)

    def wait_for_caller(self, text, timeout=DEFAULT_TIMEOUT):
        return self.wait_for(text, timeout, self.caller.screen)

    def wait_for_prompt(self, label, timeout=DEFAULT_TIMEOUT, screen=None, row=None, since=None):
        """Waits until the cursor stands right after label with nothing typed behind it (the
        console unless another screen is given), on the given row when one is given, and with a
        line end among the screen's output after its first `since` bytes when that is given: a
        question asked again is then told apart from the one just answered (whose last colour
        change may still arrive after the answer was typed)."""
        screen = screen or self.console or self.caller.screen
        self._wait(lambda: (since is None or b"\n" in screen.raw[since:])
                   and screen.at_prompt(label, row), timeout, "the prompt %r" % label, screen)

    def wait_until(self, predicate, timeout=DEFAULT_TIMEOUT, what="condition", screen=None):
        screen = screen or self.console or (self.caller.screen if self.caller else None)
        self._wait(predicate, timeout, what, screen)

    def row(self, n):
        return self.console.row(n)

    def color(self, col, row):
        return self.console.color(col, row)

    def resize_console(self, rows, columns):
        """Resizes the sysop's terminal as a window resize does: the pty's size (TIOCSWINSZ, which
        signals SIGWINCH to the processes of the terminal it controls) and the emulator's, which
        keeps the bottom rows of a screen that shrinks, as xterm and tmux do."""
        size = struct.pack("HHHH", rows, columns, 0, 0)
        if self._named is not None:
            fcntl.ioctl(self._named.master, termios.TIOCSWINSZ, size)
        else:
            self.child.setwinsize(rows, columns)
        self.console.screen.resize(rows, columns)

    # Typing.

    def type(self, text):
        """Keys at the sysop's keyboard; text is sent as it is."""
        data = text.encode("utf-8")
        if self._named is not None:
            self._named.send(data)
        else:
            self.child.send(data)

    def press(self, key):
        """A named key (F6, F7, F9, F10, Home, Alt+D) as the terminal sends it."""
        self.type(KEYS[self.term][key])

    def flood(self, data, chunk=4096, timeout=HANG_TIMEOUT):
        """Sends data from the caller as fast as the line takes it, while both screens are kept
        drained (the door echoes and draws meanwhile, and would stop once its output backs up).
        Returns the number of bytes the line took: less than all when the door went away. Fails
        only when the line takes nothing for `timeout` seconds: a hang, however slow the run."""
        line = self.caller.master
        sent = 0
        deadline = time.monotonic() + timeout
        # A blocking write of a whole chunk would wait for room while the door waits for its
        # output to be read: only what the line takes at once is written.
        flags = fcntl.fcntl(line, fcntl.F_GETFL)
        fcntl.fcntl(line, fcntl.F_SETFL, flags | os.O_NONBLOCK)
        try:
            while sent < len(data):
                if time.monotonic() > deadline:
                    raise AssertionError("the line took nothing for %ss after %d of %d bytes"
                                         % (timeout, sent, len(data)))
                _, writable, _ = select.select([], [line], [], 0.05)
                if writable:
                    try:
                        taken = os.write(line, data[sent:sent + chunk])
                        sent += taken
                        if taken:
                            deadline = time.monotonic() + timeout
                    except BlockingIOError:
                        pass
                    except OSError:  # the door has closed its side
                        return sent
                self.pump(0)
                if not self.alive():
                    return sent
        finally:
            fcntl.fcntl(line, fcntl.F_SETFL, flags)
        return sent

    def drain(self, quiet=1.0, timeout=HANG_TIMEOUT):
        """Pumps both screens until nothing has arrived for `quiet` seconds (or the door has
        ended); fails when output keeps coming for longer than timeout, which only a door that
        never stops drawing does."""
        deadline = time.monotonic() + timeout
        last = time.monotonic()
        while time.monotonic() - last < quiet:
            if time.monotonic() > deadline:
                raise AssertionError("output did not settle within %ss" % timeout)
            if self.pump(0.05):
                last = time.monotonic()
            elif not self.alive():
                return

    # A program on the caller's side of the line.

    def run_on_line(self, argv, cwd, timeout=DEFAULT_TIMEOUT, cut_after=None):
        """Runs a peer such as rz or sz on the caller's side, as a terminal program runs one: its
        standard input and output are pipes whose bytes are relayed to and from the caller's end
        of the line, so that neither the peer's terminal settings nor a pty's flushes touch the
        door's line. The sysop's console is kept drained meanwhile. Returns the peer's exit code
        once it has ended and all it sent has been passed on; with cut_after, kills it once that
        many bytes from the door have reached it and returns None (a transfer broken off). The
        caller's screen sees nothing of what is relayed."""
        proc = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        line, out = self.caller.master, proc.stdout.fileno()
        passed = 0
        deadline = time.monotonic() + timeout
        try:
            while True:
                if time.monotonic() > deadline:
                    raise AssertionError("%s did not end within %ss" % (argv[0], timeout))
                if cut_after is not None and passed >= cut_after:
                    return None
                ready, _, _ = select.select([line, out], [], [], 0.05)
                if line in ready and proc.poll() is None:
                    data = os.read(line, 65536)
                    try:
                        proc.stdin.write(data)
                        proc.stdin.flush()
                    except BrokenPipeError:
                        pass
                    passed += len(data)
                if out in ready:
                    data = os.read(out, 65536)
                    if not data:  # the peer has ended and everything it sent is passed on
                        return proc.wait()
                    os.write(line, data)
                if self.console is not None:
                    self._pump_console(0)
        finally:
            if proc.poll() is None:
                proc.kill()
            proc.wait()
            for pipe in (proc.stdin, proc.stdout):
                try:
                    pipe.close()
                except OSError:
                    pass

    def run_on_tty(self, argv, cwd, timeout=DEFAULT_TIMEOUT):
        """Runs a peer such as sz or rz on a terminal of its own, as a caller's terminal program
        runs one straight on its line: a raw pty whose master is relayed to and from the caller's end
        of the line. lrzsz then sets that tty's modes itself and flushes it as it leaves, which
        can drop its last bytes before they are relayed, as on a real caller's tty. Returns the
        peer's exit code and the bytes from the door relayed to it; nothing is relayed once the
        peer has ended, so what the door sends after that reaches the caller's screen."""
        master, slave = os.openpty()
        tty.setraw(slave)  # the terminal program holds its line raw, as a serial line is
        proc = subprocess.Popen(argv, cwd=cwd, stdin=slave, stdout=slave,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(slave)
        line = self.caller.master
        from_door = bytearray()
        deadline = time.monotonic() + timeout
        try:
            while proc.poll() is None:
                if time.monotonic() > deadline:
                    raise AssertionError("%s did not end within %ss" % (argv[0], timeout))
                ready, _, _ = select.select([line, master], [], [], 0.05)
                if line in ready:
                    data = os.read(line, 65536)
                    from_door += data
                    os.write(master, data)
                if master in ready:
                    try:
                        data = os.read(master, 65536)
                    except OSError:  # the peer's tty is closed: it has ended
                        data = b""
                    os.write(line, data)
                if self.console is not None:
                    self._pump_console(0)
            # What the peer wrote before it ended and was not flushed away is passed on.
            while select.select([master], [], [], 0)[0]:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    break
                if not data:
                    break
                os.write(line, data)
            return proc.wait(), bytes(from_door)
        finally:
            if proc.poll() is None:
                proc.kill()
            proc.wait()
            os.close(master)

    # Ending.

    def alive(self):
        if self.child is not None:
            return self.child.isalive()
        return self.proc.poll() is None

    def exit_code(self):
        if self.child is not None:
            if self.child.isalive():
                return None
            if self.child.exitstatus is not None:
                return self.child.exitstatus
            return -(self.child.signalstatus or 0)
        return self.proc.poll()

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """The exit code once the door has ended (its last output still reaches the screens)."""
        deadline = time.monotonic() + timeout
        while self.alive() and time.monotonic() < deadline:
            self.pump(0.05)
        while self.pump(0.05):
            pass
        if self.alive():
            screen = self.console or (self.caller.screen if self.caller else None)
            raise AssertionError("the door did not end within %ss; screen:\n%s"
                                 % (timeout, screen.dump() if screen else ""))
        if self.child is not None:
            self.child.wait()
        return self.exit_code()

    def close(self):
        if self.alive():
            if self.child is not None:
                self.child.terminate(force=True)
            else:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        if self.child is not None:
            self.child.close(force=True)
        if self._named:
            self._named.close()
        if self.caller:
            self.caller.close()


class DoorTestCase(unittest.TestCase):
    """A test with a fresh working folder (holding a configuration file) and doors that are
    cleaned up after it."""

    # BoardKeep.ini's [internet] rows in the test's folder. The door's own screens are tested
    # with the Internet rows off, the door exactly as it was before them; a test of those rows
    # says "on", and None leaves the file to the door (made with its defaults on the first start).
    internet_rows = "off"

    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="bk-e2e-")
        self.folder = self._tmp.name
        # As a BBS names it: the node's drop-file folder by its absolute path.
        write_config(self.folder, drop_path=self.folder)
        if self.internet_rows is not None:
            write_internet_rows(self.folder, self.internet_rows)
        self._doors = []

    def tearDown(self):
        for door in self._doors:
            door.close()
        self._tmp.cleanup()

    def start(self, **kwargs):
        door = Door(self.folder, **kwargs)
        self._doors.append(door)
        return door

    def local_logon(self, door, name="Sam Sysop"):
        """Answers the local logon's name prompt and waits for the title."""
        door.wait_for("Please enter your name:")
        door.type(name + "\r")
        wait_for_pause(door, door.console)


def wait_for_pause(door, screen, timeout=DEFAULT_TIMEOUT):
    """Waits for the pause prompt, whose animation lowers one letter of PAUSE at a time."""
    door.wait_until(lambda: "pause" in screen.text().lower(), timeout, "the pause prompt", screen)
