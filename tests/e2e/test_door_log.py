"""The door's own log, read from the real file the built door appends to: a start-up failure, a
call's start and end, a failed transfer the caller is told about, BOARDKEEP_LOG naming another
file or the system log, and two nodes appending to one log at once."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import harness
from harness import (DoorTestCase, wait_for_pause, write_color_dat, write_config, write_door_sys,
                     write_protos_dat)

LINE = re.compile(r"^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) pid (\d+) node (\S+) ([A-Z]+) (.*)$")
FAILED = "Sorry, the transfer failed."


def log_entries(path):
    """(pid, node, kind, text) of every line of the log; a line of another form fails."""
    with open(path, "rb") as f:
        data = f.read()
    assert data.endswith(b"\n"), data
    entries = []
    for raw in data.decode("utf-8").split("\n")[:-1]:
        m = LINE.match(raw)
        assert m, "not a log line: %r" % raw
        assert not any(ord(c) < 32 or ord(c) == 127 for c in raw), raw
        entries.append((int(m.group(2)), m.group(3), m.group(4), m.group(5)))
    return entries


class DoorLogTest(DoorTestCase):

    def log_path(self):
        return os.path.join(self.folder, "BoardKeep.log")

    def start_caller(self, env=None, extended=True):
        write_color_dat(self.folder, extended_ansi=1 if extended else 0)
        write_door_sys(self.folder, name="JOHN\x1b[2J CALLER")
        door = self.start(args=("boardkeep.cfg",), console="none", caller=True, env=env)
        wait_for_pause(door, door.caller.screen)
        door.caller.send(" ")
        door.wait_for_caller("Quit to BBS")
        return door

    def test_a_start_up_failure_is_one_line_in_the_working_folder(self):
        gone = os.path.join(self.folder, "no such node")
        write_config(self.folder, drop_path=gone)
        door = self.start(args=("boardkeep.cfg",), console="none")
        self.assertEqual(door.wait_exit(), 1)
        entries = log_entries(self.log_path())
        self.assertEqual([(e[1], e[2], e[3]) for e in entries],
                         [("-", "STARTUP", "ERROR: %s/DOOR.SYS not found!" % gone)])
        self.assertEqual(entries[0][0], door.proc.pid)

    def test_a_call_logs_its_start_and_how_it_ended(self):
        cases = (("quit", lambda door: door.caller.send("Q"), "quit"),
                 ("carrier lost", lambda door: door.caller.drop_carrier(), "carrier lost"))
        for name, end, how in cases:
            with self.subTest(name):
                if os.path.exists(self.log_path()):
                    os.remove(self.log_path())
                door = self.start_caller()
                end(door)
                self.assertEqual(door.wait_exit(), 0)
                entries = log_entries(self.log_path())
                # DOOR.SYS names node 1 on its line 4; the name's escape is cleaned away.
                self.assertEqual([(e[1], e[2]) for e in entries], [("1", "START"), ("1", "END")])
                self.assertEqual(entries[0][3], "JOHN[2J CALLER on COM1 at 2400 bps, level 10")
                self.assertRegex(entries[1][3], r"^%s after \d+ minutes$" % how)
                self.assertEqual({e[0] for e in entries}, {door.proc.pid})
                door.close()

    def test_the_sysops_f9_ends_a_local_call_and_is_logged(self):
        door = self.start(args=("boardkeep.cfg", "/L"))
        self.local_logon(door)
        door.type(" ")
        door.wait_for("Quit to BBS")
        door.press("F9")
        self.assertEqual(door.wait_exit(), 0)
        entries = log_entries(self.log_path())
        self.assertEqual([(e[2], e[3].split(" after ")[0]) for e in entries],
                         [("START", "Sam Sysop on the local console, level 0"),
                          ("END", "ended by the sysop (F9)")])

    def test_a_failed_transfer_is_told_to_the_caller_and_logged(self):
        # XModem's programs fail outright; YModem's "receive" ends well but brings no file.
        false, true = shutil.which("false"), shutil.which("true")
        dsz = "c:\\bbs\\protocol\\dsz.exe"
        write_protos_dat(self.folder, archiver=(true, ""), protocols=[
            (false, "port 1 sx", "port 1 rx"), (true, "port 1 sb -y", "port 1 rb -y"),
            (dsz, "port 1 sb -g", "port 1 rb -g"), (dsz, "port 1 sz -r", "port 1 rz")])
        os.mkdir(os.path.join(self.folder, "ADS"))
        door = self.start_caller()
        mark = len(door.caller.screen.raw)
        door.caller.send("X")
        door.wait_for_caller("YModem-G")
        door.caller.send("A")
        door.wait_for_caller(FAILED)
        door.wait_for_caller("Quit to BBS")
        # An add whose ad upload never arrives.
        door.caller.send("A")
        door.wait_for_caller("Area Code")
        answers = ["503", "555", "1234", "Secret Board", "Sam Sysop", "2", "Salem", "OR",
                   "24 hours", "2400", "14400", "100 MB", "FidoNet", "Maximus", "3.0", "IBM"]
        door.caller.send("".join(a + "\r" for a in answers) + "N" + "\r" * 5 + "Y")
        door.wait_for_caller("YModem-G")
        door.caller.send("B")
        door.wait_for_caller("Enter the name of the file")
        door.caller.send("myad.zip\r")
        door.wait_until(lambda: bytes(door.caller.screen.raw[mark:]).count(FAILED.encode()) == 2,
                        what="the second failure", screen=door.caller.screen)
        door.wait_for_caller("Which")
        door.caller.send("X")
        door.wait_for_caller("Save Listing")
        door.caller.send("Y")
        door.wait_for_caller("Quit to BBS")
        door.caller.send("Q")
        self.assertEqual(door.wait_exit(), 0)
        entries = log_entries(self.log_path())
        transfers = [e[3] for e in entries if e[2] == "TRANSFER"]
        self.assertEqual(len(transfers), 2, transfers)
        self.assertEqual(transfers[0], "sending the list failed (exit status 1): %s port 1 sx" % false)
        self.assertRegex(transfers[1], r"^receiving the ad of record \d+ failed \(no file arrived\): "
                         + re.escape(true) + " port 1 rb -y$")
        # Nothing the caller typed is in the log.
        with open(self.log_path(), "rb") as f:
            text = f.read().decode("utf-8").upper()
        for typed in ("MYAD", "SECRET BOARD", "SALEM", "FIDONET"):
            self.assertNotIn(typed, text)

    def test_boardkeep_log_names_another_file_or_the_system_log(self):
        other = tempfile.TemporaryDirectory(prefix="bk-log-")
        self.addCleanup(other.cleanup)
        path = os.path.join(other.name, "doors.log")
        door = self.start_caller(env={"BOARDKEEP_LOG": path})
        door.caller.send("Q")
        self.assertEqual(door.wait_exit(), 0)
        self.assertEqual([e[2] for e in log_entries(path)], ["START", "END"])
        self.assertFalse(os.path.exists(self.log_path()))
        # No syslog daemon runs here: the lines are lost, the door runs as ever, no file appears.
        door = self.start_caller(env={"BOARDKEEP_LOG": "syslog"})
        door.caller.send("Q")
        self.assertEqual(door.wait_exit(), 0)
        self.assertFalse(os.path.exists(self.log_path()))
        self.assertFalse(os.path.exists(os.path.join(self.folder, "syslog")))

    def test_a_log_that_cannot_be_written_never_stops_the_door(self):
        os.mkdir(self.log_path())  # a folder where the file would go
        door = self.start_caller()
        door.caller.send("Q")
        self.assertEqual(door.wait_exit(), 0)
        self.assertTrue(os.path.isdir(self.log_path()))

    def test_two_nodes_append_to_one_log(self):
        # Two callers in one working folder, on nodes 1 and 2, driven step by step.
        write_color_dat(self.folder)
        doors = []
        for node in (1, 2):
            drop = os.path.join(self.folder, "node%d" % node)
            os.mkdir(drop)
            write_door_sys(drop, name="CALLER %d" % node)
            with open(os.path.join(drop, "DOOR.SYS"), "rb") as f:
                lines = f.read().split(b"\r\n")
            lines[3] = str(node).encode()
            with open(os.path.join(drop, "DOOR.SYS"), "wb") as f:
                f.write(b"\r\n".join(lines))
            config = "node%d.cfg" % node
            with open(os.path.join(self.folder, config), "wb") as f:
                f.write(("GAP\r\n%s\r\nBoard\r\nSysop\r\n0\r\n" % drop).encode())
            doors.append(self.start(args=(config,), console="none", caller=True))
        for door in doors:
            wait_for_pause(door, door.caller.screen)
        for door in doors:
            door.caller.send(" ")
            door.wait_for_caller("Quit to BBS")
        doors[1].caller.send("Q")
        self.assertEqual(doors[1].wait_exit(), 0)
        doors[0].caller.drop_carrier()
        self.assertEqual(doors[0].wait_exit(), 0)
        entries = log_entries(self.log_path())
        by_node = {}
        for pid, node, kind, text in entries:
            by_node.setdefault(node, []).append((pid, kind, text.split(" after ")[0]))
        self.assertEqual(by_node["1"], [(doors[0].proc.pid, "START",
                                         "CALLER 1 on COM1 at 2400 bps, level 10"),
                                        (doors[0].proc.pid, "END", "carrier lost")])
        self.assertEqual(by_node["2"], [(doors[1].proc.pid, "START",
                                         "CALLER 2 on COM1 at 2400 bps, level 10"),
                                        (doors[1].proc.pid, "END", "quit")])


if __name__ == "__main__":
    unittest.main()
