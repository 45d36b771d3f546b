"""Each row of the README's guide to Linux BBSes, run as that BBS runs the door: the example
wrapper and configuration from examples/ (its drop-file folder moved under a temporary folder, an
absolute path as every Linux BBS writes it), started the way the BBS starts a native door (no
shell, /bin/sh -c, /bin/bash -c), on the line the BBS gives it (the pty it runs the door on, a
socket it has done the telnet on, the caller's own telnet connection), with the drop files as
that BBS writes them (name case, line ends, contents). The caller reaches the main menu, reads a
listing whose text holds 0xFF bytes, and quits. Also: every example configuration is one the door
accepts, and the guide and the examples name the same setups.
"""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import harness
from harness import DEFAULT_TIMEOUT, ConsolePty, Screen, encode_listing
from test_linux_bbs import (BOARD_BYTES, BOARD_NAME, DO, ECHO, IAC, SB, WILL, DONT, WONT,
                            EnigmaRelay, RawSocketCaller, TelnetCaller, connected_pair,
                            door_environment, spawn_on_pty)

HANDLE = "{handle}"  # where a drop file names the socket the BBS hands down
PORT = "{port}"  # where the command line names the port the BBS listens on for the door


def lines(items, end="\n"):
    return end.join(items) + end


def numbered(count, values):
    """A drop file's lines 1..count, each holding something, with the given ones (from 1) set."""
    out = [str(n) for n in range(1, count + 1)]
    for number, value in values.items():
        out[number - 1] = value
    return out


def synchronet_door_sys():
    # A native program gets LF line ends; line 10 is the alias.
    return lines(numbered(52, {1: "COM1:", 2: "38400", 3: "8", 4: "1", 5: "38400", 9: "Tampa, FL",
                               10: "TelnetTom", 11: "Tampa, FL", 12: "813-555-0100",
                               13: "813-555-0100", 14: "", 15: "50", 16: "12", 17: "12/20/26",
                               18: "720", 19: "12", 20: "GR", 21: "24", 22: "N"}))


def enigma_door_sys():
    return lines(numbered(52, {1: "COM1:", 2: "57600", 3: "8", 4: "1", 10: "TelnetTom",
                               15: "20", 18: "15360", 19: "256", 20: "GR"}), "\r\n")


def wwiv_door_sys():
    # Line 1 without a colon; lines 10 and 13 the real name; LF ends.
    return lines(numbered(52, {1: "COM1", 2: "38400", 4: "1", 10: "Tom Telnet", 13: "Tom Telnet",
                               15: "20", 18: "3540", 19: "59", 20: "GR"}))


def wwiv_chain_txt():
    chain = ["7", "TelnetTom", "Tom Telnet", "", "33", "M", "0", "12/20/26", "80", "25", "20",
             "0", "0", "1", "1", "    3540.00", "/wwiv/gfiles/", "/wwiv/data/", "GUEST.LOG",
             "38400", "1", "My WWIV Board", "The Sysop", "0", "0", "0", "0", "0", "0", "N"]
    # Mostly LF, with a CR LF here and there.
    return "".join(item + ("\r\n" if n in (4, 17) else "\n") for n, item in enumerate(chain))


# One row a BBS and mode of the guide: the example folder, how the BBS starts the command line,
# the line it gives the door, the files it leaves in the node's drop-file folder, the command
# line's arguments.
SETUPS = [
    {"name": "Synchronet, DOOR32.SYS, Socket I/O", "example": "synchronet-door32",
     "start": "exec", "line": "raw", "args": ["1", HANDLE],
     "files": {"DOOR32.SYS": lines(["2", HANDLE, "38400", "Synchronet BBS 3.19c", "7",
                                    "Tom Telnet", "TelnetTom", "50", "12", "1", "1"])},
     "minutes": 12},
    {"name": "Synchronet, DOOR.SYS, Standard I/O", "example": "synchronet-doorsys",
     "start": "exec", "line": "pty", "args": ["1"], "files": {"DOOR.SYS": synchronet_door_sys()}},
    {"name": "Mystic, D3", "example": "mystic-door32", "start": "sh", "line": "pty", "args": ["1"],
     "files": {"door32.sys": lines(["2", "0", "38400", "Mystic BBS 1.12", "3", "Tom Telnet",
                                    "TelnetTom", "20", "45", "1", "1"])}},
    {"name": "Mystic, DG", "example": "mystic-doorsys", "start": "sh", "line": "pty", "args": ["1"],
     "files": {"DOOR.SYS": synchronet_door_sys()}},
    {"name": "ENiGMA, DOOR32", "example": "enigma-door32", "start": "exec", "line": "pty",
     "args": ["1"],
     "files": {"door32.sys": ("\r\n".join(["2", "-1", "115200", "ENiGMA\u00bd BBS", "1",
                                           "Tom Telnet", "TelnetTom", "20", "546", "1", "1"])
                              + "\r\n")},
     "minutes": 30},
    {"name": "ENiGMA, DOOR32, socket I/O", "example": "enigma-socket", "start": "exec",
     "line": "connect", "args": ["1", PORT],
     "files": {"door32.sys": ("\r\n".join(["2", "-1", "115200", "ENiGMA\u00bd BBS", "1",
                                           "Tom Telnet", "TelnetTom", "20", "546", "1", "1"])
                              + "\r\n")},
     "minutes": 30},
    {"name": "ENiGMA, DOOR", "example": "enigma-doorsys", "start": "exec", "line": "pty",
     "args": ["1"], "files": {"DOOR.SYS": enigma_door_sys()}},
    {"name": "WWIV, CHAIN.TXT", "example": "wwiv-chain", "start": "bash", "line": "telnet",
     "args": ["1", HANDLE], "files": {"chain.txt": wwiv_chain_txt()}},
    {"name": "WWIV, DOOR.SYS", "example": "wwiv-doorsys", "start": "bash", "line": "telnet",
     "args": ["1", HANDLE], "files": {"door.sys": wwiv_door_sys()}},
]


def examples_dir():
    return os.path.join(harness.source_dir(), "examples")


def config_lines(path):
    with open(path, "rb") as f:
        return f.read().decode("cp437").splitlines()


class BbsSetupTest(unittest.TestCase):

    def setUp(self):
        self.program = harness.door_program()
        self._tmp = tempfile.TemporaryDirectory(prefix="bk-bbs-")
        self.addCleanup(self._tmp.cleanup)
        self.root = self._tmp.name

    def install(self, setup):
        """The door's home as the guide sets it up: data files, the example's folder with its
        wrapper and node configuration, the drop-file folder it names moved below the root."""
        home = os.path.join(self.root, "opt", "boardkeep")
        os.makedirs(os.path.join(home, "ADS"))
        harness.write_color_dat(home, extended_ansi=1)
        listing = {"RecordNumber": 1, "BoardName": BOARD_NAME, "SysopName": "Ann",
                   "PhoneText": "(813) 555-1234", "City": "Tampa", "State": "FL",
                   "InfoBy": "Someone", "Status": 1}
        with open(os.path.join(home, "BrdKeep.Dat"), "wb") as f:
            f.write(encode_listing(listing))
        example = os.path.join(home, setup["example"])
        shutil.copytree(os.path.join(examples_dir(), setup["example"]), example)
        for name in os.listdir(example):
            if not name.endswith(".cfg"):
                continue
            config = os.path.join(example, name)
            cfg = config_lines(config)
            self.assertTrue(cfg[1].startswith("/"), "the example's drop folder is absolute")
            cfg[1] = self.root + cfg[1]
            with open(config, "w") as f:
                f.write("\n".join(cfg) + "\n")
            os.makedirs(cfg[1])
        drop = config_lines(os.path.join(example, "node1.cfg"))[1]
        return home, os.path.join(example, "start.sh"), drop

    def write_drop_files(self, drop, files, handle):
        for name, text in files.items():
            with open(os.path.join(drop, name), "wb") as f:
                f.write(text.replace(HANDLE, str(handle)).encode("cp437"))

    def command(self, setup, wrapper, handle, port=0):
        args = [a.replace(HANDLE, str(handle)).replace(PORT, str(port)) for a in setup["args"]]
        if setup["start"] == "exec":
            return [wrapper] + args
        shell = "/bin/sh" if setup["start"] == "sh" else "/bin/bash"
        return [shell, "-c", " ".join([wrapper] + args)]

    def connect(self):
        return connected_pair(self)

    def run_setup(self, setup, console=None):
        home, wrapper, drop = self.install(setup)
        env = {"BOARDKEEP_HOME": home, "BOARDKEEP_PROGRAM": self.program}
        if console is not None:
            env["BOARDKEEP_CONSOLE"] = console.path
        if setup["line"] == "pty":
            self.write_drop_files(drop, setup["files"], -1)
            return spawn_on_pty(self, self.command(setup, wrapper, -1), self.root,
                                door_environment(env))
        if setup["line"] == "connect":
            self.write_drop_files(drop, setup["files"], -1)
            relay = EnigmaRelay(self)
            bbs_pty, door_exit = spawn_on_pty(
                self, self.command(setup, wrapper, -1, relay.port), self.root,
                door_environment(env))
            return relay.caller(bbs_pty, door_exit)
        client, door_side = self.connect()
        handle = door_side.fileno()
        self.write_drop_files(drop, setup["files"], handle)
        proc = subprocess.Popen(self.command(setup, wrapper, handle), cwd=self.root,
                                env=door_environment(env), pass_fds=(handle,),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, start_new_session=True)
        door_side.close()

        def stop():
            if proc.poll() is None:
                proc.kill()
            proc.wait()
            proc.stderr.close()
        self.addCleanup(stop)
        caller_class = RawSocketCaller if setup["line"] == "raw" else TelnetCaller
        caller = caller_class(client, lambda: proc.poll() is None)

        def door_exit():
            code = proc.wait(DEFAULT_TIMEOUT)
            while caller.pump(0.05):
                pass
            self.assertEqual(proc.stderr.read(), b"", "the door's log")
            return code
        return caller, door_exit

    def serve(self, caller, door_exit):
        caller.wait_until(lambda: "pause" in caller.screen.text().lower(), "the pause prompt")
        caller.send(" ")
        caller.wait_for("Quit to BBS")
        mark = caller.mark()
        caller.send("B")
        caller.wait_for("Continue ", since=mark)
        caller.wait_until(lambda: BOARD_NAME in caller.screen.text(), "the listing's name")
        caller.send("N")
        caller.wait_for("Quit to BBS", since=mark)
        mark = caller.mark()
        caller.send("Q")
        caller.wait_for("Thank you for using BoardKeep!", since=mark)
        self.assertEqual(door_exit(), 0)

    def test_each_setup_of_the_guide_serves_a_caller(self):
        for setup in SETUPS:
            with self.subTest(setup["name"]):
                self.setUp()
                caller, door_exit = self.run_setup(setup)
                self.serve(caller, door_exit)
                raw = bytes(getattr(caller, "wire", caller.screen.raw))
                if setup["line"] == "telnet":
                    # On the caller's telnet connection the door speaks telnet: it asks for
                    # its options and doubles every 0xFF of the text.
                    self.assertIn((WILL, ECHO), caller.requests)
                    self.assertTrue(BOARD_BYTES.replace(b"\xff", b"\xff\xff") in raw,
                                    "the name's 0xFF bytes doubled")
                else:
                    # A pty, or a socket the BBS does the telnet on: the bytes as they are.
                    for command in (WILL, WONT, DO, DONT, SB):
                        self.assertFalse(bytes([IAC, command]) in raw, "telnet %d sent" % command)
                    self.assertTrue(BOARD_BYTES in raw, "the name's bytes as they are")
                    self.assertFalse(b"Caf\xff\xff" in raw, "a 0xFF doubled")
                self.assertNotIn("Time Left", caller.screen.text())

    def test_the_sysop_screen_shows_the_callers_name_and_the_time_the_bbs_grants(self):
        # The allowance is the smaller of the door's 30 minutes and the drop file's time left.
        for setup in (s for s in SETUPS if "minutes" in s):
            with self.subTest(setup["name"]):
                self.setUp()
                console = ConsolePty()
                self.addCleanup(console.close)
                screen = Screen()
                caller, door_exit = self.run_setup(setup, console)
                caller.wait_until(lambda: "pause" in caller.screen.text().lower(),
                                  "the pause prompt")
                want = "Time Left :%3d" % setup["minutes"]
                deadline = time.monotonic() + DEFAULT_TIMEOUT
                while want not in screen.text() and time.monotonic() < deadline:
                    screen.feed(console.read(0.05))
                self.assertIn(want, screen.row(25), screen.dump())
                self.assertTrue(screen.row(24).startswith(" TelnetTom "), screen.dump())
                caller.send(" ")
                caller.wait_for("Quit to BBS")
                caller.send("Q")
                self.assertEqual(door_exit(), 0)


class ShippedStartUpFailureTest(unittest.TestCase):
    """A start-up that fails on the pty the BBS runs the door on, which is the caller's: the
    wrappers and configurations exactly as shipped (line 2 names a folder this machine lacks, so
    the drop file is not found), and the door alone on a DOOR32 configuration that names no line
    anywhere. The caller gets the one failure line and nothing of a sysop's screen (no curses
    set-up, no BELs, no square), and the exit code is 1."""

    def run_on_pty(self, argv, home):
        env = door_environment({"BOARDKEEP_HOME": home,
                                "BOARDKEEP_PROGRAM": harness.door_program()})
        caller, door_exit = spawn_on_pty(self, argv, home, env)
        code = door_exit()
        return code, bytes(caller.screen.raw)

    def test_the_caller_gets_one_line_and_the_bbs_exit_1(self):
        drop_names = {"DOOR32": "DOOR32.SYS", "GAP": "DOOR.SYS"}
        runs = [(s["name"], os.path.join(examples_dir(), s["example"]))
                for s in SETUPS if s["line"] == "pty"]
        runs.append(("the door alone, DOOR32", None))
        for name, example in runs:
            with self.subTest(name), tempfile.TemporaryDirectory() as home:
                if example is None:
                    harness.write_config(home, bbs_type="DOOR32",
                                         drop_path=os.path.join(home, "missing") + "/")
                    config = os.path.join(home, "boardkeep.cfg")
                    argv = [harness.door_program(), config]
                else:
                    config = os.path.join(example, "node1.cfg")
                    argv = [os.path.join(example, "start.sh"), "1"]
                cfg = config_lines(config)
                if os.path.exists(cfg[1]):
                    self.skipTest("this machine has the folder " + cfg[1])
                code, seen = self.run_on_pty(argv, home)
                want = "boardkeep: ERROR: %s%s not found!\r\n" % (cfg[1], drop_names[cfg[0]])
                self.assertEqual(seen.decode("cp437"), want)
                self.assertEqual(code, 1)


class ExamplesTest(unittest.TestCase):

    def test_every_example_configuration_is_accepted(self):
        # Run as it ships: the configuration is read and its BBS type taken; what stops the door
        # is the drop file that is not in the folder it names (no such folder on a test machine).
        # The other nodes' files differ from node 1's in line 2 only (checked below).
        program = harness.door_program()
        configs = sorted(
            os.path.join(root, name) for root, _, names in os.walk(examples_dir())
            for name in names if name == "node1.cfg")
        self.assertTrue(configs)
        drop_names = {"DOOR32": "DOOR32.SYS", "GAP": "DOOR.SYS", "WWIV": "CHAIN.TXT"}
        for config in configs:
            with self.subTest(os.path.relpath(config, examples_dir())):
                cfg = config_lines(config)
                self.assertEqual(len(cfg), 5)
                if os.path.exists(cfg[1]):
                    self.skipTest("this machine has the folder " + cfg[1])
                with tempfile.TemporaryDirectory() as home:
                    env = dict(os.environ, BOARDKEEP_CONSOLE="none")
                    env.pop("BOARDKEEP_LINE", None)
                    result = subprocess.run([program, config], cwd=home, env=env,
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.PIPE, timeout=DEFAULT_TIMEOUT)
                self.assertEqual(result.stderr.decode(), "boardkeep: ERROR: %s%s not found!\n"
                                 % (cfg[1], drop_names[cfg[0]]))
                self.assertEqual(result.returncode, 1)

    def test_the_guide_and_the_examples_name_the_same_setups(self):
        with open(os.path.join(harness.source_dir(), "README.md"), encoding="utf-8") as f:
            readme = f.read()
        section = readme.split("## Setting the door up in a Linux BBS", 1)[1].split("\n## ", 1)[0]
        named = set(re.findall(r"/opt/boardkeep/([a-z0-9-]+)/start\.sh", section))
        shipped = {name for name in os.listdir(examples_dir())
                   if os.path.isdir(os.path.join(examples_dir(), name))}
        self.assertEqual(named, shipped)
        self.assertEqual(shipped, {s["example"] for s in SETUPS})
        # The table's last column says which nodes ship: node1.cfg to nodeN.cfg, each naming
        # its own node's drop-file folder.
        rows = re.findall(r"^\|.*?/opt/boardkeep/([a-z0-9-]+)/start\.sh.*\| 1-(\d+)[^|]*\|$",
                          section, re.M)
        self.assertEqual({name for name, _ in rows}, shipped)
        for name, last in rows:
            folder = os.path.join(examples_dir(), name)
            configs = sorted(n for n in os.listdir(folder) if n.endswith(".cfg"))
            want = ["node%d.cfg" % n for n in range(1, int(last) + 1)]
            self.assertEqual(configs, sorted(want), name)
            drops = [config_lines(os.path.join(folder, c))[1] for c in want]
            self.assertEqual(len(set(drops)), len(drops), name)
            for n, drop in enumerate(drops, 1):
                self.assertRegex(drop, r"(node|temp|/)%d/" % n, name)
            # Each node's file is node 1's but for its folder (node 1's is run below).
            first = config_lines(os.path.join(folder, "node1.cfg"))
            for c in want:
                lines = config_lines(os.path.join(folder, c))
                self.assertEqual(lines[:1] + lines[2:], first[:1] + first[2:], c)
        for name in shipped:
            wrapper = os.path.join(examples_dir(), name, "start.sh")
            self.assertTrue(os.access(wrapper, os.X_OK), wrapper)
            subprocess.run(["/bin/sh", "-n", wrapper], check=True)


if __name__ == "__main__":
    unittest.main()
