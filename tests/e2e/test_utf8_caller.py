"""A caller whose terminal speaks UTF-8 (BOARDKEEP_CHARSET=utf8): the door's code page 437 reaches
it as UTF-8 on both kinds of terminal, and what it types in UTF-8 is stored as code page 437. The
name from the drop file, UTF-8 with a terminal command in it, is stored clean. Then the auto probe
with a terminal that answers as a UTF-8 one, one that answers as a code page 437 one, one that
never answers, and one without ANSI."""

import os
import time
import unittest

import listing_file
from harness import DoorTestCase, card_rows, wait_for_pause, write_color_dat, write_door_sys

CONTINUE = "Continue [Y/N/D/?] : "
YES_NO = "[Y/N] : "
NAME_IN_DROP_FILE = "Jos\u00e9 M\u00fcller\x1b[2J\x07"
NAME = "Jos\u00e9 M\u00fcller[2J"  # as the door keeps it: converted, without the controls
BOARD = "Caf\u00e9 \u00c5rhus \u2551 Nord"  # accents and a line character, all in code page 437


def write_utf8_door_sys(folder, name, **kwargs):
    """A DOOR.SYS whose caller's name (line 10) is written in UTF-8, as a Linux BBS may."""
    write_door_sys(folder, name="NAME-PLACEHOLDER", **kwargs)
    path = os.path.join(folder, "DOOR.SYS")
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(data.replace(b"NAME-PLACEHOLDER", name.encode("utf-8")))


class Utf8CallerTest(DoorTestCase):

    def start_caller(self, env, charset, answers=None, extended=1, graphics_mode="GR"):
        write_color_dat(self.folder, extended_ansi=extended, sysop_level=100)
        write_utf8_door_sys(self.folder, NAME_IN_DROP_FILE, graphics_mode=graphics_mode)
        return self.start(args=("boardkeep.cfg",), console="none", caller=True,
                          caller_charset=charset, caller_answers=answers,
                          env={"BOARDKEEP_CHARSET": env})

    def records(self):
        records, fragment = listing_file.read_all(os.path.join(self.folder, "BrdKeep.Dat"))
        self.assertEqual(fragment, 0)
        return records

    def test_a_utf8_caller_browses_searches_and_adds(self):
        door = self.start_caller("utf8", "utf-8")
        bbs, vt = door.caller.screen, door.caller.vt100
        wait_for_pause(door, bbs)
        # The art title's line characters arrive as UTF-8 on both terminals.
        door.wait_until(lambda: "\u2553\u2500\u2500\u2510" in vt.text(), screen=vt,
                        what="the lettering in UTF-8")
        self.assertIn("\u25a0", bbs.text())  # the pause's small squares
        door.caller.send(" ")
        door.wait_until(lambda: "Q - Quit to BBS" in bbs.text() and bbs.cursor() == (36, 17),
                        screen=bbs, what="the main menu")
        self.assertIn("\u00bb\u00bb", bbs.text())
        first = listing_file.decode(self.records()[0])[0]

        # Browse: the card as a code page 437 caller reads it, only in UTF-8.
        door.caller.send("B")
        door.wait_for_prompt(CONTINUE, screen=bbs)
        rows = card_rows(first)
        self.assertEqual([bbs.row(r).rstrip() for r in range(1, len(rows) + 1)], rows)
        door.caller.send("N")
        door.wait_until(lambda: "Q - Quit to BBS" in bbs.text(), screen=bbs, what="the menu")

        # Add a listing with accents typed in UTF-8; the stored bytes are code page 437.
        mark = len(bbs.raw)
        door.caller.send("A")
        answers = [("Area Code : ", "757"), ("Exchange : ", "555"),
                   ("Last Four Digits : ", "0142"), ("Board Name : ", BOARD),
                   ("Sysop name : ", "Ren\u00e9e \u00c7elik"), ("Number of Nodes : ", "2"),
                   ("City : ", "\u00c5rhus"), ("State : ", "Jylland"), ("Hours : ", "24"),
                   ("Min Baud : ", "2400"), ("Max Baud : ", "9600"),
                   ("Online Storage : ", "1 GB"), ("Network(s) : ", "Fido\u00b7Net"),
                   ("Software NAME : ", "Mystic"), ("Version : ", "1.12"),
                   ("Cmptr(s) Suppt'd : ", "PC")]
        for label, text in answers:
            door.wait_for_prompt(label, screen=bbs, since=mark)
            mark = len(bbs.raw)
            door.caller.send(text + "\r")
        door.wait_for_prompt("Pay req'd " + YES_NO, screen=bbs, since=mark)
        door.caller.send("N")
        for _ in range(5):
            door.wait_for_prompt(" " * 18 + ": ", screen=bbs, since=mark)
            mark = len(bbs.raw)
            door.caller.send("\u00a1Hola, \u00bfqu\u00e9 tal?\r")
        door.wait_for_prompt("Upload Ad " + YES_NO, screen=bbs, since=mark)
        door.caller.send("N")
        door.wait_for_prompt("Which : ", screen=bbs)
        self.assertIn("A> BBS Name       : " + BOARD, bbs.text())
        self.assertEqual(bbs.text(), vt.text())
        door.caller.send("X")
        door.wait_for_prompt("Save Listing " + YES_NO, screen=bbs)
        door.caller.send("Y")
        door.wait_until(lambda: "Q - Quit to BBS" in bbs.text() and bbs.cursor() == (36, 17),
                        screen=bbs, what="the menu after the add")
        added = self.records()[-1]
        stored = listing_file.decode(added)[0]
        self.assertEqual(added[2:3 + len(BOARD)], bytes([len(BOARD)]) + BOARD.encode("cp437"))
        self.assertEqual(stored["SysopName"], "Ren\u00e9e \u00c7elik")
        self.assertEqual(stored["City"], "\u00c5rhus")
        self.assertEqual(stored["Comment1"], "\u00a1Hola, \u00bfqu\u00e9 tal?")
        self.assertEqual(added[1250:1250 + len(NAME)], NAME.encode("cp437"))
        self.assertEqual(stored["InfoBy"], NAME)

        # Search by the accented name: the card shows it and its owner as they were typed.
        door.caller.send("S")
        door.wait_until(lambda: "Q - Quit to Main" in bbs.text(), screen=bbs,
                        what="the search menu")
        door.caller.send("C")
        door.wait_until(lambda: "board name search" in bbs.text(), screen=bbs,
                        what="the search box")
        door.caller.send("caf\u00e9 \u00c5r\r")  # upper-cased as a-z only, as always
        door.wait_for_prompt(CONTINUE, screen=bbs)
        self.assertIn("BBS Name       : " + BOARD, bbs.text())
        self.assertIn("Info By        : " + NAME, bbs.text())
        self.assertEqual(bbs.text(), vt.text())
        door.caller.send("N")
        door.wait_until(lambda: "Q - Quit to Main" in bbs.text(), screen=bbs,
                        what="the search menu")
        door.caller.send("Q")
        door.wait_until(lambda: "Q - Quit to BBS" in bbs.text(), screen=bbs, what="the menu")
        door.caller.send("Q")
        self.assertEqual(door.wait_exit(), 0)
        # Everything the caller got was UTF-8; no code page 437 byte slipped through.
        text = bytes(bbs.raw).decode("utf-8")
        self.assertTrue("\ufffd" not in text and "\u256c" in text, "not UTF-8 throughout")

    def add_listing(self, door, screen, city, last_four):
        """Adds a listing (phone 757-555-last_four) from the main menu with `city` typed as the
        caller's terminal encodes it; returns the record as stored."""
        mark = len(screen.raw)
        door.caller.send("A")
        answers = [("Area Code : ", "757"), ("Exchange : ", "555"),
                   ("Last Four Digits : ", last_four), ("Board Name : ", "Costa Board"),
                   ("Sysop name : ", "Ana"), ("Number of Nodes : ", "2"), ("City : ", city),
                   ("State : ", "Andaluc\u00eda"), ("Hours : ", "24"), ("Min Baud : ", "2400"),
                   ("Max Baud : ", "9600"), ("Online Storage : ", "1 GB"),
                   ("Network(s) : ", "FidoNet"), ("Software NAME : ", "Mystic"),
                   ("Version : ", "1.12"), ("Cmptr(s) Suppt'd : ", "PC")]
        for label, text in answers:
            door.wait_for_prompt(label, screen=screen, since=mark)
            mark = len(screen.raw)
            door.caller.send(text + "\r")
        door.wait_for_prompt("Pay req'd " + YES_NO, screen=screen, since=mark)
        door.caller.send("N")
        door.caller.send("\r" * 5)
        door.wait_for_prompt("Upload Ad " + YES_NO, screen=screen)
        door.caller.send("N")
        door.wait_for_prompt("Which : ", screen=screen)
        door.caller.send("X")
        door.wait_for_prompt("Save Listing " + YES_NO, screen=screen)
        door.caller.send("Y")
        door.wait_until(lambda: "Q - Quit to BBS" in screen.text() and screen.cursor() == (36, 17),
                        screen=screen, what="the menu after the add")
        return listing_file.decode(self.records()[-1])[0]

    def test_utf8_typed_under_the_default_and_under_cp437_is_stored_as_its_characters(self):
        # The variable unset: the probe finds the UTF-8 terminal. Set to cp437: the door keeps
        # code page 437 output, but what the terminal types as whole UTF-8 characters is still
        # read as those characters, never stored as their bytes.
        for setting, picked, last_four in ((None, "utf8", "0142"), ("cp437", "cp437", "0143")):
            with self.subTest(BOARDKEEP_CHARSET=setting):
                door = self.start_caller(setting, "utf-8", answers="vt100")
                screen = door.caller.vt100
                wait_for_pause(door, screen)
                raw = bytes(screen.raw)
                self.assertEqual(b"\x1b[6n" in raw, setting is None)
                self.assertEqual(b"\xd6\xc4\xc4\xbf" in raw, picked == "cp437")
                door.caller.send(" ")
                door.wait_until(lambda: "Q - Quit to BBS" in screen.text(), screen=screen,
                                what="the main menu")
                stored = self.add_listing(door, screen, "M\u00e1laga", last_four)
                self.assertEqual(stored["City"], "M\u00e1laga")
                self.assertEqual(stored["State"], "Andaluc\u00eda")
                door.caller.send("Q")
                self.assertEqual(door.wait_exit(), 0)

    def probe(self, charset, answers, **kwargs):
        """Starts a caller under BOARDKEEP_CHARSET=auto and waits for the title; returns the door
        and the seconds from start to the title."""
        started = time.monotonic()
        door = self.start_caller("auto", charset, answers, **kwargs)
        wait_for_pause(door, door.caller.screen)
        return door, time.monotonic() - started

    def test_auto_picks_utf8_for_a_terminal_that_decodes_it(self):
        door, _ = self.probe("utf-8", "vt100")
        screen = door.caller.vt100
        door.wait_until(lambda: "\u2553\u2500\u2500\u2510" in screen.text(), screen=screen,
                        what="the lettering in UTF-8")
        raw = bytes(screen.raw)
        self.assertIn(b"\r\xc3\xa9\x1b[6n", raw)
        # The probe is erased before anything else is drawn, and nothing of it stays.
        self.assertEqual(raw[raw.index(b"\x1b[6n") + 4:][:4], b"\r\x1b[K")
        self.assertNotIn("\u00e9", screen.text())
        raw.decode("utf-8")
        door.caller.drop_carrier()
        self.assertEqual(door.wait_exit(timeout=300), 0)

    def test_auto_stays_cp437_for_a_terminal_that_shows_two_glyphs(self):
        door, _ = self.probe("cp437", "bbs")
        screen = door.caller.screen
        door.wait_until(lambda: "\u2553\u2500\u2500\u2510" in screen.text(), screen=screen,
                        what="the lettering in code page 437")
        raw = bytes(screen.raw)
        self.assertIn(b"\x1b[6n", raw)
        self.assertIn(b"\xd6\xc4\xc4\xbf", raw)  # the lettering's bytes as they are
        self.assertNotIn("\u251c\u2310", screen.text())  # the probe as two glyphs is erased
        door.caller.drop_carrier()
        self.assertEqual(door.wait_exit(timeout=300), 0)

    def test_auto_stays_cp437_when_no_answer_comes(self):
        door, seconds = self.probe("cp437", None)
        screen = door.caller.screen
        door.wait_until(lambda: "\u2553\u2500\u2500\u2510" in screen.text(), screen=screen,
                        what="the lettering in code page 437")
        self.assertIn(b"\x1b[6n", bytes(screen.raw))
        self.assertIn(b"\xd6\xc4\xc4\xbf", bytes(screen.raw))
        self.assertGreater(seconds, 1.5)  # the probe waited before giving up
        door.caller.drop_carrier()
        self.assertEqual(door.wait_exit(timeout=300), 0)

    def test_auto_without_ansi_asks_nothing(self):
        door, _ = self.probe("cp437", "bbs", extended=0, graphics_mode="NG")
        screen = door.caller.screen
        door.wait_until(lambda: "PAUSE" in screen.text(), screen=screen, what="the plain pause")
        raw = bytes(screen.raw)
        self.assertNotIn(b"\x1b", raw)
        self.assertIn(b"\xdc\xdc\xdc", raw)  # the title's half blocks, untranslated
        door.caller.drop_carrier()
        self.assertEqual(door.wait_exit(timeout=300), 0)


if __name__ == "__main__":
    unittest.main()
