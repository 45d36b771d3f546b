"""Visiting a listed board from its card through the real door: the board is a second copy of the
door behind a telnet listener on the loopback (TelnetBoard), reached from a caller on a pty line
and read by an ANSI-BBS terminal and a VT100 one at once. The way back (Ctrl-], the board
closing, the sysop's F9), boards that close at once, never answer or flood, the call's time
running out and a hang-up during the visit, a UTF-8 caller, a ZModem download from the visited
board received by a real rz, and the sysop's switches that keep V off the card."""

import os
import re
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import unittest

import harness
from harness import (DoorTestCase, Screen, encode_listing, wait_for_pause, write_color_dat,
                     write_door_sys)
from telnet_board import TelnetBoard
from test_terminals import settle

CONTINUE_WITH_VISIT = "Continue [Y/N/D/V/?] : "
CONTINUE = "Continue [Y/N/D/?] : "
LEGEND_WITH_VISIT = "Y)es N)o D)ownload Ad V)isit ?)Menu : "
ESCAPE = b"\x1d"
BOARD_NAME = "Harbour Gate"
LISTING = {"RecordNumber": 1, "BoardName": BOARD_NAME, "SysopName": "Hal Porter",
           "PhoneText": "(503) 555-0100", "City": "Salem", "State": "OR", "InfoBy": "Hal Porter",
           "Status": 1}
ZRQINIT = b"**\x18B00"
MENU_PROMPT = "Q - Quit to BBS"

def strip_telnet(data):
    """A board's bytes without its 3-byte negotiations, and CR NUL as CR: what a telnet client
    hands its terminal."""
    return re.sub(rb"\xff[\xfb-\xfe].", b"", data, flags=re.S).replace(b"\r\x00", b"\r")


class Listener:
    """A loopback listener that treats each connection as `serve` says: "close" closes it at once,
    "flood" sends text until the peer goes, "silent" never accepts (its queue is filled, so a
    further connect is never answered), "refused" never listens, "rlogin" reads the handshake, accepts it and echoes."""

    def __init__(self, serve):
        self.serve = serve
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind(("127.0.0.1", 0))
        self.port = self.sock.getsockname()[1]
        self.handshake = b""
        self.peer_gone = threading.Event()
        self._fillers = []
        if serve == "refused":
            return  # bound, never listening: a connect is refused
        if serve == "silent":
            self.sock.listen(0)
            # The accept queue takes one more than its length; after that SYNs go unanswered.
            for _ in range(3):
                filler = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                filler.setblocking(False)
                filler.connect_ex(("127.0.0.1", self.port))
                self._fillers.append(filler)
            time.sleep(0.2)
            return
        self.sock.listen(4)
        threading.Thread(target=self._run, daemon=True).start()

    def _run(self):
        try:
            conn, _ = self.sock.accept()
        except OSError:
            return
        with conn:
            if self.serve == "flood":
                line = b"\x1b[0;36mThe tide keeps coming in, line after line. \r\n" * 200
                try:
                    while True:
                        conn.sendall(line)
                except OSError:
                    pass
            elif self.serve == "rlogin":
                while self.handshake.count(b"\0") < 4:
                    data = conn.recv(4096)
                    if not data:
                        break
                    self.handshake += data
                conn.sendall(b"\0rlogin board ready\r\n")
                while True:
                    data = conn.recv(4096)
                    if not data:
                        break
                    conn.sendall(b"echo:" + data)
        self.peer_gone.set()

    def close(self):
        for filler in self._fillers:
            filler.close()
        self.sock.close()


class TelnetCaller:
    """A caller on a telnet socket to a door on the loopback, answering none of its negotiation:
    `screens` ("bbs" and "vt100") are read afresh from all it has received, so that a command split
    across reads is whole."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.settimeout(0.05)
        self.got = bytearray()
        self.screens = {}

    def read_until(self, done, quiet=0.6, timeout=harness.DEFAULT_TIMEOUT):
        """Reads until done() holds and then nothing has come for `quiet` seconds."""
        deadline = time.monotonic() + timeout
        last = time.monotonic()
        while not self.screens or not done() or time.monotonic() - last < quiet:
            if time.monotonic() > deadline:
                raise AssertionError("not seen within %ss; screen:\n%s"
                                     % (timeout, self.screens["bbs"].dump() if self.screens
                                        else "(nothing came)"))
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                continue
            if not data:
                raise AssertionError("the door closed the connection")
            last = time.monotonic()
            self.got.extend(data)
            clean = strip_telnet(bytes(self.got))
            for rules in ("bbs", "vt100"):
                self.screens[rules] = Screen(caller=True, rules=rules)
                self.screens[rules].feed(clean)

    def send(self, data):
        self.sock.sendall(data)

    def close(self):
        self.sock.close()


class VisitTestCase(DoorTestCase):
    internet_rows = "on"

    def setUp(self):
        super().setUp()
        with open(os.path.join(self.folder, "BrdKeep.Dat"), "wb") as f:
            f.write(encode_listing(LISTING))
        write_color_dat(self.folder, extended_ansi=1)
        self.settings()

    def settings(self, enabled="on", only_up="off", min_level=0, allow_private="on"):
        with open(os.path.join(self.folder, "BoardKeep.ini"), "w", encoding="ascii") as f:
            f.write("[internet]\nrows = on\n[visit]\nenabled = %s\nonly_up = %s\nmin_level = %d\n"
                    "allow_private = %s\n" % (enabled, only_up, min_level, allow_private))

    def services(self, port, rlogin=False, finding=None):
        """The listing's one way in, at 127.0.0.1:port; finding (True up, False down) stores the
        checker's last word on it."""
        path = os.path.join(self.folder, "BrdKeep.Svc")
        if os.path.exists(path):
            os.remove(path)
        kind = "rlogin" if rlogin else "telnet"
        checks = []
        if finding is not None:
            checks.append({"record": 1, "protocol": kind, "host": "127.0.0.1", "port": port,
                           "checked_at": int(time.time()), "up": finding})
        harness.save_services(self.folder, [{"record": 1, kind: ["127.0.0.1", port]}], checks)

    def log_lines(self, kind="VISIT"):
        path = os.path.join(self.folder, "BoardKeep.log")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            return [line for line in f.read().splitlines() if " %s " % kind in line]

    def start_caller(self, charset="cp437", minutes=60, level=10, console="none"):
        write_door_sys(self.folder, name="VERA VISITOR", level=level, minutes=minutes)
        env = {"BOARDKEEP_LOG": "BoardKeep.log"}
        if charset == "utf-8":
            env["BOARDKEEP_CHARSET"] = "utf8"
        else:
            env["BOARDKEEP_CHARSET"] = "cp437"
        door = self.start(args=("boardkeep.cfg",), console=console, caller=True,
                          caller_charset=charset, env=env)
        wait_for_pause(door, door.caller.screen)
        door.caller.send(" ")
        door.wait_for_caller("Quit to BBS")
        return door

    def to_card(self, door, prompt=CONTINUE_WITH_VISIT):
        door.caller.send("B")
        door.wait_until(lambda: door.caller.screen.at_prompt(prompt), what="the card's prompt",
                        screen=door.caller.screen)
        return len(door.caller.screen.raw)

    def visit(self, door, port):
        mark = len(door.caller.screen.raw)
        door.caller.send("V")
        notice = "Connecting to %s at 127.0.0.1:%d ... press Ctrl-] to come back" % (BOARD_NAME,
                                                                                    port)
        door.wait_for_caller(notice)
        return mark

    def wait_back(self, door, since):
        """Waits for the card to be drawn again after the visit."""
        bbs = door.caller.screen
        door.wait_until(lambda: b"Back from " + BOARD_NAME.encode() in bytes(bbs.raw[since:])
                        and bbs.at_prompt(CONTINUE_WITH_VISIT), what="the card again", screen=bbs)
        self.assertIn("BBS Name       : " + BOARD_NAME, bbs.text())

    def wait_log(self, ending):
        deadline = time.monotonic() + harness.DEFAULT_TIMEOUT
        while time.monotonic() < deadline:
            lines = self.log_lines()
            if lines:
                return lines
            time.sleep(0.05)
        self.fail("no VISIT line in the log (%s)" % ending)

    def assert_logged(self, ending, port):
        lines = self.wait_log(ending)
        self.assertEqual(len(lines), 1, lines)
        self.assertRegex(lines[0], r"VISIT VERA VISITOR visited %s at 127\.0\.0\.1:%d for \d+ s, "
                         r"ended: %s$" % (BOARD_NAME, port, re.escape(ending)))

    def wait_board_gone(self, board):
        """The board's door ends once the visit has closed its connection."""
        deadline = time.monotonic() + harness.DEFAULT_TIMEOUT
        while time.monotonic() < deadline:
            if board.doors and all(d.poll() is not None for d in board.doors):
                return
            time.sleep(0.05)
        self.fail("the visited board's door is still running")


class VisitTest(VisitTestCase):

    def direct_screens(self, board):
        """The board's title and main menu as a caller reaching it straight by telnet sees them on
        both terminals: (title rows, main menu screen) for each of "bbs" and "vt100"."""
        caller = TelnetCaller(board.port)
        try:
            caller.read_until(lambda: "pause" in caller.screens["bbs"].text().lower(), quiet=0)
            titles = {k: [s.row(r) for r in range(1, 19)] for k, s in caller.screens.items()}
            caller.send(b" ")
            caller.read_until(lambda: MENU_PROMPT in caller.screens["bbs"].text())
            return titles, {k: s.text() for k, s in caller.screens.items()}
        finally:
            caller.close()

    def test_the_board_shows_as_directly_and_the_caller_comes_back_when_it_closes(self):
        with TelnetBoard() as board:
            titles, menus = self.direct_screens(board)
            self.services(board.port)
            door = self.start_caller()
            self.to_card(door)
            # ? names V among the card's keys.
            door.caller.send("?")
            door.wait_until(lambda: door.caller.screen.at_prompt(LEGEND_WITH_VISIT),
                            what="the legend", screen=door.caller.screen)
            mark = self.visit(door, board.port)
            terminals = {"bbs": door.caller.screen, "vt100": door.caller.vt100}
            door.wait_until(lambda: "pause" in door.caller.screen.text().lower(),
                            what="the board's title", screen=door.caller.screen)
            for name, screen in terminals.items():
                with self.subTest(terminal=name, screen="title"):
                    door.wait_until(lambda: [screen.row(r) for r in range(1, 19)] == titles[name],
                                    what="the title as directly", screen=screen)
            door.caller.send(" ")
            door.wait_for_caller(MENU_PROMPT)
            settle(door)
            for name, screen in terminals.items():
                with self.subTest(terminal=name, screen="main menu"):
                    self.assertEqual(screen.text(), menus[name])
            # The board's own list: its one listing, not the visiting door's.
            door.caller.send("B")
            door.wait_for_caller("BBS Name       : Loopback Lighthouse")
            door.caller.send("N")
            door.wait_for_caller("Quit to BBS")
            door.caller.send("Q")
            self.wait_back(door, mark)
            self.assert_logged("board closed", board.port)
            door.caller.send("N")
            door.wait_for_caller("Quit to BBS")
            door.caller.send("Q")
            self.assertEqual(door.wait_exit(), 0)

    def test_a_telnet_caller_visits_and_comes_back(self):
        # The visiting door itself on a telnet socket, as a Linux BBS hands it a caller: the
        # board's screens reach the caller through two telnet lines.
        with TelnetBoard() as board, TelnetBoard(caller_name="VERA VISITOR") as door:
            titles, menus = self.direct_screens(board)
            self.settings()
            for name in ("BoardKeep.ini", "BrdKeep.Dat"):
                shutil.copy(os.path.join(self.folder, name), door.folder)
            self.services(board.port)
            shutil.copy(os.path.join(self.folder, "BrdKeep.Svc"), door.folder)
            caller = TelnetCaller(door.port)
            try:
                caller.read_until(lambda: "pause" in caller.screens["bbs"].text().lower(), quiet=0)
                caller.send(b" ")
                caller.read_until(lambda: MENU_PROMPT in caller.screens["bbs"].text())
                caller.send(b"B")
                caller.read_until(lambda: caller.screens["bbs"].at_prompt(CONTINUE_WITH_VISIT))
                mark = len(caller.got)
                caller.send(b"V")
                caller.read_until(lambda: b"PAUSE" in bytes(caller.got[mark:]).upper(), quiet=0)
                caller.send(b"\r")
                caller.read_until(lambda: MENU_PROMPT in caller.screens["bbs"].text()
                                  and len(caller.got) > mark)
                for name, screen in caller.screens.items():
                    with self.subTest(terminal=name):
                        self.assertEqual(screen.text(), menus[name])
                caller.send(ESCAPE)
                caller.read_until(lambda: caller.screens["bbs"].at_prompt(CONTINUE_WITH_VISIT)
                                  and b"Back from" in bytes(caller.got[mark:]))
                self.wait_board_gone(board)
            finally:
                caller.close()

    def test_ctrl_bracket_and_the_sysops_f9_come_back_and_close_the_board(self):
        for how, ending in (("Ctrl-]", "caller's key"), ("F9", "sysop")):
            with self.subTest(how=how), TelnetBoard() as board:
                if os.path.exists(os.path.join(self.folder, "BoardKeep.log")):
                    os.remove(os.path.join(self.folder, "BoardKeep.log"))
                self.services(board.port)
                door = self.start_caller(console="pty")
                self.to_card(door)
                mark = self.visit(door, board.port)
                door.wait_until(lambda: "pause" in door.caller.screen.text().lower(),
                                what="the board's title", screen=door.caller.screen)
                # The sysop watches the visit on the local screen.
                door.wait_until(lambda: "PAUSE" in door.console.text().upper(),
                                what="the board on the sysop's screen")
                if how == "F9":
                    door.press("F9")
                else:
                    door.caller.send_bytes(ESCAPE)
                self.wait_back(door, mark)
                self.wait_board_gone(board)
                self.assert_logged(ending, board.port)
                # The door is itself again: its card's keys work, and F9 ends the call now.
                door.caller.send("N")
                door.wait_for_caller("Quit to BBS")
                door.press("F9")
                self.assertEqual(door.wait_exit(), 0)
                door.close()

    def test_boards_that_close_at_once_never_answer_refuse_or_flood(self):
        cases = [("close", "board closed", "Back from " + BOARD_NAME),
                 ("silent", "refused: timed out", "The board could not be reached: timed out."),
                 ("refused", "refused: refused", "The board could not be reached: refused."),
                 ("flood", "caller's key", "Back from " + BOARD_NAME)]
        for serve, ending, shown in cases:
            with self.subTest(serve=serve):
                if os.path.exists(os.path.join(self.folder, "BoardKeep.log")):
                    os.remove(os.path.join(self.folder, "BoardKeep.log"))
                listener = Listener(serve)
                try:
                    self.services(listener.port)
                    door = self.start_caller()
                    self.to_card(door)
                    mark = self.visit(door, listener.port)
                    if serve == "flood":
                        door.wait_for_caller("The tide keeps coming in")
                        # The door keeps reading the caller while the board floods.
                        deadline = time.monotonic() + 1.0
                        while time.monotonic() < deadline:
                            door.pump(0.01)
                        door.caller.send_bytes(ESCAPE)
                        door.wait_until(listener.peer_gone.is_set, what="the flood's end",
                                        screen=door.caller.screen)
                    bbs = door.caller.screen
                    door.wait_until(lambda: shown.encode() in bytes(bbs.raw[mark:])
                                    and bbs.at_prompt(CONTINUE_WITH_VISIT),
                                    what=shown, screen=bbs)
                    # A connect given up says so; no time figure reaches the caller.
                    said = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "",
                                  bytes(bbs.raw[mark:]).decode("cp437"))
                    said = said[said.index("Connecting"):said.index("BBS Name")]
                    self.assertNotRegex(said, r"\d+ ?(ms|s\b|sec)")
                    self.assert_logged(ending, listener.port)
                    door.caller.send("N")
                    door.wait_for_caller("Quit to BBS")
                    door.caller.send("Q")
                    self.assertEqual(door.wait_exit(), 0)
                    door.close()
                finally:
                    listener.close()

    def test_an_rlogin_board_gets_the_callers_name_and_terminal(self):
        listener = Listener("rlogin")
        try:
            self.services(listener.port, rlogin=True)
            door = self.start_caller()
            self.to_card(door)
            mark = self.visit(door, listener.port)
            door.wait_for_caller("rlogin board ready")
            door.caller.send("hello\r")
            door.wait_for_caller("echo:hello")
            self.assertEqual(listener.handshake, b"\0VERA VISITOR\0VERA VISITOR\0ANSI/38400\0")
            self.assertNotIn(b"\0", bytes(door.caller.screen.raw[mark:]))
            door.caller.send_bytes(ESCAPE)
            self.wait_back(door, mark)
            self.assert_logged("caller's key", listener.port)
        finally:
            listener.close()

    def test_a_utf8_caller_gets_the_cp437_boards_boxes_as_utf8(self):
        with TelnetBoard() as board:
            self.services(board.port)
            door = self.start_caller(charset="utf-8")
            self.to_card(door)
            mark = self.visit(door, board.port)
            door.wait_until(lambda: "pause" in door.caller.screen.text().lower(),
                            what="the board's title", screen=door.caller.screen)
            seen = bytes(door.caller.screen.raw[mark:])
            self.assertIn("╬╬╬".encode("utf-8"), seen)
            self.assertIn("▄▄▄".encode("utf-8"), seen)
            self.assertNotIn(b"\xce\xce\xce", seen.replace("╬".encode("utf-8"), b""))
            self.assertIn("╬", door.caller.screen.text())
            door.caller.send_bytes(ESCAPE)
            self.wait_back(door, mark)


class VisitLimitsTest(VisitTestCase):

    def test_a_hang_up_during_a_visit_ends_the_call_and_closes_the_board(self):
        with TelnetBoard() as board:
            self.services(board.port)
            door = self.start_caller()
            self.to_card(door)
            self.visit(door, board.port)
            door.wait_until(lambda: "pause" in door.caller.screen.text().lower(),
                            what="the board's title", screen=door.caller.screen)
            door.caller.drop_carrier()
            self.assertEqual(door.wait_exit(), 0)
            self.wait_board_gone(board)
            self.assert_logged("carrier lost", board.port)
            ends = self.log_lines("END")
            self.assertEqual(len(ends), 1, ends)
            self.assertIn("carrier", ends[0].lower())

    def test_the_calls_time_runs_out_during_a_visit(self):
        # A call with one minute: the warning comes at once, and the visit ends with the call.
        with TelnetBoard() as board:
            self.services(board.port)
            door = self.start_caller(minutes=1)
            self.to_card(door)
            self.visit(door, board.port)
            door.wait_for_caller("One minute left: the visit ends when your time is up")
            door.wait_for_caller("Sorry, your time has expired!", timeout=90)
            self.assertEqual(door.wait_exit(), 0)
            self.wait_board_gone(board)
            self.assert_logged("time up", board.port)
            ends = self.log_lines("END")
            self.assertEqual(len(ends), 1, ends)
            self.assertIn("time up", ends[0])


class VisitTransferTest(VisitTestCase):

    def setUp(self):
        super().setUp()
        for peer in ("rz", "sz", "zip"):
            if subprocess.run(["which", peer], stdout=subprocess.DEVNULL).returncode != 0:
                self.skipTest("not installed: " + peer)
        self._caller_tmp = tempfile.TemporaryDirectory(prefix="bk-visit-caller-")
        self.caller_dir = self._caller_tmp.name

    def tearDown(self):
        super().tearDown()
        self._caller_tmp.cleanup()

    def board_with_transfers(self, board):
        """The board's folder as a sysop sets it up for downloads: its ADS folder, and the
        protocol and archiver stand-ins where the default table looks."""
        compat = os.path.join(harness.build_dir(), "compat")
        for tool in ("dsz", "pkzip"):
            if not os.access(os.path.join(compat, tool), os.X_OK):
                self.skipTest("compat/%s is not built" % tool)
        os.mkdir(os.path.join(board.folder, "ADS"))
        for tool, link in (("dsz", "bbs/protocol/DSZ.EXE"), ("pkzip", "bbs/utils/PKZIP.EXE")):
            path = os.path.join(board.folder, "drive_c", link)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            os.symlink(os.path.join(compat, tool), path)

    def test_a_zmodem_download_from_the_visited_board_reaches_rz(self):
        for charset in ("cp437", "utf-8"):
            with self.subTest(charset=charset), TelnetBoard() as board:
                for name in os.listdir(self.caller_dir):
                    os.remove(os.path.join(self.caller_dir, name))
                self.board_with_transfers(board)
                self.services(board.port)
                door = self.start_caller(charset=charset)
                self.to_card(door)
                mark = self.visit(door, board.port)
                door.wait_until(lambda: "pause" in door.caller.screen.text().lower(),
                                what="the board's title", screen=door.caller.screen)
                door.caller.send(" ")
                door.wait_for_caller("Quit to BBS")
                door.caller.send("X")
                door.wait_for_caller("YModem-G")
                start = len(door.caller.screen.raw)
                door.caller.send("D")
                door.wait_until(lambda: ZRQINIT in bytes(door.caller.screen.raw[start:]),
                                what="the board's sz", screen=door.caller.screen)
                self.assertEqual(door.run_on_line(["rz"], self.caller_dir), 0)
                archive = os.path.join(self.caller_dir, "bbslist.zip")
                listed = subprocess.run(["unzip", "-p", archive, "Bkeep.Lst"],
                                        stdout=subprocess.PIPE, check=True).stdout
                self.assertIn(b"Loopback Lighthouse", listed)
                # After the transfer the board's menu comes back in the caller's character set.
                door.wait_for_caller("Quit to BBS")
                door.caller.send("Q")
                self.wait_back(door, mark)
                door.caller.send("N")
                door.wait_for_caller("Quit to BBS")
                door.caller.send("Q")
                self.assertEqual(door.wait_exit(), 0)
                door.close()


class VisitSwitchesTest(VisitTestCase):

    def test_v_is_offered_only_as_the_sysop_allows(self):
        with TelnetBoard() as board:
            cases = [
                # (what, settings, level, finding, offered)
                ("visits off", dict(enabled="off"), 10, None, False),
                ("level too low", dict(min_level=20), 10, None, False),
                ("level enough", dict(min_level=20), 20, None, True),
                ("only up, never checked", dict(only_up="on"), 10, None, False),
                ("only up, found down", dict(only_up="on"), 10, False, False),
                ("only up, found up", dict(only_up="on"), 10, True, True),
            ]
            for what, settings, level, finding, offered in cases:
                with self.subTest(what):
                    self.settings(**settings)
                    self.services(board.port, finding=finding)
                    door = self.start_caller(level=level)
                    self.to_card(door, CONTINUE_WITH_VISIT if offered else CONTINUE)
                    if not offered:
                        # V is no key here: the prompt waits on, and N still answers it.
                        mark = len(door.caller.screen.raw)
                        door.caller.send("V")
                        settle(door, quiet=0.5)
                        self.assertNotIn(b"Connecting", bytes(door.caller.screen.raw[mark:]))
                    door.caller.send("N")
                    door.wait_for_caller("Quit to BBS")
                    door.caller.send("Q")
                    self.assertEqual(door.wait_exit(), 0)
                    door.close()
            self.assertEqual(board.doors, [])

    def test_a_loopback_board_is_refused_unless_the_sysop_allows_private_addresses(self):
        with TelnetBoard() as board:
            self.settings(allow_private="off")
            self.services(board.port)
            door = self.start_caller()
            self.to_card(door)
            mark = self.visit(door, board.port)
            bbs = door.caller.screen
            refusal = "This board's address (loopback address) may not be visited from here."
            door.wait_until(lambda: refusal.encode() in bytes(bbs.raw[mark:])
                            and bbs.at_prompt(CONTINUE_WITH_VISIT), what="the refusal", screen=bbs)
            self.assert_logged("refused: loopback address", board.port)
            self.assertEqual(board.doors, [])

    def test_with_the_internet_rows_off_the_card_is_as_it_was(self):
        with TelnetBoard() as board:
            self.services(board.port)
            with open(os.path.join(self.folder, "BoardKeep.ini"), "w", encoding="ascii") as f:
                f.write("[internet]\nrows = off\n[visit]\nenabled = on\nallow_private = on\n")
            door = self.start_caller()
            self.to_card(door, CONTINUE)
            door.caller.send("N")
            door.wait_for_caller("Quit to BBS")


if __name__ == "__main__":
    unittest.main()
