"""boardkeep-check end to end, against real servers on the loopback: the door itself behind a
telnet listener, a small telnet board naming its software, OpenSSH's sshd with a host key made for
the test, web servers, and the hostile ones (a port that refuses, a listener that never answers,
one that trickles a byte a second, one that negotiates forever, one that sends 10 MB, one that
hangs up at once) and a name that does not resolve. What it found is read back through
boardkeep-export's JSON and, for the answer screens, from BrdKeep.Svc itself. A changed host key
between two runs is reported; without the private-address setting nothing is contacted at all;
on a terminal it shows its progress, under cron only its summary. Times are never asserted: each
run has a bound only so that a hang fails the test."""

import contextlib
import json
import os
import pty
import re
import select
import shutil
import sqlite3
import subprocess
import tempfile
import time
import unittest

import harness
import loopback_servers as servers
from telnet_board import TelnetBoard
from test_web_export import board, run_export, write_list

TIMEOUT = 3  # the checker's bound for each service, in seconds
RUN_TIMEOUT = 180  # a hang guard, never a measure
ANSWER_SCREEN_CAP = 16384
SUMMARY = re.compile(r"checked (\d+), up (\d+), down (\d+), skipped (\d+), "
                     r"changed fingerprints (\d+)")
INVALID_HOST = "bbs.nowhere.invalid"


def check_program():
    return os.path.join(harness.build_dir(), "tools", "boardkeep-check")


def setUpModule():
    if not os.access(check_program(), os.X_OK):
        raise AssertionError("boardkeep-check is not built: " + check_program())


def run_check(folder, *args):
    return subprocess.run([check_program(), "--folder", folder, "--timeout", str(TIMEOUT)] +
                          list(args), cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=RUN_TIMEOUT)


def summary_of(done):
    """The summary's five numbers (checked, up, down, skipped, changed fingerprints), required
    to be all the run wrote to standard output but for a line for each changed host key."""
    out = done.stdout.decode("utf-8", "replace")
    lines = out.rstrip("\n").split("\n")
    found = SUMMARY.fullmatch(lines[0])
    if found is None or not out.endswith("\n"):
        raise AssertionError("standard output does not begin with the summary line: %r" % out)
    changes = lines[1:]
    if len(changes) != int(found.group(5)) or not all(
            " host key changed: SHA256:" in line for line in changes):
        raise AssertionError("standard output holds more than the summary and the changed host "
                             "keys: %r" % out)
    return tuple(int(n) for n in found.groups())


def write_settings(folder, allow_private):
    with open(os.path.join(folder, "BoardKeep.ini"), "w", encoding="ascii") as f:
        f.write("[check]\nallow_private = %s\n" % ("on" if allow_private else "off"))


def exported(folder):
    """boardkeep-export's JSON of the folder, by record number."""
    done = run_export(["--json", "list.json"], cwd=folder)
    if done.returncode != 0:
        raise AssertionError(done.stderr.decode())
    with open(os.path.join(folder, "list.json"), "rb") as f:
        return {o["record"]: o for o in json.loads(f.read().decode("utf-8"))}


def answer_screens(folder):
    """Every stored answer screen as bytes, by (record, protocol)."""
    db = sqlite3.connect("file:%s?mode=ro" % os.path.join(folder, "BrdKeep.Svc"), uri=True)
    try:
        db.text_factory = bytes
        rows = db.execute("SELECT record, protocol, answer_screen FROM service_check").fetchall()
    finally:
        db.close()
    return {(record, protocol.decode()): bytes(screen or b"") for record, protocol, screen in rows}


def the_service(listing):
    """The one service a listing of these tests has: its connection service, else its web
    address's findings."""
    if listing["services"]:
        (service,) = listing["services"]
        return service
    return listing["web_check"]


def door_title_text():
    """What the door's title screen writes as text: "v" and its version."""
    shown = subprocess.run([harness.door_program(), "--version"], capture_output=True, text=True,
                           timeout=30).stdout
    version = re.match(r"BoardKeep (\S+)", shown)
    if version is None:
        raise AssertionError("boardkeep --version said " + repr(shown))
    return ("v" + version.group(1)).encode()


class Board:
    """A listing pointing at one server: its record, its services entry for services_fixture."""

    def __init__(self, record, name, protocol, server=None, host=None, port=None, url=None):
        self.record, self.name, self.server = record, name, server
        self.entry = {"record": record}
        if protocol == "web":
            self.entry["web"] = url or server.url
        else:
            self.entry[protocol] = [host or server.host, port or server.port]


def lay_out(folder, boards, allow_private):
    """The door's folder with one listing a board, its services saved, and BoardKeep.ini."""
    write_list(folder, [board(b.record, BoardName=b.name) for b in boards])
    harness.save_services(folder, [b.entry for b in boards])
    if allow_private is not None:
        write_settings(folder, allow_private)


class CheckAllKindsTest(unittest.TestCase):
    """One folder holding a listing for each kind of server, checked once in setUpClass."""

    @classmethod
    def setUpClass(cls):
        cls.stack = contextlib.ExitStack()
        try:
            cls.start(cls.stack)
        except BaseException:
            cls.stack.close()
            raise

    @classmethod
    def start(cls, stack):
        try:
            cls.sshd = stack.enter_context(servers.Sshd())
        except servers.SshdUnavailable as e:
            raise unittest.SkipTest(str(e))
        cls.tmp = stack.enter_context(tempfile.TemporaryDirectory(prefix="bk-check-"))
        cls.door_board = stack.enter_context(TelnetBoard())
        cls.banner_board = stack.enter_context(servers.TelnetBanner())
        cls.silent = stack.enter_context(servers.Silent())
        cls.trickle = stack.enter_context(servers.Trickle())
        cls.negotiation = stack.enter_context(servers.EndlessNegotiation())
        cls.flood = stack.enter_context(servers.Flood())
        cls.closes = stack.enter_context(servers.ClosesAtOnce())
        cls.refusing = stack.enter_context(servers.Refusing())
        cls.web_up = stack.enter_context(servers.WebServer(200))
        cls.web_down = stack.enter_context(servers.WebServer(503))
        cls.boards = {b.record: b for b in [
            Board(1, "The Door Itself", "telnet", cls.door_board),
            Board(2, "Tiny Banner Board", "telnet", cls.banner_board),
            Board(3, "Silent Board", "telnet", cls.silent),
            Board(4, "Trickle Board", "telnet", cls.trickle),
            Board(5, "Endless Options", "telnet", cls.negotiation),
            Board(6, "Flood Board", "telnet", cls.flood),
            Board(7, "Hang Up Board", "telnet", cls.closes),
            Board(8, "Refusing Board", "telnet", cls.refusing),
            Board(9, "Nowhere Board", "telnet", host=INVALID_HOST, port=23),
            Board(10, "Secure Shell Board", "ssh", cls.sshd),
            Board(11, "Web Up Board", "web", cls.web_up),
            Board(12, "Web Down Board", "web", cls.web_down),
        ]}
        cls.folder = os.path.join(cls.tmp, "door")
        os.mkdir(cls.folder)
        lay_out(cls.folder, cls.boards.values(), allow_private=True)
        cls.first = run_check(cls.folder)
        cls.found = exported(cls.folder)
        cls.screens = answer_screens(cls.folder)
        cls.banner_received = [bytes(got) for got in cls.banner_board.received]
        cls.web_requests = cls.web_up.requests

    @classmethod
    def tearDownClass(cls):
        cls.stack.close()

    def service(self, record):
        return the_service(self.found[record])

    def test_the_run_ends_with_zero_and_only_its_summary(self):
        self.assertEqual(0, self.first.returncode, self.first.stderr)
        checked, up, down, skipped, changed = summary_of(self.first)
        self.assertEqual((12, 7, 5, 0, 0), (checked, up, down, skipped, changed),
                         {r: s["state"] for r, s in ((r, self.service(r)) for r in self.found)})

    def test_each_service_is_up_or_down_for_its_reason(self):
        expected = {
            1: ("up", None), 2: ("up", None), 4: ("up", None), 5: ("up", None),
            6: ("up", None), 10: ("up", None), 11: ("up", None),
            3: ("down", {"timed out"}), 7: ("down", {"closed at once"}),
            8: ("down", {"refused"}), 9: ("down", {"no such host", "timed out"}),
            12: ("down", {"HTTP 503"}),
        }
        for record, (state, reasons) in expected.items():
            with self.subTest(board=self.boards[record].name):
                service = self.service(record)
                self.assertEqual(state, service["state"], service)
                self.assertRegex(service["checked"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
                if state == "up":
                    self.assertNotIn("reason", service)
                    self.assertEqual(service["checked"], service["last_up"])
                    self.assertIsInstance(service["connect_ms"], int)
                else:
                    self.assertIn(service["reason"], reasons)
                    self.assertIsNone(service["last_up"])
        for record in (8, 9):
            self.assertIsNone(self.service(record)["connect_ms"], record)

    def test_answer_screens_are_kept_as_received_and_capped(self):
        door = self.screens[(1, "telnet")]
        self.assertIn(door_title_text(), door)
        self.assertIn(b"PAUSE", door)
        banner = self.screens[(2, "telnet")]
        self.assertIn(b"Synchronet BBS for Linux  Version 3.20\r\n", banner)
        self.assertIn(b"login:", banner)
        self.assertIn("Synchronet", self.service(2).get("software", ""),
                      "the banner's software is not named")
        flood = self.screens[(6, "telnet")]
        self.assertGreater(len(flood), 1000)
        self.assertLessEqual(len(flood), ANSWER_SCREEN_CAP)
        self.assertTrue(flood.startswith(b"All work and no play"), flood[:80])
        self.assertLessEqual(len(self.screens[(4, "telnet")]), ANSWER_SCREEN_CAP)
        for record in (3, 7, 8, 9):
            self.assertEqual(b"", self.screens.get((record, "telnet"), b""), record)

    def test_it_sends_nothing_but_the_negotiation(self):
        self.assertTrue(self.banner_received)
        for got in self.banner_received:
            self.assertEqual(b"", servers.without_negotiation(got), got)
        self.assertEqual(1, self.web_requests)

    def test_the_ssh_host_key_and_its_change(self):
        ssh = self.service(10)
        self.assertEqual("ssh", ssh["protocol"])
        self.assertEqual(self.sshd.fingerprint, ssh["fingerprint"])
        self.assertFalse(ssh["fingerprint_changed"])
        self.assertTrue(ssh.get("software", "").startswith("OpenSSH_"), ssh)
        old = self.sshd.fingerprint
        self.sshd.replace_host_key()
        self.assertNotEqual(old, self.sshd.fingerprint)

        again = run_check(self.folder)
        self.assertEqual(0, again.returncode, again.stderr)
        checked, up, down, skipped, changed = summary_of(again)
        self.assertEqual((12, 0, 1), (checked, skipped, changed))
        ssh = the_service(exported(self.folder)[10])
        self.assertEqual("up", ssh["state"])
        self.assertEqual(self.sshd.fingerprint, ssh["fingerprint"])
        self.assertTrue(ssh["fingerprint_changed"])


class PrivateAddressesTest(unittest.TestCase):
    """Loopback boards without the sysop's leave: nothing is contacted and nothing stored."""

    def test_private_addresses_are_skipped_unless_allowed(self):
        with contextlib.ExitStack() as stack:
            tmp = stack.enter_context(tempfile.TemporaryDirectory(prefix="bk-check-private-"))
            door = stack.enter_context(TelnetBoard())
            kinds = [stack.enter_context(cls()) for cls in (
                servers.TelnetBanner, servers.Silent, servers.Trickle, servers.ClosesAtOnce)]
            # Another address of the loopback network is no less private.
            elsewhere = stack.enter_context(servers.Silent(host="127.0.0.2"))
            kinds.append(elsewhere)
            web = stack.enter_context(servers.WebServer(200))
            boards = [Board(1, "The Door Itself", "telnet", door),
                      Board(2, "Web Board", "web", web),
                      Board(3, "Second Address", "rlogin", elsewhere)]
            boards += [Board(n + 4, "Board %d" % n, "telnet", s)
                       for n, s in enumerate(kinds[:-1])]
            for what, allow in (("setting off", False), ("no setting", None)):
                with self.subTest(what):
                    folder = os.path.join(tmp, what.replace(" ", "-"))
                    os.mkdir(folder)
                    lay_out(folder, boards, allow_private=allow)
                    done = run_check(folder)
                    self.assertEqual(0, done.returncode, done.stderr)
                    self.assertEqual((0, 0, 0, len(boards), 0), summary_of(done))
                    for record, listing in exported(folder).items():
                        self.assertEqual("unchecked", the_service(listing)["state"], record)
                    self.assertEqual([0] * 6, [s.accepts for s in kinds + [web]])
                    self.assertEqual([], door.doors)

            # The command line's switch allows them for one run.
            folder = os.path.join(tmp, "switch")
            os.mkdir(folder)
            lay_out(folder, boards[:2], allow_private=False)
            done = run_check(folder, "--allow-private")
            self.assertEqual(0, done.returncode, done.stderr)
            self.assertEqual((2, 2, 0, 0, 0), summary_of(done))
            self.assertEqual(1, web.accepts)


class TerminalOutputTest(unittest.TestCase):
    """On a terminal the run shows its progress before the summary."""

    def test_a_progress_line_on_a_terminal(self):
        with contextlib.ExitStack() as stack:
            tmp = stack.enter_context(tempfile.TemporaryDirectory(prefix="bk-check-pty-"))
            banner = stack.enter_context(servers.TelnetBanner())
            web = stack.enter_context(servers.WebServer(200))
            refusing = stack.enter_context(servers.Refusing())
            lay_out(tmp, [Board(1, "Banner", "telnet", banner), Board(2, "Web", "web", web),
                          Board(3, "Refusing", "telnet", refusing)], allow_private=True)
            master, slave = pty.openpty()
            process = subprocess.Popen(
                [check_program(), "--folder", tmp, "--timeout", str(TIMEOUT)], cwd=tmp,
                stdin=slave, stdout=slave, stderr=slave, start_new_session=True)
            os.close(slave)
            shown = b""
            deadline = time.monotonic() + RUN_TIMEOUT
            try:
                while time.monotonic() < deadline:
                    if select.select([master], [], [], 0.2)[0]:
                        try:
                            data = os.read(master, 65536)
                        except OSError:  # the terminal's other end is closed: the run is over
                            break
                        if not data:
                            break
                        shown += data
                    elif process.poll() is not None:
                        break
            finally:
                os.close(master)
                if process.poll() is None:
                    process.kill()
                process.wait(30)
        self.assertEqual(0, process.returncode, shown)
        text = shown.decode("utf-8", "replace")
        summary = SUMMARY.search(text)
        self.assertIsNotNone(summary, text)
        self.assertEqual(("3", "2", "1", "0", "0"), summary.groups(), text)
        # Something besides the summary: the progress, drawn before it.
        before = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]|\s", "", text[:summary.start()])
        self.assertNotEqual("", before, text)


if __name__ == "__main__":
    unittest.main()
