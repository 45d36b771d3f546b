"""Every program shows the one version of BoardKeep, the major and minor number of the project's
VERSION in CMakeLists.txt: the door's --version, title, main menu and setup menu, the converters'
banners and refusals, and the manual pages' headers."""

import gzip
import os
import re
import subprocess
import tempfile
import unittest

import harness
from harness import DEFAULT_TIMEOUT, DoorTestCase, write_color_dat


def project_version():
    """"1.4" of `project(BoardKeep VERSION 1.4.0 ...)`."""
    with open(os.path.join(harness.source_dir(), "CMakeLists.txt")) as f:
        found = re.search(r"project\(BoardKeep VERSION (\d+)\.(\d+)\.", f.read())
    if found is None:
        raise AssertionError("CMakeLists.txt names no project VERSION")
    return "%s.%s" % found.groups()


def run(program, *args, cwd):
    return subprocess.run([program] + list(args), cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=DEFAULT_TIMEOUT)


class VersionTest(DoorTestCase):

    def test_programs_and_manual_pages_print_the_project_version(self):
        version = project_version()
        shown = run(harness.door_program(), "--version", cwd=self.folder)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertRegex(shown.stdout.decode("ascii"),
                         r"^BoardKeep %s \(build [^)]+\)\n$" % re.escape(version))

        for tool, source in (("convmid", "1.3"), ("convold", "1.0")):
            with self.subTest(tool=tool), tempfile.TemporaryDirectory() as folder:
                program = os.path.join(harness.build_dir(), "tools", tool)
                first = run(program, cwd=folder).stdout.decode("ascii").splitlines()
                self.assertEqual(first[0], "BoardKeep %s: version %s to %s data converter"
                                 % (tool, source, version))
                # The first run left its first file converted; the second refuses it.
                again = run(program, cwd=folder).stdout.decode("ascii")
                self.assertRegex(again, r"(?m)^\S+ is already in the %s layout: nothing was "
                                 r"converted\.$" % re.escape(version))

        for page in ("boardkeep.1.gz", "boardkeep-export.1.gz"):
            with self.subTest(page=page):
                with gzip.open(os.path.join(harness.build_dir(), "man", page), "rt") as f:
                    header = f.readline()
                self.assertIn('"BoardKeep %s"' % version, header)

    def test_door_screens_show_the_project_version(self):
        version = project_version()
        write_color_dat(self.folder, extended_ansi=0)
        door = self.start()
        self.local_logon(door)
        door.wait_for("v " + version)
        door.type(" ")
        door.wait_for("Quit to BBS")
        self.assertEqual(door.console.find("BoardKeep v" + version), (17, 1),
                         door.console.dump())
        door.type("z")
        door.wait_for("Quit to Main")
        self.assertEqual(door.console.find("BoardKeep v" + version), (17, 1),
                         door.console.dump())
        self.assertIsNotNone(door.console.find("Setup Protocols"), door.console.dump())


if __name__ == "__main__":
    unittest.main()
