"""The door as a sysop installs it: `make install DESTDIR=...` and the Debian package of `make
package`, each run from its own files alone in a fresh node folder holding nothing but a
configuration file and a drop file: a local logon, and a caller on standard I/O who downloads the
list with real rz through the installed DSZ and PKZIP stand-ins (no drive_c links, no drive map).
Also --help, --version, an unknown option, the manual page, the tools' installed names and
`make uninstall`.
"""

import glob
import gzip
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import pexpect

import harness
from harness import (DEFAULT_TIMEOUT, ROWS, COLUMNS, Door, Screen, wait_for_pause, write_config,
                     write_door_sys)

ZRQINIT = b"**\x18B00"  # the door's sz announcing itself
TOOLS = ("convmid", "convold", "listimport")
MAKE_TIMEOUT = 900  # a make that has to build first on a loaded two-core machine


def make(*args):
    """Runs make in the source folder on the test's build folder; fails with its output."""
    result = subprocess.run(["make", "-C", harness.source_dir(), "BUILD=" + harness.build_dir()]
                            + list(args), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            timeout=MAKE_TIMEOUT)
    if result.returncode != 0:
        raise AssertionError("make %s failed:\n%s" % (" ".join(args),
                                                     result.stdout.decode(errors="replace")))
    return result.stdout.decode(errors="replace")


def build_version():
    """The build's own version, as the build folder was configured with it."""
    with open(os.path.join(harness.build_dir(), "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("BK_BUILD_VERSION:"):
                return line.split("=", 1)[1].strip()
    raise AssertionError("BK_BUILD_VERSION is not in the build's CMakeCache.txt")


def door_variables():
    """Every BOARDKEEP_ name the door's sources read, as the string literal gives it (a name
    built from a prefix, such as BOARDKEEP_COM + n, shows as the prefix)."""
    names = set()
    for folder in ("door", "platform"):
        for path in glob.glob(os.path.join(harness.source_dir(), folder, "**", "*.cpp"),
                              recursive=True):
            with open(path, encoding="utf-8", errors="replace") as f:
                names.update(re.findall(r'"(BOARDKEEP_[A-Z0-9_]*)', f.read()))
    return names


def undocumented(variables, text):
    """The variables that text does not name. A prefix is named by any name it starts; a
    numbered name (BOARDKEEP_COM2) by a name of the same stem (BOARDKEEP_COM1 .. BOARDKEEP_COM4)."""
    named = set(re.findall(r"BOARDKEEP_[A-Z0-9_]+", text))
    stems = {n.rstrip("0123456789") for n in named}
    return sorted(v for v in variables
                  if not any(n.startswith(v) for n in named)
                  and not (v != v.rstrip("0123456789") and v.rstrip("0123456789") in stems))


def environment(extra):
    """The environment a BBS gives the door: nothing of the test's BoardKeep settings, COM ports
    that lead nowhere, no drive map."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("BOARDKEEP_")}
    env.update({"TERM": "xterm-256color", "LC_ALL": "C.UTF-8", "LANG": "C.UTF-8"})
    for n in range(1, 5):
        env["BOARDKEEP_COM%d" % n] = "/nonexistent/ttyS%d" % (n - 1)
    env.update(extra)
    return env


class PtyCaller:
    """The BBS's side of the pty the door runs on: what the caller sees and types."""

    def __init__(self, child):
        self.child = child
        self.screen = Screen(caller=True)

    def pump(self, timeout):
        try:
            data = self.child.read_nonblocking(65536, timeout=timeout)
        except (pexpect.TIMEOUT, pexpect.EOF):
            return False
        self.screen.feed(data)
        return bool(data)

    def mark(self):
        return len(self.screen.raw)

    def wait_until(self, done, what, timeout=DEFAULT_TIMEOUT):
        deadline = time.monotonic() + timeout
        while not done():
            if time.monotonic() > deadline or (not self.child.isalive() and not self.pump(0.05)):
                if done():
                    return
                raise AssertionError("%s not seen within %ss; caller's screen:\n%s"
                                     % (what, timeout, self.screen.dump()))
            self.pump(0.05)

    def wait_for(self, text, since=0):
        raw = text.encode("cp437")
        self.wait_until(lambda: raw in bytes(self.screen.raw[since:]), repr(text))

    def send(self, text):
        self.child.send(text.encode("cp437"))

    def run_peer(self, argv, cwd, timeout=DEFAULT_TIMEOUT):
        """Runs rz on the pty's master, as a terminal program hands its line to a transfer."""
        proc = subprocess.Popen(argv, cwd=cwd, stdin=self.child.child_fd,
                                stdout=self.child.child_fd, stderr=subprocess.DEVNULL)
        try:
            return proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            raise AssertionError("%s did not end within %ss" % (argv[0], timeout))


class InstalledDoorTestCase(unittest.TestCase):
    """Skips unless what the tests need is installed; gives each test a scratch folder."""

    @classmethod
    def setUpClass(cls):
        harness.door_program()  # skips when the door is not built
        missing = [p for p in ("make", "rz", "zip", "unzip", "man", "dpkg-deb")
                   if shutil.which(p) is None]
        if missing:
            raise unittest.SkipTest("not installed: " + " ".join(missing))

    def setUp(self):
        tmp = tempfile.TemporaryDirectory(prefix="bk-install-")
        self.addCleanup(tmp.cleanup)
        self.tmp = tmp.name

    def node_folder(self):
        """A fresh node folder, named by its absolute path, with a configuration file whose
        drop-file folder is that same absolute path, and a DOOR.SYS for a caller on COM0 (the BBS
        runs the door on a pty and says so with BOARDKEEP_LINE=stdio)."""
        node = os.path.join(self.tmp, "bbs", "node1")
        os.makedirs(node)
        write_config(node, bbs_type="GAP", drop_path=node)
        write_door_sys(node, name="CARL CALLER", port="COM0:", speed=0, level=10)
        self.assertEqual(sorted(os.listdir(node)), ["DOOR.SYS", "boardkeep.cfg"])
        return node

    def serve_list_download(self, door):
        """A caller on the door's standard I/O, as a BBS's pty gives it, through the title and
        the menu to a ZModem list download with real rz and out with Q: the archiver and the
        protocol program are the stand-ins next to `door`, found from the default table."""
        node = self.node_folder()
        received = os.path.join(self.tmp, "caller")
        os.mkdir(received)
        child = pexpect.spawn(door, [os.path.join(node, "boardkeep.cfg")], cwd=node,
                              env=environment({"BOARDKEEP_LINE": "stdio"}),
                              dimensions=(ROWS, COLUMNS), encoding=None, echo=False)
        self.addCleanup(lambda: child.close(force=True))
        caller = PtyCaller(child)
        caller.wait_until(lambda: "pause" in caller.screen.text().lower(), "the pause prompt")
        caller.send(" ")
        caller.wait_for("Quit to BBS")

        mark = caller.mark()
        caller.send("X")
        caller.wait_for("YModem-G", since=mark)
        caller.send("D")
        caller.wait_until(lambda: ZRQINIT in bytes(caller.screen.raw[mark:]), "the door's sz")
        self.assertEqual(caller.run_peer(["rz"], received), 0)
        # What the caller got is the list of the door's data file, packed by zip.
        unzipped = subprocess.run(["unzip", "-p", os.path.join(received, "bbslist.zip"),
                                   "Bkeep.Lst"], stdout=subprocess.PIPE, check=True).stdout
        self.assertIn(b"BBSList created with BoardKeep v1.4", unzipped)
        self.assertIn(b"BoardKeep Support", unzipped)  # the built-in listings' Info By

        mark = caller.mark()
        caller.wait_for("Quit to BBS", since=mark)
        caller.send("Q")
        deadline = time.monotonic() + DEFAULT_TIMEOUT
        while child.isalive() and time.monotonic() < deadline:
            caller.pump(0.05)
        child.wait()
        self.assertEqual(child.exitstatus, 0)
        # Only what the door makes in its working folder; nothing was made by hand.
        self.assertFalse(os.path.exists(os.path.join(node, "drive_c")))
        for name in ("BrdKeep.Dat", "Color.Dat", "Protos.Dat"):
            self.assertTrue(os.path.isfile(os.path.join(node, name)), name)


class MakeInstallTest(InstalledDoorTestCase):
    """`make install DESTDIR=<tmp>` with the default prefix, and the installed files alone."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls._stage = tempfile.TemporaryDirectory(prefix="bk-destdir-")
        cls.prefix = os.path.join(cls._stage.name, "usr", "local")
        try:
            make("install", "DESTDIR=" + cls._stage.name)
        except BaseException:
            cls._stage.cleanup()
            raise
        cls.door = os.path.join(cls.prefix, "bin", "boardkeep")

    @classmethod
    def tearDownClass(cls):
        cls._stage.cleanup()

    def run_door(self, *args, cwd=None):
        return subprocess.run([self.door] + list(args), cwd=cwd or self.tmp,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=environment({}),
                              timeout=DEFAULT_TIMEOUT)

    def test_installs_the_door_tools_stand_ins_manual_and_documents(self):
        for path in [["bin", "boardkeep"], ["lib", "boardkeep", "dsz"],
                     ["lib", "boardkeep", "pkzip"]] + [["bin", "boardkeep-" + t] for t in TOOLS]:
            self.assertTrue(os.access(os.path.join(self.prefix, *path), os.X_OK), path)
        self.assertFalse(any(os.path.exists(os.path.join(self.prefix, "bin", t)) for t in TOOLS))
        doc = os.path.join(self.prefix, "share", "doc", "boardkeep")
        with open(os.path.join(harness.source_dir(), "README.md"), "rb") as a, \
                open(os.path.join(doc, "README.md"), "rb") as b:
            self.assertEqual(a.read(), b.read())
        examples = os.path.join(harness.source_dir(), "examples")
        for folder, _, files in os.walk(examples):
            for name in files:
                relative = os.path.relpath(os.path.join(folder, name), examples)
                self.assertTrue(os.path.isfile(os.path.join(doc, "examples", relative)), relative)
        self.assertTrue(os.path.isfile(os.path.join(self.prefix, "share", "man", "man1",
                                                    "boardkeep.1.gz")))

    def test_installed_tools_do_and_print_what_the_built_ones_do(self):
        for tool in TOOLS:
            with self.subTest(tool=tool):
                results = []
                for program in (os.path.join(harness.build_dir(), "tools", tool),
                                os.path.join(self.prefix, "bin", "boardkeep-" + tool)):
                    folder = tempfile.mkdtemp(dir=self.tmp)
                    run = subprocess.run([program], cwd=folder, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                         timeout=DEFAULT_TIMEOUT)
                    made = {}
                    for name in sorted(os.listdir(folder)):
                        with open(os.path.join(folder, name), "rb") as f:
                            made[name] = f.read()
                    results.append((run.returncode, run.stdout, made))
                self.assertTrue(results[0][1], "the tool printed nothing")
                self.assertEqual(results[0], results[1])

    def test_local_logon_from_a_fresh_node_folder(self):
        node = self.node_folder()
        door = Door(node, program=self.door, args=(os.path.join(node, "boardkeep.cfg"), "/L"),
                    env={"BOARDKEEP_DRIVE_C": None})
        self.addCleanup(door.close)
        door.wait_for("Please enter your name:")
        door.type("Sam Sysop\r")
        wait_for_pause(door, door.console)
        door.type(" ")
        door.wait_for("Quit to BBS")
        door.type("Q")
        self.assertEqual(door.wait_exit(), 0)
        for name, size in (("BrdKeep.Dat", 5300), ("Color.Dat", 17), ("Protos.Dat", 4868)):
            self.assertEqual(os.path.getsize(os.path.join(node, name)), size, name)

    def test_stdio_caller_downloads_the_list_through_the_installed_stand_ins(self):
        self.serve_list_download(self.door)

    def test_help_version_and_an_unknown_option(self):
        empty = os.path.join(self.tmp, "cwd")
        os.mkdir(empty)

        help_run = self.run_door("--help", cwd=empty)
        self.assertEqual(help_run.returncode, 0)
        self.assertEqual(help_run.stderr, b"")
        usage = help_run.stdout.decode("ascii")
        for form in ("boardkeep CONFIG-FILE ", "boardkeep CONFIG-FILE /L", "--version"):
            self.assertIn(form, usage)
        for keyword in ("GAP", "PCB", "SF", "RBBS", "WC", "TRIBBS", "WWIV", "DOOR32"):
            self.assertRegex(usage, r"\b%s\b" % keyword)
        self.assertEqual(undocumented(door_variables(), usage), [])
        self.assertLessEqual(max(len(line) for line in usage.splitlines()), 80)

        version = self.run_door("--version", cwd=empty)
        self.assertEqual(version.returncode, 0)
        self.assertEqual(version.stdout.decode("ascii"),
                         "BoardKeep 1.4 (build %s)\n" % build_version())

        for option in ("--bogus", "--HELP", "--"):
            with self.subTest(option=option):
                refused = self.run_door("boardkeep.cfg", option, cwd=empty)
                self.assertEqual(refused.returncode, 2)
                self.assertEqual(refused.stdout, b"")
                message = refused.stderr.decode("ascii")
                self.assertIn("'%s'" % option, message.splitlines()[0])
                self.assertIn(usage, message)
        # None of these started the door: nothing was made in its working folder.
        self.assertEqual(os.listdir(empty), [])

    def test_manual_page_renders_without_warnings_and_covers_the_door(self):
        page = os.path.join(self.prefix, "share", "man", "man1", "boardkeep.1.gz")
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", LANG="C.UTF-8", MANPAGER="cat",
                   PAGER="cat")
        shown = subprocess.run(["man", "--warnings", "-l", page], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=env, timeout=DEFAULT_TIMEOUT)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertEqual(shown.stderr.decode(), "")
        text = shown.stdout.decode("utf-8")
        for section in ("NAME", "SYNOPSIS", "OPTIONS", "CONFIGURATION FILE", "ENVIRONMENT",
                        "FILES", "EXIT STATUS", "BBS SET-UP", "SEE ALSO"):
            self.assertRegex(text, r"(?m)^%s$" % re.escape(section))
        for bbs in ("Synchronet", "Mystic", "ENiGMA\u00bd", "WWIV"):
            self.assertIn(bbs, text)
        for name in ("boardkeep-convmid", "boardkeep-convold", "boardkeep-listimport",
                     "boardkeep-export", "boardkeep-check", "examples"):
            self.assertIn(name, text)
        self.assertEqual(undocumented(door_variables(), text), [])
        # The installed page is the one in the source tree.
        with gzip.open(page) as a, open(os.path.join(harness.source_dir(), "man",
                                                     "boardkeep.1"), "rb") as b:
            self.assertEqual(a.read(), b.read())


class MakeUninstallTest(InstalledDoorTestCase):

    def test_uninstall_removes_what_install_put_under_the_prefix(self):
        stage = os.path.join(self.tmp, "stage")
        prefix = os.path.join(stage, "opt", "bk")
        make("install", "PREFIX=/opt/bk", "DESTDIR=" + stage)
        self.assertTrue(os.access(os.path.join(prefix, "bin", "boardkeep"), os.X_OK))
        self.assertTrue(os.access(os.path.join(prefix, "lib", "boardkeep", "dsz"), os.X_OK))
        # A program of someone else's in the same bin folder.
        other = os.path.join(prefix, "bin", "other-door")
        with open(other, "w") as f:
            f.write("#!/bin/sh\n")

        make("uninstall", "PREFIX=/opt/bk", "DESTDIR=" + stage)
        left = sorted(os.path.relpath(os.path.join(folder, name), prefix)
                      for folder, _, files in os.walk(prefix) for name in files)
        self.assertEqual(left, ["bin/other-door"])
        for folder in (["lib", "boardkeep"], ["share", "doc", "boardkeep"]):
            self.assertFalse(os.path.exists(os.path.join(prefix, *folder)), folder)


class DebianPackageTest(InstalledDoorTestCase):
    """`make package`: the .deb's name and fields, and its door run from the unpacked files."""

    def test_package_unpacked_runs_as_a_bbs_runs_it(self):
        make("package")
        arch = subprocess.run(["dpkg", "--print-architecture"], stdout=subprocess.PIPE,
                              check=True).stdout.decode().strip()
        deb = os.path.join(harness.build_dir(), "boardkeep_%s_%s.deb" % (build_version(), arch))
        self.assertTrue(os.path.isfile(deb), deb)

        def field(name):
            return subprocess.run(["dpkg-deb", "-f", deb, name], stdout=subprocess.PIPE,
                                  check=True).stdout.decode().strip()
        self.assertEqual(field("Package"), "boardkeep")
        self.assertEqual(field("Version"), build_version())
        self.assertEqual(field("Architecture"), arch)
        depends = [d.split()[0] for d in field("Depends").split(", ")]
        # The programs the stand-ins run, and the libraries the binaries link.
        for package in ("lrzsz", "zip", "libc6", "libstdc++6", "libncursesw6", "libsqlite3-0",
                        "libssh-4", "libcurl4"):
            self.assertIn(package, depends)
        self.assertIn("door program for bulletin-board systems", field("Description"))

        unpacked = os.path.join(self.tmp, "root")
        subprocess.run(["dpkg-deb", "-x", deb, unpacked], check=True)
        self.assertEqual(os.listdir(unpacked), ["usr"])
        for path in [["bin", "boardkeep"], ["lib", "boardkeep", "dsz"],
                     ["lib", "boardkeep", "pkzip"]] + [["bin", "boardkeep-" + t] for t in TOOLS]:
            self.assertTrue(os.access(os.path.join(unpacked, "usr", *path), os.X_OK), path)
        self.serve_list_download(os.path.join(unpacked, "usr", "bin", "boardkeep"))

    def test_package_is_lintian_clean_with_a_manual_page_for_every_program(self):
        if shutil.which("lintian") is None:
            self.skipTest("not installed: lintian")
        make("package")
        arch = subprocess.run(["dpkg", "--print-architecture"], stdout=subprocess.PIPE,
                              check=True).stdout.decode().strip()
        deb = os.path.join(harness.build_dir(), "boardkeep_%s_%s.deb" % (build_version(), arch))
        checked = subprocess.run(["lintian", "--fail-on", "error,warning", deb],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 timeout=MAKE_TIMEOUT)
        tags = [line for line in checked.stdout.decode(errors="replace").splitlines()
                if re.match(r"[EW]: ", line)]
        self.assertEqual(tags, [])
        self.assertEqual(checked.returncode, 0, checked.stderr.decode(errors="replace"))

        unpacked = os.path.join(self.tmp, "root")
        subprocess.run(["dpkg-deb", "-x", deb, unpacked], check=True)
        usr = os.path.join(unpacked, "usr")
        programs = sorted(os.listdir(os.path.join(usr, "bin")))
        self.assertEqual(programs, ["boardkeep", "boardkeep-check", "boardkeep-convmid",
                                    "boardkeep-convold", "boardkeep-export", "boardkeep-import",
                                    "boardkeep-listimport"])
        # The checker's systemd units, for the sysop to copy and edit.
        examples = os.path.join(usr, "share", "doc", "boardkeep", "examples")
        for unit in ("boardkeep-check.service", "boardkeep-check.timer"):
            with open(os.path.join(examples, unit)) as f:
                text = f.read()
            self.assertIn("Documentation=man:boardkeep-check(1)", text)
        with open(os.path.join(examples, "boardkeep-check.service")) as f:
            service = f.read()
        self.assertRegex(service, r"(?m)^ExecStart=/usr/bin/boardkeep-check ")
        self.assertTrue(os.access(os.path.join(usr, "bin", "boardkeep-check"), os.X_OK))
        with open(os.path.join(examples, "boardkeep-check.timer")) as f:
            timer = f.read()
        for line in ("OnCalendar=daily", "Persistent=true", "WantedBy=timers.target"):
            self.assertRegex(timer, r"(?m)^%s$" % re.escape(line))
        self.assertRegex(timer, r"(?m)^RandomizedDelaySec=")
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", LANG="C.UTF-8", MANPAGER="cat",
                   PAGER="cat")
        for program in programs:
            with self.subTest(program=program):
                page = os.path.join(usr, "share", "man", "man1", program + ".1.gz")
                shown = subprocess.run(["man", "--warnings", "-l", page], stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, env=env, timeout=DEFAULT_TIMEOUT)
                self.assertEqual((shown.returncode, shown.stderr.decode()), (0, ""))
                text = shown.stdout.decode("utf-8")
                self.assertRegex(text, r"(?m)^NAME\n +%s +- " % re.escape(program))
                for section in ("SYNOPSIS", "DESCRIPTION", "EXIT STATUS"):
                    self.assertRegex(text, r"(?m)^%s$" % section)
        # The copyright file is in the machine-readable form; the changelog names this version.
        doc = os.path.join(usr, "share", "doc", "boardkeep")
        with open(os.path.join(doc, "copyright")) as f:
            self.assertTrue(f.readline().startswith("Format: https://www.debian.org/doc/"))
        with gzip.open(os.path.join(doc, "changelog.gz"), "rt") as f:
            self.assertEqual(f.readline().split()[:2], ["boardkeep", "(%s)" % build_version()])


if __name__ == "__main__":
    unittest.main()
