"""A caller on COM1 read by two terminals at once, fed the same bytes: one that follows the ANSI-BBS
rules (SyncTERM, NetRunner: ESC[2J homes the cursor) and one that follows the VT100 rules (xterm,
PuTTY, a terminal's telnet). Every screen of both looks must read the same on both. Then the keys
such terminals send: cursor, function and editing keys do nothing at the menus and prompts, and
Backspace sent as DEL erases."""

import os
import time
import unittest

import listing_file
from harness import DoorTestCase, wait_for_pause, write_color_dat, write_door_sys

SYSOP_LEVEL = 100
LOOKS = (("art", 1), ("plain", 0))
CONTINUE = "Continue [Y/N/D/?] : "

# What terminals send for their cursor, function and editing keys (xterm, PuTTY, the Linux
# console, VT220 keypads), with and without modifiers.
KEY_SEQUENCES = [
    ("up", "\x1b[A"), ("down", "\x1b[B"), ("right", "\x1b[C"), ("left", "\x1b[D"),
    ("up, keypad mode", "\x1bOA"), ("left, keypad mode", "\x1bOD"), ("home", "\x1b[H"),
    ("end", "\x1b[F"), ("home, keypad mode", "\x1bOH"), ("home, vt220", "\x1b[1~"),
    ("end, vt220", "\x1b[4~"), ("insert", "\x1b[2~"), ("delete", "\x1b[3~"),
    ("page up", "\x1b[5~"), ("page down", "\x1b[6~"), ("F1", "\x1bOP"), ("F4", "\x1bOS"),
    ("F1, vt220", "\x1b[11~"), ("F1, linux console", "\x1b[[A"), ("F5", "\x1b[15~"),
    ("F12", "\x1b[24~"), ("shift-F1", "\x1b[1;2P"), ("ctrl-right", "\x1b[1;5C"),
    ("alt-up", "\x1b[1;3A"), ("shift-tab", "\x1b[Z"),
]


def settle(door, quiet=0.6, most=4.0):
    """Pumps the screens until nothing has come for `quiet` seconds, or for `most` seconds at
    the longest (an animated pause never stops drawing)."""
    end = time.monotonic() + most
    last = time.monotonic()
    while time.monotonic() - last < quiet and time.monotonic() < end:
        if door.pump(0.05):
            last = time.monotonic()



def step_on_both(test, door, keys, ready, what, compare=True):
    """Sends keys, waits until `ready` holds on the caller's ANSI-BBS terminal, lets the screens
    settle and, when `compare`, requires the same text and cursor on the VT100 one. The mark in
    the ANSI-BBS terminal's bytes from before the keys."""
    bbs, vt = door.caller.screen, door.caller.vt100
    mark = len(bbs.raw)
    if keys:
        door.caller.send(keys)
    door.wait_until(lambda: len(bbs.raw) > mark and ready(bbs), what=what, screen=bbs)
    settle(door)
    if compare:
        test.assertEqual((vt.text(), vt.cursor()), (bbs.text(), bbs.cursor()),
                         "%s differs.\nANSI-BBS:\n%s\nVT100:\n%s" % (what, bbs.dump(), vt.dump()))
    return mark

class TerminalsTest(DoorTestCase):

    def start_caller(self, extended):
        write_color_dat(self.folder, extended_ansi=extended, sysop_level=SYSOP_LEVEL)
        write_door_sys(self.folder, level=SYSOP_LEVEL)
        door = self.start(args=("boardkeep.cfg",), console="none", caller=True)
        self.bbs, self.vt = door.caller.screen, door.caller.vt100
        wait_for_pause(door, self.bbs)
        # The first listing, as the door wrote it on its first start: the one browsing shows
        # first, and the one the searches look for by the first word of its name.
        records, _ = listing_file.read_all(os.path.join(self.folder, "BrdKeep.Dat"))
        self.first = listing_file.decode(records[0])[0]
        self.word = self.first["BoardName"].split()[0].lower()
        self.assertGreaterEqual(len(self.word), 6)
        return door

    def step(self, door, keys, ready, what):
        """Sends keys, waits until `ready` holds for what the door drew after them (on the
        ANSI-BBS terminal), lets the screen settle and requires the same text and cursor on the
        VT100 terminal."""
        mark = len(self.bbs.raw)
        if keys:
            door.caller.send(keys)
        door.wait_until(lambda: len(self.bbs.raw) > mark and ready(self.bbs), what=what,
                        screen=self.bbs)
        settle(door)
        self.assert_same(what)

    def assert_same(self, what):
        self.assertEqual(
            (self.vt.text(), self.vt.cursor()), (self.bbs.text(), self.bbs.cursor()),
            "%s differs.\nANSI-BBS terminal:\n%s\nVT100 terminal:\n%s"
            % (what, self.bbs.dump(), self.vt.dump()))

    def test_every_screen_reads_the_same_on_both_kinds_of_terminal(self):
        def shows(text):
            return lambda screen: text in screen.text()

        for look, extended in LOOKS:
            with self.subTest(look=look):
                door = self.start_caller(extended)
                settle(door)
                self.assertIn("1.4", self.bbs.text())
                self.assert_same("the title")
                self.step(door, " ", shows("Quit to BBS"), "the main menu")
                self.step(door, "B", shows(CONTINUE), "a card while browsing")
                self.step(door, "N", shows("Quit to BBS"), "the main menu again")
                self.step(door, "S", shows("Quit to Main"), "the search menu")
                self.step(door, "C", shows("Enter string for board name search"),
                          "the search box")
                self.step(door, self.word + "\r", shows(CONTINUE), "a card found by the search")
                self.step(door, "N", shows("Quit to Main"), "the search menu again")
                self.step(door, "Q", shows("Quit to BBS"), "the main menu after the search")
                self.step(door, "E", shows("Enter string for board name search"),
                          "the edit's search box")
                self.step(door, self.word + "\r", shows("Edit this Entry [Y/N]"),
                          "the listing offered for editing")
                self.step(door, "Y", shows("X> Exit and Save"), "the entry form")
                self.step(door, "X", shows("Save Listing [Y/N]"), "the save question")
                self.step(door, "N", shows("Quit to BBS"), "the main menu after the form")
                self.step(door, "Z", shows("Quit"), "the setup menu")
                self.assertIn("Ext", self.bbs.text())
                self.step(door, "Q", shows("Quit to BBS"), "the main menu after the setup")
                self.step(door, "Q", shows("Compiled"), "the exit notice")
                self.assertEqual(door.wait_exit(), 0)
                settle(door)
                self.assert_same("the closing notice")
                door.close()

    def test_terminal_keys_do_nothing_at_menus_and_prompts(self):
        door = self.start_caller(0)
        door.caller.send(" ")
        door.wait_for_caller("Quit to BBS")

        def send_every_sequence():
            for _, keys in KEY_SEQUENCES:
                door.caller.send(keys)  # one key a write, as a terminal sends it
                door.pump(0.02)
            settle(door)

        # At the main menu: "ESC [ A" is no Add, "ESC [ B" no browse, "ESC [ D" no delete.
        settle(door)
        menu = self.bbs.text()
        send_every_sequence()
        self.assertEqual(self.bbs.text(), menu)
        self.assertEqual(self.bbs.cursor(), (39, 16))

        # At the Continue prompt: nothing answers it until a real key does.
        door.caller.send("B")
        door.wait_for_prompt(CONTINUE, screen=self.bbs)
        settle(door)
        card = self.bbs.text()
        send_every_sequence()
        self.assertEqual(self.bbs.text(), card)
        door.caller.send("N")
        door.wait_for_prompt("Which : ", screen=self.bbs)

        # In a text field: the keys type nothing, DEL erases as backspace does.
        door.caller.send("S")
        door.wait_for_prompt("Search For : ", screen=self.bbs)
        door.caller.send("C")
        prompt = "Enter string for board name search(ENTER to quit) : "
        door.wait_for_prompt(prompt, screen=self.bbs)
        door.caller.send(self.word[:4] + "zz\x7f\x7f")
        send_every_sequence()
        door.caller.send(self.word[4] + "q\x7f" + self.word[5:])
        door.wait_until(lambda: self.bbs.at_prompt(prompt + self.word), screen=self.bbs,
                        what="the field holding " + self.word)
        door.caller.send("\r")
        door.wait_for_prompt(CONTINUE, screen=self.bbs)
        self.assertIn("BBS Name       : " + self.first["BoardName"], self.bbs.text())
        door.caller.send("N")
        door.wait_for_prompt("Search For : ", screen=self.bbs)

        # The speed field echoes digits only, whatever else comes; DEL erases there too.
        door.caller.send("H")
        prompt = "Enter LOWEST baudrate to search for "
        door.wait_until(lambda: prompt in self.bbs.text(), screen=self.bbs, what=prompt)
        settle(door)
        col, row = self.bbs.cursor()
        door.caller.send("2")
        send_every_sequence()
        door.caller.send("x5\x7f4-00")
        door.wait_until(lambda: self.bbs.row(row)[col - 1:].rstrip() == "2400", screen=self.bbs,
                        what="the digits 2400 alone")
        self.assert_same("the speed field")
        door.caller.send("\r")
        door.wait_for_prompt(CONTINUE, screen=self.bbs)  # a board that takes 2400
        door.caller.drop_carrier()
        self.assertEqual(door.wait_exit(timeout=300), 0)

    def test_a_listing_whose_ad_is_missing_starts_no_transfer(self):
        door = self.start_caller(0)
        door.caller.send(" ")
        door.wait_for_caller("Quit to BBS")
        self.assertFalse(os.path.exists(os.path.join(self.folder, "ADS")))
        door.caller.send("B")
        door.wait_for_prompt(CONTINUE, screen=self.bbs)
        self.assertTrue(self.first["AdFile"])
        self.assertIn("Attached File  : " + self.first["AdFile"], self.bbs.text())
        mark = len(self.bbs.raw)
        door.caller.send("D")
        door.wait_for_caller("No ad available to download!")
        door.wait_for_prompt(CONTINUE, screen=self.bbs, since=mark)
        self.assertNotIn("ZModem", self.bbs.text())
        self.assertNotIn(b"**\x18B00", bytes(self.bbs.raw[mark:]))
        door.caller.send("N")
        door.wait_for_prompt("Which : ", screen=self.bbs)
        door.caller.send("Q")
        self.assertEqual(door.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
