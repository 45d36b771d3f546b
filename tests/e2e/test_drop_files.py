"""The door started by each of the seven kinds of BBS: the drop file the BBS leaves, naming COM1
(a pty pair) and a speed, brings the caller to the main menu with the sysop's status bar showing
who is on and at what speed; a drop file the door cannot use ends it with its message on the local
screen and exit 0, or, with no local screen, with one line on standard error and exit 1."""

import os
import subprocess
import tempfile
import unittest

import harness
from harness import DoorTestCase, wait_for_pause, write_config

LIGHT_GREEN = 10
SQUARE = "\u25a0"  # code page 437 character 254 as the console draws it


def text_lines(count, items, end="\r\n"):
    """A text drop file of count lines, each numbered (so that every line holds something), with
    the given lines (numbered from 1) replaced."""
    lines = [str(n) for n in range(1, count + 1)]
    for number, value in items.items():
        lines[number - 1] = value
    return (end.join(lines) + end).encode("cp437")


def door_sys(c):
    return text_lines(38, {1: "COM1:", 2: str(c["speed"]), 4: "1", 10: c["name"],
                           15: str(c["level"]), 19: "90", 20: "GR"})


def dorinfo1_def(c):
    first, last = c["name"].split(" ", 1)
    return text_lines(12, {1: "NIGHT OWL BBS", 2: "SAM", 3: "SYSOP", 4: "COM1",
                           5: "%d BAUD,N,8,1" % c["speed"], 7: first, 8: last, 10: "1",
                           11: str(c["level"]), 12: "90"})


def callinfo_bbs(c):
    return text_lines(35, {1: c["name"], 2: c["speed_code"], 4: str(c["level"]), 5: "90",
                           6: "COLOR", 29: "COM1"}, end="\n")


def sfdoors_dat(c):
    return text_lines(24, {2: c["name"], 5: str(c["speed"]), 6: "1", 7: "90", 10: "TRUE",
                           11: str(c["level"])})


def chain_txt(c):
    return text_lines(21, {2: "ALIAS", 3: c["name"], 11: str(c["level"]), 14: "1", 16: "5400",
                           20: str(c["speed"]), 21: "1"}, end="\n")


def tribbs_sys(c):
    return text_lines(19, {2: c["name"], 3: "SECRET", 4: str(c["level"]), 6: "Y", 7: "90",
                           12: "1", 13: str(c["speed"])})


def pcboard_sys(c, record=2, port="1"):
    data = bytearray(b"\x00" * 128)
    data[11:12] = b"Y"
    data[18:23] = str(c["speed"]).ljust(5).encode("ascii")
    data[23:25] = record.to_bytes(2, "little", signed=True)
    data[84:109] = (" " + c["name"]).ljust(25).encode("cp437")
    data[109:111] = (90).to_bytes(2, "little", signed=True)
    data[125:126] = port.encode("ascii")
    return bytes(data)


def users(c, records=3):
    data = bytearray(400 * records)
    data[400 + 107] = c["level"]  # record 2, the caller's
    return bytes(data)


# One row per kind of BBS: its keyword (in the letter case a sysop might type it), the files it
# leaves (named as the BBS spells them, which need not be the door's spelling), and the caller.
FORMATS = [
    {"type": "GAP", "files": {"DOOR.SYS": door_sys},
     "name": "JOHN CALLER", "speed": 2400, "level": 11},
    {"type": "rbbs", "files": {"DORINFO1.DEF": dorinfo1_def},
     "name": "MARY MODEM", "speed": 9600, "level": 12},
    {"type": "WC", "files": {"CALLINFO.BBS": callinfo_bbs},
     "name": "WILDCAT WALLY", "speed": 19200, "speed_code": "4", "level": 13},
    {"type": "Sf", "files": {"SFDOORS.DAT": sfdoors_dat},
     "name": "SPITFIRE SUE", "speed": 14400, "level": 14},
    {"type": "WWIV", "files": {"CHAIN.TXT": chain_txt},
     "name": "WAYNE WWIV", "speed": 38400, "level": 15},
    {"type": "TriBBS", "files": {"tribbs.sys": tribbs_sys},
     "name": "TRISH TRIBBS", "speed": 57600, "level": 16},
    {"type": "PCB", "files": {"PCBOARD.SYS": pcboard_sys, "USERS": users},
     "name": "PAUL PCBOARD", "speed": 9600, "level": 17},
]


def write_files(folder, files):
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


PCB_CALLER = FORMATS[6]
FIFO = object()  # in a table of files: a FIFO in the file's place


def whole_door_sys(port, speed):
    """A DOOR.SYS with every line the door takes, as text."""
    return text_lines(38, {1: port, 2: speed}, end="\n").decode("cp437")

# Drop files the door cannot use: the keyword, what the BBS left, the exact message after the
# square, and whether the closing notice follows. The drop path "drop" shows upper-cased in every
# message. The line is never opened, so a remote speed read before the fault leaves the door
# without carrier, and the shutdown then skips the notice.
FAILURES = [
    ("GAP", {}, " ERROR: DROP\\DOOR.SYS not found!", True),
    ("RBBS", {}, " ERROR: DROP\\DORINFO1.DEF not found!", True),
    ("WC", {}, " ERROR: DROP\\CALLINFO.BBS not found!", True),
    ("SF", {}, " ERROR: DROP\\SFDOORS.DAT not found!", True),
    ("WWIV", {}, " ERROR: DROP\\CHAIN.TXT not found!", True),
    ("TRIBBS", {}, " ERROR: DROP\\TRIBBS.SYS not found!", True),
    ("PCB", {}, " ERROR: DROP\\PCBOARD.SYS not found!", True),
    ("PCB", {"PCBOARD.SYS": pcboard_sys(PCB_CALLER)}, " ERROR: DROP\\USERS not found!", True),
    ("PCB", {"PCBOARD.SYS": pcboard_sys(PCB_CALLER, record=4), "USERS": users(PCB_CALLER)},
     " ERROR reading from file: DROP\\USERS!", True),
    ("GAP", {"DOOR.SYS": text_lines(38, {1: "COM1:", 2: "2400", 15: "abc"})},
     " ERROR: Could not read from file: DROP\\DOOR.SYS", False),
    ("RBBS", {"DORINFO1.DEF": text_lines(12, {4: "COM1", 5: "fast"})},
     " ERROR reading from file: DROP\\DORINFO1.DEF", True),
    ("TRIBBS", {"TRIBBS.SYS": text_lines(19, {4: "ten"})},
     " ERROR reading from file: DROP\\TRIBBS.SYS!", True),
]


class DropFileTest(DoorTestCase):

    def drop_folder(self):
        path = os.path.join(self.folder, "drop")
        os.makedirs(path, exist_ok=True)
        return path

    def test_each_format_brings_the_caller_to_the_main_menu(self):
        for fmt in FORMATS:
            with self.subTest(bbs=fmt["type"]):
                drop = self.drop_folder()
                for old in os.listdir(drop):
                    os.remove(os.path.join(drop, old))
                write_files(drop, {name: build(fmt) for name, build in fmt["files"].items()})
                write_config(self.folder, bbs_type=fmt["type"], drop_path="drop")

                door = self.start(args=("boardkeep.cfg",), caller=True)
                wait_for_pause(door, door.caller.screen)
                door.caller.send(" ")
                door.wait_for_caller("Quit to BBS")
                door.wait_for("Quit to BBS")

                name, speed = fmt["name"], "(%d)" % fmt["speed"]
                self.assertEqual(door.row(24)[1:2 + len(name)], name + " ", door.console.dump())
                start = 55 - len(speed) // 2
                self.assertEqual(door.row(25)[start - 1:start - 1 + len(speed)], speed,
                                 door.console.dump())
                self.assertIn("Security Level: %d " % fmt["level"], door.row(25))
                self.assertNotIn("Security Level", door.caller.screen.text())

                door.caller.send("Q")
                self.assertEqual(door.wait_exit(), 0)
                door.close()

    def test_unusable_drop_file_ends_with_its_message_and_exit_0(self):
        for bbs_type, files, message, notice in FAILURES:
            with self.subTest(bbs=bbs_type, message=message):
                drop = self.drop_folder()
                for old in os.listdir(drop):
                    os.remove(os.path.join(drop, old))
                write_files(drop, files)
                write_config(self.folder, bbs_type=bbs_type, drop_path="drop")

                # The sysop's screen on a terminal of its own: standard error (which also gets
                # the message) is then not that terminal.
                door = self.start(args=("boardkeep.cfg",), caller=True, console="named")
                self.assertEqual(door.wait_exit(), 0)
                screen = door.console
                at = screen.find(message.strip())
                self.assertIsNotNone(at, screen.dump())
                self.assertEqual(screen.row(at[1]).rstrip(), SQUARE + message, screen.dump())
                self.assertEqual(screen.raw.count(b"\x07"), 2, screen.raw)
                # The shutdown ran: the closing notice (light green first) follows the message.
                self.assertEqual(notice, any(screen.color(c, r)[0] == LIGHT_GREEN
                                    and screen.row(r)[c - 1] != " "
                                    for r in range(at[1] + 1, 24) for c in range(1, 81)),
                                screen.dump())
                # Nothing of it reached the caller: the line was never opened.
                door.caller.pump(0.1)
                self.assertEqual(door.caller.screen.raw, b"")
                door.close()


class NoLocalScreenTest(unittest.TestCase):
    """Under a BBS the door usually has no local screen, and the BBS's log (the door's standard
    error and its exit code) is the only place a start-up failure is seen: one plain line each,
    and exit code 1."""

    def setUp(self):
        self.program = harness.door_program()
        self._tmp = tempfile.TemporaryDirectory(prefix="bk-noscreen-")
        self.addCleanup(self._tmp.cleanup)
        self.folder = self._tmp.name
        self.node = os.path.join(self.folder, "bbs", "Node 1")
        os.makedirs(self.node)

    def run_door(self, args, env=None):
        environ = dict(os.environ, BOARDKEEP_CONSOLE="none")
        for name in ("BOARDKEEP_LINE", "BOARDKEEP_COM1", "BOARDKEEP_COM2"):
            environ.pop(name, None)
        environ.update(env or {})
        proc = subprocess.run([self.program] + args, cwd=self.folder, env=environ,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=harness.DEFAULT_TIMEOUT)
        return proc.returncode, proc.stderr.decode("cp437"), proc.stdout

    def test_each_start_up_failure_is_one_line_and_exit_1(self):
        node = self.node + "/"
        cases = [
            ("no configuration named", [], None, {},
             "boardkeep: ERROR: Config file name not specified on command line!"),
            ("configuration missing", ["nothere.cfg"], None, {},
             "boardkeep: ERROR: Unable to open file 'nothere.cfg'!"),
            ("unknown BBS type", ["bk.cfg"], ("Maximus", node), {},
             "boardkeep: Error in configuration--invalid BBS type 'MAXIMUS'!"),
            # A Linux folder shows as the sysop wrote it, a DOS one upper-cased.
            ("drop file missing, Linux folder", ["bk.cfg"], ("DOOR32", node), {},
             "boardkeep: ERROR: %sDOOR32.SYS not found!" % node),
            ("drop file missing, DOS folder", ["bk.cfg"], ("GAP", "c:\\bbs\\node1"), {},
             "boardkeep: ERROR: C:\\BBS\\NODE1\\DOOR.SYS not found!"),
            ("drop file unreadable", ["bk.cfg"], ("GAP", node), {"DOOR.SYS": "COM1:\n2400\n8\nx\n"},
             "boardkeep: ERROR: Could not read from file: %sDOOR.SYS" % node),
            ("line that does not open", ["bk.cfg"], ("GAP", node),
             {"DOOR.SYS": whole_door_sys("COM1:", "2400")}, "boardkeep: ERROR: Unable to open the caller's "
             "line 'telnet:77'!", {"BOARDKEEP_LINE": "telnet:77"}),
            # A COM port the drop file names that does not open: a device that is not there, a
            # folder in the device's place.
            ("COM port that is not there", ["bk.cfg"], ("GAP", node),
             {"DOOR.SYS": whole_door_sys("COM1:", "2400")}, "boardkeep: ERROR: Unable to open the caller's "
             "line COM1 ('/dev/does-not-exist')!", {"BOARDKEEP_COM1": "/dev/does-not-exist"}),
            ("COM port that is a folder", ["bk.cfg"], ("GAP", node),
             {"DOOR.SYS": whole_door_sys("COM2:", "2400")}, "boardkeep: ERROR: Unable to open the caller's "
             "line COM2 ('%s')!" % self.node, {"BOARDKEEP_COM2": self.node}),
            ("interrupt line", ["bk.cfg", "16"], ("GAP", node), {"DOOR.SYS": whole_door_sys("COM0:", "0")},
             "boardkeep: ERROR: Invalid Nonstandard IRQ!"),
            ("local logon", ["bk.cfg", "/L"], ("GAP", node), {},
             "boardkeep: ERROR: Local logon needs the sysop's console!"),
        ]
        try:
            os.close(os.open("/dev/ttyS0", os.O_RDWR | os.O_NONBLOCK | os.O_NOCTTY))
        except OSError:  # as on most machines: the default device of COM1 does not open
            cases.append(("COM1's default device", ["bk.cfg"], ("GAP", node),
                          {"DOOR.SYS": whole_door_sys("COM1:", "2400")},
                          "boardkeep: ERROR: Unable to open the caller's line COM1 "
                          "('/dev/ttyS0')!"))
        for name, args, config, files, line, *env in cases:
            with self.subTest(name):
                for old in os.listdir(self.node):
                    os.remove(os.path.join(self.node, old))
                if config:
                    write_config(self.folder, bbs_type=config[0], drop_path=config[1])
                    os.replace(os.path.join(self.folder, "boardkeep.cfg"),
                               os.path.join(self.folder, "bk.cfg"))
                for file_name, text in files.items():
                    with open(os.path.join(self.node, file_name), "w") as f:
                        f.write(text)
                code, err, out = self.run_door(args, env[0] if env else {})
                self.assertEqual(err, line + "\n")
                self.assertEqual(code, 1)
                self.assertEqual(out, b"")

    def test_a_file_that_cannot_be_read_as_a_drop_file_is_its_read_error(self):
        # A FIFO in the drop file's place (or the configuration's) is never waited on; a drop
        # file that ends before the last line its reader takes is never a caller with no time.
        node = self.node + "/"
        caller = FORMATS[0]
        door32 = text_lines(11, {1: "0", 2: "0", 3: "0", 6: "DORA DOOR32", 8: "10", 9: "90",
                                 10: "1"})
        # keyword, drop file, its whole text, the last line its reader takes, the read error
        text_formats = [
            ("GAP", "DOOR.SYS", door_sys(caller), 20,
             "ERROR: Could not read from file: %sDOOR.SYS"),
            ("RBBS", "DORINFO1.DEF", dorinfo1_def(caller), 12,
             "ERROR reading from file: %sDORINFO1.DEF"),
            ("WC", "CALLINFO.BBS", callinfo_bbs(dict(caller, speed_code="3")), 35,
             "ERROR reading from file: %sCALLINFO.BBS!"),
            ("SF", "SFDOORS.DAT", sfdoors_dat(caller), 24,
             "ERROR reading from file: %sSFDOORS.DAT!"),
            ("WWIV", "CHAIN.TXT", chain_txt(caller), 21, "ERROR reading from file: %sCHAIN.TXT!"),
            ("TRIBBS", "TRIBBS.SYS", tribbs_sys(caller), 13,
             "ERROR reading from file: %sTRIBBS.SYS!"),
            ("DOOR32", "DOOR32.SYS", door32, 10, "ERROR reading from file: %sDOOR32.SYS!"),
        ]
        cases = []  # (what, keyword, {file: bytes or FIFO}, message)
        for bbs_type, name, whole, needed, error in text_formats:
            lines = whole.splitlines(keepends=True)
            for what, data in (("a FIFO", FIFO), ("0 bytes", b""), ("one line", lines[0]),
                               ("NUL-filled", b"\0" * 1024),
                               ("cut before line %d" % needed, b"".join(lines[:needed - 1]))):
                cases.append(("%s: %s" % (name, what), bbs_type, {name: data}, error % node))
        pcb, user_records = pcboard_sys(PCB_CALLER), users(PCB_CALLER)
        for what, files, failing in (
                ("PCBOARD.SYS a FIFO", {"PCBOARD.SYS": FIFO, "USERS": user_records}, "PCBOARD.SYS"),
                ("USERS a FIFO", {"PCBOARD.SYS": pcb, "USERS": FIFO}, "USERS"),
                ("PCBOARD.SYS 0 bytes", {"PCBOARD.SYS": b"", "USERS": user_records}, "PCBOARD.SYS"),
                ("PCBOARD.SYS cut short", {"PCBOARD.SYS": pcb[:100], "USERS": user_records},
                 "PCBOARD.SYS")):
            cases.append((what, "PCB", files, "ERROR reading from file: %s%s!" % (node, failing)))

        for what, bbs_type, files, message in cases:
            with self.subTest(what):
                for old in os.listdir(self.node):
                    os.remove(os.path.join(self.node, old))
                write_config(self.folder, bbs_type=bbs_type, drop_path=node)
                for file_name, data in files.items():
                    path = os.path.join(self.node, file_name)
                    if data is FIFO:
                        os.mkfifo(path)
                    else:
                        with open(path, "wb") as f:
                            f.write(data)
                code, err, out = self.run_door(["boardkeep.cfg"])
                self.assertEqual(err, "boardkeep: " + message + "\n")
                self.assertEqual(code, 1)
                self.assertEqual(out, b"")

        with self.subTest("the configuration a FIFO"):
            os.remove(os.path.join(self.folder, "boardkeep.cfg"))
            os.mkfifo(os.path.join(self.folder, "boardkeep.cfg"))
            code, err, out = self.run_door(["boardkeep.cfg"])
            self.assertEqual(err, "boardkeep: Error in configuration file 'boardkeep.cfg'!\n")
            self.assertEqual(code, 1)


if __name__ == "__main__":
    unittest.main()
