"""The services store beside BrdKeep.Dat under the real door: a sysop's edit that renames a
built-in listing saves as always whether BrdKeep.Svc is missing, full of garbage or a FIFO. A
missing store is not made by the edit (nothing was typed for the services); a damaged one is left
as it is, and the door's log says so once."""

import os
import stat
import unittest

import listing_file
from harness import DoorTestCase, write_color_dat, write_door_sys
from test_listing_changes import ART_PROMPT, RECORD, YES_NO, Caller

SYSOP_LEVEL = 100
SVC = "BrdKeep.Svc"
GARBAGE = b"not a database " * 300


class ServicesStoreTest(DoorTestCase):

    def records(self):
        with open(os.path.join(self.folder, "BrdKeep.Dat"), "rb") as f:
            data = f.read()
        return [data[i:i + RECORD] for i in range(0, len(data), RECORD)]

    def log_lines(self):
        path = os.path.join(self.folder, "BoardKeep.log")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            return f.read().splitlines()

    def rename_record_four(self, new_name):
        write_door_sys(self.folder, name="SAM SYSOP", level=SYSOP_LEVEL)
        door = self.start(args=("boardkeep.cfg",), console="none", caller=True,
                          env={"BOARDKEEP_LOG": "BoardKeep.log"})
        caller = Caller(door)
        caller.pause()
        caller.wait_menu()
        old_name = listing_file.decode(self.records()[3])[0]["BoardName"]
        caller.send("E")
        caller.wait_prompt(ART_PROMPT)
        caller.send(old_name[:11] + "\r")
        caller.key("Edit this Entry " + YES_NO, "Y")
        caller.key("Which : ", "A")
        caller.answer("BBS Name : ", new_name)
        caller.key("Which : ", "X")
        caller.key("Save Listing " + YES_NO, "Y")
        caller.wait_menu()
        caller.send("Q")
        self.assertEqual(door.wait_exit(), 0)

    def test_an_edit_saves_whatever_state_the_store_is_in(self):
        def garbage(path):
            with open(path, "wb") as f:
                f.write(GARBAGE)

        cases = [("missing", None, 0), ("garbage", garbage, 1), ("a FIFO", os.mkfifo, 1)]
        for what, make, store_lines in cases:
            with self.subTest(what):
                self.tearDown()
                self.setUp()
                write_color_dat(self.folder, extended_ansi=1, sysop_level=SYSOP_LEVEL)
                path = os.path.join(self.folder, SVC)
                if make is not None:
                    make(path)
                self.rename_record_four("Renamed Board " + what)
                self.assertEqual(listing_file.decode(self.records()[3])[0]["BoardName"],
                                 "Renamed Board " + what)
                lines = [l for l in self.log_lines() if " STORE " in l]
                self.assertEqual(len(lines), store_lines, self.log_lines())
                if make is None:
                    self.assertFalse(os.path.exists(path))
                elif make is os.mkfifo:
                    self.assertTrue(stat.S_ISFIFO(os.stat(path).st_mode))
                    self.assertIn("BrdKeep.Svc: not a regular file", lines[0])
                else:
                    with open(path, "rb") as f:
                        self.assertEqual(f.read(), GARBAGE)
                    self.assertIn("BrdKeep.Svc: reading the store failed", lines[0])


if __name__ == "__main__":
    unittest.main()
