"""The door as today's Linux BBSes run it. The stdio way: the BBS starts the door on a pty (its
controlling terminal, standard input and output) and handles telnet itself; the door is told so by
BOARDKEEP_LINE=stdio, or finds it in a DOOR32.SYS whose telnet handle is -1. The socket ways: the
BBS hands the door a TCP connection as an open descriptor. Named in DOOR32.SYS it is a socket the BBS
has already done the telnet on, and the door sends raw bytes; named as telnet:N it is the caller's
own telnet connection, and the door speaks telnet on it (the caller's side is then a small telnet
client). Each way serves a caller through the main menu, a listing whose text holds 0xFF bytes, and
a ZModem download with real rz. Also: the BBS's hang-up and termination signals at the prompts
that matter, and what a program the door runs inherits of the caller's socket.
"""

import os
import select
import signal
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import tty
import unittest

import pexpect

import harness
from harness import (DEFAULT_TIMEOUT, ROWS, COLUMNS, Screen, encode_listing, write_color_dat,
                     write_config, write_door_sys, write_internet_rows)

ZRQINIT = b"**\x18B00"  # the door's sz announcing itself
BOARD_NAME = "Caf\u00a0 Board\u00a0\u00a0"  # U+00A0 is code page 437 byte 0xFF
BOARD_BYTES = BOARD_NAME.encode("cp437")
IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, ECHO, SGA = 0, 1, 3


def door_environment(extra):
    env = dict(os.environ)
    env.update({"TERM": "xterm-256color", "LC_ALL": "C.UTF-8", "LANG": "C.UTF-8"})
    for name in ("BOARDKEEP_CONSOLE", "BOARDKEEP_LINE"):
        env.pop(name, None)
    # The COM ports never lead to a real device of this machine.
    for n in range(1, 5):
        env["BOARDKEEP_COM%d" % n] = "/nonexistent/ttyS%d" % (n - 1)
    env.update(extra)
    return env


def write_door32_sys(folder, comm_type, handle, speed=0, alias="TelnetTom"):
    lines = [str(comm_type), str(handle), str(speed), "Test BBS 1.0", "4", "Tom Telnet", alias,
             "20", "90", "1", "1"]
    with open(os.path.join(folder, "door32.sys"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("cp437"))


class Caller:
    """What every caller's side shares: a screen fed from the line, waits on it, a mark in the
    bytes received."""

    def __init__(self, door_alive):
        self.screen = Screen(caller=True)
        self._door_alive = door_alive

    def pump(self, timeout):
        raise NotImplementedError

    def mark(self):
        return len(self.screen.raw)

    def since(self, mark):
        return bytes(self.screen.raw[mark:])

    def wait_until(self, done, what, timeout=DEFAULT_TIMEOUT):
        deadline = time.monotonic() + timeout
        while not done():
            if time.monotonic() > deadline or (not self._door_alive() and not self.pump(0.05)):
                if done():
                    return
                raise AssertionError("%s not seen within %ss; caller's screen:\n%s"
                                     % (what, timeout, self.screen.dump()))
            self.pump(0.05)

    def wait_for(self, text, since=None):
        if since is None:
            self.wait_until(lambda: text in self.screen.text(), repr(text))
        else:
            raw = text.encode("cp437")
            self.wait_until(lambda: raw in self.since(since), repr(text))


class PtyCaller(Caller):
    """The BBS's side of the pty the door runs on (its master): the caller's bytes as they are."""

    def __init__(self, master, door_alive):
        super().__init__(door_alive)
        self.master = master

    def pump(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(self.master, 65536)
        except OSError:
            return False
        self.screen.feed(data)
        return bool(data)

    def send(self, text):
        os.write(self.master, text.encode("cp437"))

    def run_peer(self, argv, cwd, timeout=DEFAULT_TIMEOUT):
        """Runs rz or sz on pipes relayed to the pty's master, as a terminal program runs one:
        the peer's own terminal settings never touch the door's pty."""
        proc = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
        to_peer, from_peer = proc.stdin.fileno(), proc.stdout.fileno()
        deadline = time.monotonic() + timeout
        try:
            while True:
                if time.monotonic() > deadline:
                    raise AssertionError("%s did not end within %ss" % (argv[0], timeout))
                ready, _, _ = select.select([self.master, from_peer], [], [], 0.05)
                if self.master in ready and proc.poll() is None:
                    try:
                        os.write(to_peer, os.read(self.master, 65536))
                    except (BrokenPipeError, OSError):
                        pass
                if from_peer in ready:
                    data = os.read(from_peer, 65536)
                    if not data:  # the peer has ended and all it sent is passed on
                        return proc.wait(timeout)
                    os.write(self.master, data)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            proc.stdin.close()
            proc.stdout.close()


class TelnetCaller(Caller):
    """A telnet client on the caller's end of the TCP connection: it agrees to the door's echo,
    go-ahead suppression and binary both ways, refuses everything else, removes the telnet from
    what it receives and doubles 0xFF in what it sends."""

    def __init__(self, sock, door_alive):
        super().__init__(door_alive)
        self.sock = sock
        self.requests = []  # (command, option) the door sent, in order
        self._state = "data"
        self._command = 0
        self._peer = None  # a program on the caller's side that has the line (rz)
        self.open = True
        self.wire = bytearray()  # every byte the door sent, telnet and all

    def _answer(self, command, option):
        self.requests.append((command, option))
        agreed = {WILL: (ECHO, SGA, BINARY), DO: (BINARY, SGA)}
        if command in (WILL, DO):
            yes, no = (DO, DONT) if command == WILL else (WILL, WONT)
            reply = yes if option in agreed[command] else no
            self.sock.sendall(bytes([IAC, reply, option]))

    def decode(self, data):
        """The data bytes of what the door sent; negotiation is answered on the way."""
        out = bytearray()
        for b in data:
            if self._state == "data":
                if b == IAC:
                    self._state = "iac"
                else:
                    out.append(b)
            elif self._state == "iac":
                if b == IAC:
                    out.append(b)
                    self._state = "data"
                elif b in (WILL, WONT, DO, DONT):
                    self._command = b
                    self._state = "option"
                elif b == SB:
                    self._state = "sb"
                else:
                    self._state = "data"
            elif self._state == "option":
                self._answer(self._command, b)
                self._state = "data"
            elif self._state == "sb":
                self._state = "sb_iac" if b == IAC else "sb"
            elif self._state == "sb_iac":
                self._state = "data" if b == SE else "sb"
        return bytes(out)

    def pump(self, timeout):
        if not self.open:
            return False
        ready, _, _ = select.select([self.sock], [], [], timeout)
        if not ready:
            return False
        data = self.sock.recv(65536)
        if not data:
            self.open = False
            return False
        self.wire += data
        self.screen.feed(self.decode(data))
        return True

    def send_bytes(self, data):
        self.sock.sendall(data.replace(b"\xff", b"\xff\xff"))

    def send(self, text):
        self.send_bytes(text.encode("cp437"))

    def run_peer(self, argv, cwd, timeout=DEFAULT_TIMEOUT):
        """Runs rz (or another peer) on pipes, with the telnet decoding and escaping between it
        and the connection, as a telnet client's file transfer does."""
        proc = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
        to_peer, from_peer = proc.stdin.fileno(), proc.stdout.fileno()
        deadline = time.monotonic() + timeout
        try:
            while proc.poll() is None:
                if time.monotonic() > deadline:
                    raise AssertionError("%s did not end within %ss" % (argv[0], timeout))
                ready, _, _ = select.select([self.sock, from_peer], [], [], 0.05)
                if self.sock in ready:
                    data = self.sock.recv(65536)
                    if not data:
                        break
                    try:
                        os.write(to_peer, self.decode(data))
                    except BrokenPipeError:
                        pass
                if from_peer in ready:
                    data = os.read(from_peer, 65536)
                    if data:
                        self.send_bytes(data)
            return proc.wait(timeout)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            proc.stdin.close()
            proc.stdout.close()


class RawSocketCaller(TelnetCaller):
    """The BBS's end of a socket on which it has done the telnet already: what the door sends
    arrives as it is, and what the caller types goes to the door as it is."""

    def decode(self, data):
        return bytes(data)

    def send_bytes(self, data):
        self.sock.sendall(data)


def connected_pair(test):
    """A TCP connection on the loopback: the caller's end and the end the BBS hands the door."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    client = socket.create_connection(listener.getsockname())
    door_side, _ = listener.accept()
    listener.close()
    test.addCleanup(client.close)
    return client, door_side


class EnigmaRelay:
    """A BBS's socket I/O as ENiGMA does it: it listens on a loopback port, waits for the door to
    connect, then passes bytes both ways, as they are, between that connection and the caller's
    terminal: here a raw pty, whose master is the caller's side. The relay ends when the door
    closes the connection."""

    def __init__(self, test):
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(1)
        self._listener.settimeout(DEFAULT_TIMEOUT)
        self.port = self._listener.getsockname()[1]
        self.master, self._terminal = os.openpty()
        tty.setraw(self._terminal)
        self._stop = threading.Event()
        self.accepted = threading.Event()
        self._thread = threading.Thread(target=self._relay, daemon=True)
        self._thread.start()
        test.addCleanup(self.close)

    def _relay(self):
        try:
            connection, _ = self._listener.accept()
        except OSError:
            return
        self.accepted.set()
        with connection:
            while not self._stop.is_set():
                ready, _, _ = select.select([connection, self._terminal], [], [], 0.05)
                try:
                    if connection in ready:
                        data = connection.recv(65536)
                        if not data:
                            return
                        os.write(self._terminal, data)
                    if self._terminal in ready:
                        connection.sendall(os.read(self._terminal, 65536))
                except OSError:
                    return

    def caller(self, bbs_pty, door_exit):
        """The caller on the relayed terminal, and a door_exit that waits for the door on the
        BBS's pty and then for the last bytes to come through."""
        caller = PtyCaller(self.master, bbs_pty._door_alive)

        def exit_code():
            code = door_exit()
            self._thread.join(DEFAULT_TIMEOUT)
            while caller.pump(0.05):
                pass
            return code
        return caller, exit_code

    def close(self):
        self._stop.set()
        self._thread.join(DEFAULT_TIMEOUT)
        self._listener.close()
        for fd in (self.master, self._terminal):
            try:
                os.close(fd)
            except OSError:
                pass


def spawn_on_pty(test, argv, cwd, env):
    """Starts argv on a pty that is its controlling terminal and its standard input and output,
    as a BBS's forkpty leaves it. Returns the caller on the pty's master side and a function that
    waits for the door to end (reading what it still sends) and returns its exit code."""
    child = pexpect.spawn(argv[0], argv[1:], cwd=cwd, env=env, dimensions=(ROWS, COLUMNS),
                          encoding=None, echo=False)
    test.addCleanup(lambda: child.close(force=True))
    caller = PtyCaller(child.child_fd, child.isalive)

    def door_exit():
        deadline = time.monotonic() + DEFAULT_TIMEOUT
        while child.isalive() and time.monotonic() < deadline:
            caller.pump(0.05)
        while caller.pump(0.05):
            pass
        child.wait()
        return child.exitstatus
    return caller, door_exit


class LinuxBbsTestCase(unittest.TestCase):
    """A working folder as a sysop sets it up: configuration, colours, one listing with 0xFF bytes
    in its name, the DSZ and PKZIP stand-ins where the default protocol table looks."""

    def setUp(self):
        self.program = harness.door_program()
        missing = [p for p in ("rz", "zip", "unzip") if shutil.which(p) is None]
        if missing:
            self.skipTest("not installed: " + " ".join(missing))
        compat = os.path.join(harness.build_dir(), "compat")
        for tool in ("dsz", "pkzip"):
            if not os.access(os.path.join(compat, tool), os.X_OK):
                self.skipTest("compat/%s is not built" % tool)
        self._tmp = tempfile.TemporaryDirectory(prefix="bk-linuxbbs-")
        self.folder = self._tmp.name
        self._caller_tmp = tempfile.TemporaryDirectory(prefix="bk-caller-")
        self.caller_dir = self._caller_tmp.name
        os.mkdir(os.path.join(self.folder, "ADS"))
        for tool, link in (("dsz", "bbs/protocol/DSZ.EXE"), ("pkzip", "bbs/utils/PKZIP.EXE")):
            path = os.path.join(self.folder, "drive_c", link)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            os.symlink(os.path.join(compat, tool), path)
        write_color_dat(self.folder, extended_ansi=1)
        write_internet_rows(self.folder, "off")
        listing = {"RecordNumber": 1, "BoardName": BOARD_NAME, "SysopName": "Ann",
                   "PhoneText": "(813) 555-1234", "City": "Tampa", "State": "FL",
                   "InfoBy": "Someone", "Status": 1}
        with open(os.path.join(self.folder, "BrdKeep.Dat"), "wb") as f:
            f.write(encode_listing(listing))
        self.addCleanup(self._tmp.cleanup)
        self.addCleanup(self._caller_tmp.cleanup)

    def serve_caller(self, caller, door_exit, name_bytes=BOARD_BYTES):
        """The call every way must carry: title, menu, the listing with its 0xFF bytes (as
        name_bytes on the line: a UTF-8 caller gets them translated), a ZModem list download
        with rz, Q and the closing notice."""
        caller.wait_until(lambda: "pause" in caller.screen.text().lower(), "the pause prompt")
        caller.send(" ")
        caller.wait_for("Quit to BBS")

        mark = caller.mark()
        caller.send("B")
        caller.wait_for("Continue ", since=mark)
        self.assertIn(name_bytes, caller.since(mark))
        caller.send("N")
        caller.wait_for("Quit to BBS", since=mark)

        mark = caller.mark()
        caller.send("X")
        caller.wait_for("YModem-G", since=mark)
        caller.send("D")
        caller.wait_until(lambda: ZRQINIT in caller.since(mark), "the door's sz")
        self.assertEqual(caller.run_peer(["rz"], self.caller_dir), 0)
        unzipped = subprocess.run(["unzip", "-p", os.path.join(self.caller_dir, "bbslist.zip"),
                                   "Bkeep.Lst"], stdout=subprocess.PIPE, check=True).stdout
        self.assertIn(BOARD_BYTES, unzipped)
        # The list and its archive were built in a folder of the download's own, gone now.
        self.assertFalse(os.path.exists(os.path.join(self.folder, "Bkeep.Lst")))

        mark = caller.mark()
        caller.wait_for("Quit to BBS")
        caller.send("Q")
        caller.wait_for("Thank you for using BoardKeep!", since=mark)
        self.assertEqual(door_exit(), 0)


class StdioDoorTest(LinuxBbsTestCase):
    """The door on a pty that is its controlling terminal and its standard input and output, as a
    BBS's forkpty leaves it."""

    def start_on_pty(self, env):
        return spawn_on_pty(self, [self.program, "boardkeep.cfg"], self.folder,
                            door_environment(env))

    def check_no_console_drawn(self, caller):
        # The sysop's status bar and a curses screen's set-up never reach the caller.
        self.assertNotIn("Time Left", caller.screen.text())
        self.assertNotIn(b"\x1b[?1049h", bytes(caller.screen.raw))

    def test_boardkeep_line_stdio_with_a_door_sys_naming_com0(self):
        write_config(self.folder, bbs_type="GAP")
        write_door_sys(self.folder, name="TOM TELNET", port="COM0:", speed=0)
        caller, door_exit = self.start_on_pty({"BOARDKEEP_LINE": "stdio"})
        self.serve_caller(caller, door_exit)
        self.check_no_console_drawn(caller)

    def test_door32_telnet_without_a_handle_runs_on_standard_io(self):
        # As a BBS that cannot pass a socket writes it; no variable tells the door anything.
        write_config(self.folder, bbs_type="DOOR32")
        write_door32_sys(self.folder, comm_type=2, handle=-1, speed=38400)
        caller, door_exit = self.start_on_pty({})
        caller.wait_until(lambda: "pause" in caller.screen.text().lower(), "the pause prompt")
        caller.send(" ")
        caller.wait_for("Quit to BBS")
        caller.send("Q")
        self.assertEqual(door_exit(), 0)
        self.check_no_console_drawn(caller)


class SocketDoorTest(LinuxBbsTestCase):
    """The door handed a TCP connection by its descriptor: named in DOOR32.SYS (a socket the BBS
    has done the telnet on), or as BOARDKEEP_LINE=telnet:N (the caller's own telnet connection)."""

    def connect(self):
        return connected_pair(self)

    def start_with_socket(self, door_side, env, caller_class, client):
        handle = door_side.fileno()
        proc = subprocess.Popen([self.program, "boardkeep.cfg"], cwd=self.folder,
                                env=door_environment(env), pass_fds=(handle,),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        door_side.close()  # the door holds the connection now, as after a BBS's fork

        def stop():
            if proc.poll() is None:
                proc.kill()
            proc.wait()
        self.addCleanup(stop)
        caller = caller_class(client, lambda: proc.poll() is None)

        def door_exit():
            code = proc.wait(DEFAULT_TIMEOUT)
            while caller.pump(0.05):
                pass
            return code
        return caller, door_exit

    def test_door32_socket_handle_is_a_raw_line(self):
        client, door_side = self.connect()
        write_config(self.folder, bbs_type="DOOR32")
        write_door32_sys(self.folder, comm_type=2, handle=door_side.fileno(), speed=0)
        caller, door_exit = self.start_with_socket(door_side, {}, RawSocketCaller, client)
        self.serve_caller(caller, door_exit)
        raw = bytes(caller.screen.raw)
        # No telnet from the door: no negotiation, and one 0xFF for each 0xFF of the text.
        for command in (WILL, WONT, DO, DONT, SB):
            self.assertNotIn(bytes([IAC, command]), raw)
        self.assertIn(BOARD_BYTES, raw)
        self.assertNotIn(b"Caf\xff\xff", raw)
        caller.pump(1)
        self.assertFalse(caller.open)  # the connection ends with the door

    def test_telnet_line_speaks_telnet_on_the_callers_connection(self):
        client, door_side = self.connect()
        write_config(self.folder, bbs_type="GAP")
        write_door_sys(self.folder, name="TOM TELNET", port="COM1", speed=0)
        caller, door_exit = self.start_with_socket(
            door_side, {"BOARDKEEP_LINE": "telnet:%d" % door_side.fileno()}, TelnetCaller, client)
        self.serve_caller(caller, door_exit)
        for request in ((WILL, ECHO), (WILL, SGA), (WILL, BINARY), (DO, BINARY)):
            self.assertIn(request, caller.requests)
        caller.pump(1)
        self.assertFalse(caller.open)

    def test_a_program_the_door_runs_gets_none_of_its_descriptors(self):
        # The archiver's place holds a program that records what it was given: the descriptors
        # it has beyond the three standard streams.
        record = os.path.join(self.caller_dir, "descriptors")
        probe = os.path.join(self.folder, "drive_c", "bbs", "utils", "PKZIP.EXE")
        os.remove(probe)
        with open(probe, "w") as f:
            f.write("#!/bin/sh\nexec /usr/bin/python3 -c '%s' %s\n" % (
                "import os, sys\n"
                "extra = [fd for fd in range(3, 1024) if os.path.exists(\"/proc/self/fd/%d\" % fd)]\n"
                "open(sys.argv[1], \"w\").write(repr(extra))", record))
        os.chmod(probe, 0o755)
        client, door_side = self.connect()
        self.assertGreater(door_side.fileno(), 2)
        write_config(self.folder, bbs_type="DOOR32")
        write_door32_sys(self.folder, comm_type=2, handle=door_side.fileno(), speed=0)
        caller, door_exit = self.start_with_socket(door_side, {}, RawSocketCaller, client)
        caller.wait_until(lambda: "pause" in caller.screen.text().lower(), "the pause prompt")
        caller.send(" ")
        caller.wait_for("Quit to BBS")
        mark = caller.mark()
        caller.send("X")
        caller.wait_for("YModem-G", since=mark)
        caller.send("D")
        caller.wait_until(lambda: os.path.exists(record), "the archiver's run")
        caller.wait_for("Quit to BBS", since=mark)
        with open(record) as f:
            self.assertEqual(f.read(), "[]", "descriptors the program inherited")
        caller.send("Q")
        self.assertEqual(door_exit(), 0)


class EnigmaSocketTest(LinuxBbsTestCase):
    """ENiGMA's socket I/O with the example wrapper as shipped: the door runs on ENiGMA's pty and
    connects to the port ENiGMA listens on, whose bytes it relays to the caller as they are. The
    list download with rz comes through whole, for a caller with a BBS terminal and for one
    with a UTF-8 terminal (which answers the door's probe, so the door translates its text for
    it and leaves the transfer's bytes as they are), and nothing is drawn on ENiGMA's pty."""

    def test_list_download_through_the_relay(self):
        for charset in ("cp437", "utf-8"):
            with self.subTest(charset):
                self.download_through_the_relay(charset)

    def download_through_the_relay(self, charset):
        example = os.path.join(self.folder, "enigma-socket")
        shutil.rmtree(example, ignore_errors=True)
        for old in os.listdir(self.caller_dir):
            os.remove(os.path.join(self.caller_dir, old))
        shutil.copytree(os.path.join(harness.source_dir(), "examples", "enigma-socket"), example)
        write_config(example, bbs_type="DOOR32", drop_path=self.folder)
        os.replace(os.path.join(example, "boardkeep.cfg"), os.path.join(example, "node1.cfg"))
        # As ENiGMA writes it, whatever its io: standard I/O named, a fixed 546 minutes.
        write_door32_sys(self.folder, comm_type=2, handle=-1, speed=115200)
        relay = EnigmaRelay(self)
        env = door_environment({"BOARDKEEP_HOME": self.folder,
                                "BOARDKEEP_PROGRAM": self.program})
        bbs_pty, door_exit = spawn_on_pty(
            self, [os.path.join(example, "start.sh"), "1", str(relay.port)], self.folder, env)
        caller, door_exit = relay.caller(bbs_pty, door_exit)
        if charset == "utf-8":
            caller.screen = Screen(caller=True, charset=charset)
            caller.screen.answer_with(lambda text: os.write(relay.master, text.encode("ascii")))
        name_bytes = BOARD_NAME.encode(charset)
        self.serve_caller(caller, door_exit, name_bytes)
        self.assertTrue(relay.accepted.is_set())
        raw = bytes(caller.screen.raw)
        for command in (WILL, WONT, DO, DONT, SB):
            self.assertNotIn(bytes([IAC, command]), raw)
        self.assertIn(name_bytes, raw)
        self.assertEqual(bytes(bbs_pty.screen.raw), b"", "drawn on ENiGMA's pty")

    def test_a_port_nobody_listens_on_is_one_failure_line(self):
        # ENiGMA gave up waiting, or the port is wrong: the door says so and ends with 1.
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        write_config(self.folder, bbs_type="DOOR32", drop_path=self.folder)
        write_door32_sys(self.folder, comm_type=2, handle=-1)
        for line in ("connect:127.0.0.1:%d" % port, "connect:192.0.2.1:23"):
            with self.subTest(line):
                result = subprocess.run(
                    [self.program, "boardkeep.cfg"], cwd=self.folder,
                    env=door_environment({"BOARDKEEP_LINE": line, "BOARDKEEP_CONSOLE": "none"}),
                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    timeout=DEFAULT_TIMEOUT)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, b"")
                err = result.stderr.decode()
                self.assertEqual(err.count("\n"), 1, err)
                self.assertTrue(err.startswith("boardkeep: ERROR: ") and line in err, err)
                if "192.0.2.1" in line:
                    self.assertIn("127.0.0.1, ::1 or localhost", err)


class HangupSignalTest(LinuxBbsTestCase):
    """SIGHUP and SIGTERM from the BBS on a stdio line end the call as a lost carrier does: the
    shutdown runs (it clears the sysop's status bar, here on a console named for the test), an
    add's claimed slot is given back, and the exit code is 0."""

    def start(self):
        console = harness.ConsolePty()
        self.addCleanup(console.close)
        self.console, self.console_screen = console, Screen()
        write_config(self.folder, bbs_type="GAP")
        write_door_sys(self.folder, name="TOM TELNET", port="COM0:", speed=0)
        child = pexpect.spawn(self.program, ["boardkeep.cfg"], cwd=self.folder,
                              env=door_environment({"BOARDKEEP_LINE": "stdio",
                                                    "BOARDKEEP_CONSOLE": console.path}),
                              dimensions=(ROWS, COLUMNS), encoding=None, echo=False)
        self.addCleanup(lambda: child.close(force=True))
        caller = PtyCaller(child.child_fd, child.isalive)
        caller.wait_until(lambda: "pause" in caller.screen.text().lower(), "the pause prompt")
        caller.send(" ")
        caller.wait_for("Quit to BBS")
        return child, caller

    def pump_console(self):
        while True:
            data = self.console.read(0.02)
            if not data:
                return
            self.console_screen.feed(data)

    def signal_and_wait(self, child, caller, sig):
        deadline = time.monotonic() + DEFAULT_TIMEOUT
        while "Time Left" not in self.console_screen.text():
            self.assertLess(time.monotonic(), deadline, "the status bar never showed")
            self.pump_console()
        child.kill(sig)
        while child.isalive() and time.monotonic() < deadline:
            caller.pump(0.05)
            self.pump_console()
        self.assertFalse(child.isalive(), "the door did not end on the signal")
        child.wait()
        self.pump_console()
        while caller.pump(0.05):
            pass
        # The line outlives the signal: the caller's terminal gets its own colours back and its
        # cursor shown, as the door's last bytes.
        self.assertTrue(bytes(caller.screen.raw).endswith(b"\x1b[?25h\x1b[0m"),
                        repr(bytes(caller.screen.raw[-80:])))
        self.assertIsNone(child.signalstatus)
        self.assertEqual(child.exitstatus, 0)
        # The shutdown ran: it cleared the status bar off the sysop's screen.
        self.assertNotIn("Time Left", self.console_screen.text(), self.console_screen.dump())

    def test_at_the_menu_and_at_a_form_field(self):
        for sig, where in ((signal.SIGHUP, "menu"), (signal.SIGTERM, "menu"),
                           (signal.SIGHUP, "field"), (signal.SIGTERM, "field")):
            with self.subTest(signal=sig.name, at=where):
                child, caller = self.start()
                if where == "field":
                    caller.send("A")
                    caller.wait_for("Area Code")
                self.signal_and_wait(child, caller, sig)

    def test_at_save_listing_after_an_ad_upload(self):
        if shutil.which("sz") is None:
            self.skipTest("not installed: sz")
        with open(os.path.join(self.caller_dir, "myad.zip"), "wb") as f:
            f.write(os.urandom(2000))
        with open(os.path.join(self.folder, "BrdKeep.Dat"), "rb") as f:
            before = f.read()
        for sig in (signal.SIGHUP, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                with open(os.path.join(self.folder, "BrdKeep.Dat"), "wb") as f:
                    f.write(before)
                child, caller = self.start()
                caller.send("A")
                caller.wait_for("Area Code")
                answers = ["503", "555", "1234", "New Board", "Sam Sysop", "2", "Salem", "OR",
                           "24 hours", "2400", "14400", "100 MB", "FidoNet", "Maximus", "3.0",
                           "IBM"]
                caller.send("".join(a + "\r" for a in answers) + "N" + "\r" * 5 + "Y")
                caller.wait_for("YModem-G")
                caller.send("D")
                caller.wait_for("Enter the name of the file")
                mark = caller.mark()
                caller.send("myad.zip\r")
                caller.wait_until(lambda: b"**\x18B01" in caller.since(mark), "the door's rz")
                self.assertEqual(caller.run_peer(["sz", "myad.zip"], self.caller_dir), 0)
                caller.wait_for("Which")
                caller.send("X")
                caller.wait_for("Save Listing")
                self.signal_and_wait(child, caller, sig)
                with open(os.path.join(self.folder, "BrdKeep.Dat"), "rb") as f:
                    live = [r["BoardName"] for r in harness.decode_listings(f.read())
                            if r["Status"] != 0]
                self.assertEqual(live, [BOARD_NAME], "the unsaved listing stayed live")


if __name__ == "__main__":
    unittest.main()
