"""scripts/run-local.sh, what `make run` starts: the working folder it prepares on first use and a
local session in it that Q ends with exit code 0."""

import os
import tempfile
import unittest

import harness
from harness import Door, wait_for_pause


class RunLocalTest(unittest.TestCase):

    def setUp(self):
        harness.door_program()  # skips when the door is not built
        self._tmp = tempfile.TemporaryDirectory(prefix="bk-run-")
        self.run_dir = os.path.join(self._tmp.name, "run")
        self.script = os.path.join(harness.source_dir(), "scripts", "run-local.sh")

    def tearDown(self):
        self._tmp.cleanup()

    def session(self):
        door = Door(self._tmp.name, argv=["/bin/bash", self.script, harness.build_dir()],
                    env={"BK_RUN_DIR": self.run_dir})
        try:
            door.wait_for("Please enter your name:")
            door.type("Sam Sysop\r")
            wait_for_pause(door, door.console)
            door.type(" ")
            door.wait_for("Quit to BBS")
            door.type("Q")
            return door.wait_exit()
        finally:
            door.close()

    def test_first_run_prepares_the_folder_and_quits_cleanly(self):
        self.assertEqual(self.session(), 0)
        with open(os.path.join(self.run_dir, "boardkeep.cfg"), "rb") as f:
            lines = f.read().split(b"\r\n")
        self.assertEqual(lines[0], b"GAP")
        self.assertEqual(lines[1], b".")
        self.assertEqual(lines[4], b"0")
        self.assertTrue(os.path.isdir(os.path.join(self.run_dir, "ADS")))
        for name, size in (("BrdKeep.Dat", 5300), ("Color.Dat", 17), ("Protos.Dat", 4868)):
            self.assertEqual(os.path.getsize(os.path.join(self.run_dir, name)), size, name)
        build = harness.build_dir()
        for tool, link in (("dsz", "bbs/protocol/dsz.exe"), ("pkzip", "bbs/utils/pkzip.exe")):
            built = os.path.join(build, "compat", tool)
            path = os.path.join(self.run_dir, "drive_c", link)
            if os.access(built, os.X_OK):
                self.assertEqual(os.path.realpath(path), os.path.realpath(built))

    def test_second_run_keeps_the_sysops_configuration(self):
        os.makedirs(self.run_dir)
        config = b"GAP\r\n.\r\nMy Board\r\nMe\r\n0\r\n"
        with open(os.path.join(self.run_dir, "boardkeep.cfg"), "wb") as f:
            f.write(config)
        self.assertEqual(self.session(), 0)
        with open(os.path.join(self.run_dir, "boardkeep.cfg"), "rb") as f:
            self.assertEqual(f.read(), config)


if __name__ == "__main__":
    unittest.main()
