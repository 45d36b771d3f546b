"""A listing whose texts hold terminal commands (a screen clear, a window title ended by BEL, a
cursor-position request), written into BrdKeep.Dat byte by byte as an old file or another tool
might have left it. A caller on COM1 whose terminal answers cursor requests browses, searches and
downloads the list: the record's control bytes never reach the line or Bkeep.Lst, each shows as
'.', while the door's own colours and cursor moves still do."""

import os
import re
import unittest

import listing_file
from harness import wait_for_pause, write_color_dat, write_door_sys
from test_transfers import ZRQINIT, TransferTestCase, unzip_member

HOSTILE = "\x1b[2J\x1b]0;x\x07\x1b[6n\x01\x7f\u2591"
SHOWN = "Evil.[2J.]0;x..[6n..\u2591"
TEXTS = [name for name, _, kind, _ in listing_file.FIELDS if kind == "s"]
# What the door itself sends: colours, cursor moves, line erase, the clear, and the cursor shown
# again as the door ends.
DOOR_SEQUENCES = re.compile(rb"\x1b\[2J\x1b\[H|\x1b\[[0-9;]*[mHACDK]|\x1b\[\?25h")


def hostile_listing():
    fields = {"RecordNumber": 1, "Nodes": 2, "MinBaud": 2400, "MaxBaud": 14400,
              "PayRequired": 1, "Status": listing_file.STATUS_ENTERED}
    for name in TEXTS:
        fields[name] = "Evil" + HOSTILE
    return listing_file.encode(fields)


def stray_controls(data, allowed=b"\r\n\b\f"):
    """The control bytes of data that are not the door's own sequences or line control."""
    rest = DOOR_SEQUENCES.sub(b"", data)
    return sorted({b for b in rest if (b < 32 or b == 127) and b not in allowed})


class StoredControlsTest(TransferTestCase):

    def start_answering_caller(self, extended, graphics_mode="GR"):
        write_color_dat(self.folder, extended_ansi=1 if extended else 0)
        write_door_sys(self.folder, graphics_mode=graphics_mode)
        self.write_database(hostile_listing())
        door = self.start(args=("boardkeep.cfg",), console="none", caller=True,
                          caller_answers="bbs")
        wait_for_pause(door, door.caller.screen)
        door.caller.send(" ")
        door.wait_for_caller("Quit to BBS")
        return door

    def sent_since(self, door, mark):
        """All the door sent the caller after mark, read once the door has ended: a screen that
        shows may still be mid-way through its last colour change, whose cut-off start would
        look like a stray ESC."""
        self.assertFalse(door.alive())
        return bytes(door.caller.screen.raw[mark:])

    def wait_card(self, door):
        screen = door.caller.screen
        door.wait_until(lambda: "Continue [Y/N/D/?] :" in screen.text(), what="the card",
                        screen=screen)
        self.assertEqual(screen.row(1).rstrip(), "BBS Name       : " + SHOWN, screen.dump())
        for label in ("Sysop Name     : ", "Hours          : ", "Info By        : "):
            self.assertIsNotNone(screen.find(label + SHOWN), screen.dump())

    def wait_search_menu(self, door):
        screen = door.caller.screen
        door.wait_until(lambda: "Quit to Main" in screen.text() and "Continue" not in screen.text(),
                        what="the search menu", screen=screen)

    def test_browse_and_search_send_none_of_the_records_controls(self):
        for look, extended in (("art", True), ("plain", False)):
            with self.subTest(look=look):
                door = self.start_answering_caller(extended)
                mark = len(door.caller.screen.raw)
                door.caller.send("B")
                self.wait_card(door)
                door.caller.send("N")
                door.wait_for_caller("Quit to BBS")
                door.caller.send("S")
                self.wait_search_menu(door)
                door.caller.send("C")
                door.wait_for_caller("board name search")
                door.caller.send("evil\r")
                self.wait_card(door)
                door.caller.send("N")
                self.wait_search_menu(door)
                door.caller.send("Q")
                self.quit(door)
                seen = self.sent_since(door, mark)
                self.assertEqual(stray_controls(seen), [])
                self.assertNotIn(b"\x1b[6n", seen)  # the terminal was never asked to answer
                self.assertIn(b"\x1b[", seen)  # the door's own colours went out

    def test_a_caller_without_ansi_gets_no_escape_at_all(self):
        door = self.start_answering_caller(False, graphics_mode="NG")
        mark = len(door.caller.screen.raw)
        door.caller.send("B")
        self.wait_card(door)
        door.caller.send("N")
        self.quit(door)
        seen = self.sent_since(door, mark)
        self.assertEqual(stray_controls(seen), [])
        self.assertNotIn(b"\x1b", seen)

    def test_the_downloaded_list_holds_no_control_bytes(self):
        door = self.start_answering_caller(True)
        mark = self.choose_protocol(door, "X", "D")
        self.wait_raw(door, ZRQINIT, mark)
        self.assertEqual(door.run_on_line(["rz"], self.caller_dir), 0)
        written = unzip_member(os.path.join(self.caller_dir, "bbslist.zip"), "Bkeep.Lst")
        lines = written.split(b"\r\n")
        self.assertIn(("BBSName        : " + SHOWN).encode("cp437"), lines)
        self.assertEqual(sorted({b for line in lines for b in line if b < 32 or b == 127}), [])
        self.quit(door)


if __name__ == "__main__":
    unittest.main()
