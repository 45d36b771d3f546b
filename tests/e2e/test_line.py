"""The caller's line end to end: the closing notice in its pieces on Q, carrier loss, XOFF/XON
holding the door's output, and a caller flooding the line with bytes."""

import random
import re
import time
import unittest

from harness import DoorTestCase, wait_for_pause, write_door_sys

XOFF, XON = "\x13", "\x11"
LIGHT_GREEN, LIGHT_BLUE, LIGHT_RED, YELLOW = 10, 9, 12, 14

# The closing notice: its first line in four pieces (light green, light blue, blinking light red,
# light green), its second in yellow.
NOTICE_FIRST_LINE = [LIGHT_GREEN, LIGHT_BLUE, LIGHT_RED, LIGHT_GREEN]
NOTICE_BLINKS = [False, False, True, False]
NOTICE_SECOND_LINE = [YELLOW]

# A search menu line: the screen that S on the main menu draws, and nothing else shows.
SEARCH_MENU = "Phone Exchange"
MAIN_MENU_KEYS = b"ABDESXZQ?"


def runs(screen, row):
    """The row as runs of (text, foreground), blanks between runs left out."""
    out = []
    for col in range(1, 81):
        char = screen.screen.buffer[row - 1][col - 1]
        if char.data == " ":
            if out and out[-1][0][-1:] != " ":
                out[-1][0] += " "
            continue
        fg = screen.color(col, row)[0]
        if out and out[-1][1] == fg:
            out[-1][0] += char.data
        else:
            out.append([char.data, fg])
    return [(text.rstrip(), fg) for text, fg in out]


def blinking(raw, text, start=0):
    """Whether the colour selected last before the first text at or after start blinks (pyte
    keeps no blink), and where that text is: the last SGR sequence in front of it says."""
    at = raw.index(text, start)
    sgr = re.findall(r"\x1b\[([0-9;]*)m", raw[:at])
    return "5" in sgr[-1].split(";"), at


def find_notice(screen):
    """(first line runs, second line runs) of the closing notice on a screen, or None: the first
    row whose pieces open in light green."""
    for row in range(1, 24):
        line = runs(screen, row)
        if line and line[0][1] == LIGHT_GREEN:
            return line, runs(screen, row + 1)
    return None


def light_green_text(screen):
    return any(screen.color(c, r)[0] == LIGHT_GREEN and screen.row(r)[c - 1] != " "
               for r in range(1, 26) for c in range(1, 81))


def esc_sequences(size):
    """What terminals send unasked (cursor reports, function and cursor keys, mouse reports),
    over and over, with no byte that is a main-menu key."""
    pieces = [b"\x1b[12;40R", b"\x1b[C", b"\x1bOP", b"\x1b[21~", b"\x1b[1;5C", b"\x1b[>0;95;0c",
              b"\x1b[M !!", b"\x1b]0;hi\x07", b"\x1b", b"\x1b[", b"\x1b[999999999999;"]
    data = bytearray()
    while len(data) < size:
        for p in pieces:
            data += p
    return bytes(data[:size])


class LineTest(DoorTestCase):

    def start_remote(self, console="pty"):
        write_door_sys(self.folder, name="LINE TESTER", speed=19200)
        door = self.start(args=("boardkeep.cfg",), console=console, caller=True)
        wait_for_pause(door, door.caller.screen)
        door.caller.send(" ")
        door.wait_for_caller("Quit to BBS")
        door.wait_for("Quit to BBS")
        return door

    def assert_answers(self, door):
        """The door still takes a key from the caller and draws the screen it leads to."""
        door.caller.send("S")
        door.wait_for_caller(SEARCH_MENU)
        door.caller.send("Q")
        door.wait_until(lambda: SEARCH_MENU not in door.caller.screen.text()
                        and "Quit to BBS" in door.caller.screen.text(),
                        what="the main menu again", screen=door.caller.screen)

    def test_quit_shows_the_closing_notice_in_its_pieces_on_both_screens(self):
        door = self.start_remote()
        self.assertFalse(light_green_text(door.caller.screen), door.caller.screen.dump())
        door.caller.send("Q")
        door.wait_for_caller("Compiled : 09/10/93")
        self.assertEqual(door.wait_exit(), 0)
        caller_notice = find_notice(door.caller.screen)
        self.assertIsNotNone(caller_notice, door.caller.screen.dump())
        first, second = caller_notice
        self.assertEqual([fg for _, fg in first], NOTICE_FIRST_LINE, door.caller.screen.dump())
        self.assertEqual([fg for _, fg in second], NOTICE_SECOND_LINE, door.caller.screen.dump())
        self.assertTrue(all(text for text, _ in first + second), first + second)
        raw = door.caller.screen.raw.decode("cp437")
        at = raw.rindex(first[0][0])
        blinks = []
        for text, _ in first:
            blink, at = blinking(raw, text, at)
            blinks.append(blink)
        self.assertEqual(blinks, NOTICE_BLINKS, first)
        # The sysop's screen shows the same notice; its status bar has been cleared.
        self.assertEqual(find_notice(door.console), caller_notice, door.console.dump())
        self.assertEqual(door.row(24).strip() + door.row(25).strip(), "", door.console.dump())

    def test_carrier_loss_ends_with_exit_0_and_no_closing_notice(self):
        door = self.start_remote()
        door.caller.drop_carrier()
        self.assertEqual(door.wait_exit(timeout=30), 0)
        at = door.console.find("Loss of Carrier Detected!  Returning to BBS!")
        self.assertIsNotNone(at, door.console.dump())
        self.assertEqual(door.color(*at)[0], YELLOW)
        self.assertFalse(light_green_text(door.console), door.console.dump())

    def test_xoff_holds_output_until_released(self):
        # Released by XON, and by any other byte (which is then also the caller's key).
        door = self.start_remote()
        screen = door.caller.screen
        for release in (XON, "?"):
            with self.subTest(release=repr(release)):
                door.caller.send(XOFF)
                door.type("S")  # the sysop's key: the search menu is drawn for the caller
                held_until = time.monotonic() + 3
                while time.monotonic() < held_until:
                    door.pump(0.05)
                self.assertNotIn(SEARCH_MENU, screen.text(), screen.dump())
                door.caller.send(release)
                door.wait_for_caller(SEARCH_MENU)
                door.caller.send("Q")
                door.wait_until(lambda: SEARCH_MENU not in screen.text()
                                and "Quit to BBS" in screen.text(),
                                what="the main menu again", screen=screen)
        # XON and XOFF were consumed by the line, never taken as keys.
        self.assert_answers(door)
        door.caller.send("Q")
        self.assertEqual(door.wait_exit(), 0)

    def test_xoff_without_xon_then_carrier_loss_ends_the_door(self):
        door = self.start_remote()
        door.caller.send(XOFF)
        door.type("S")
        held_until = time.monotonic() + 2
        while time.monotonic() < held_until:
            door.pump(0.05)
        self.assertNotIn(SEARCH_MENU, door.caller.screen.text())
        door.caller.drop_carrier()
        self.assertEqual(door.wait_exit(timeout=60), 0)

    def test_xoff_never_released_still_ends_the_call_at_its_time_limit(self):
        # One minute left: the caller holds XOFF, the sysop's B starts a browse the caller never
        # sees (the door's pace follows the held line, so the echo waits), and the door still
        # ends at the end of the caller's time, with the time-expired ending. The bound only
        # guards against a hang.
        write_door_sys(self.folder, name="LINE TESTER", speed=19200, minutes=1)
        door = self.start(args=("boardkeep.cfg",), caller=True)
        wait_for_pause(door, door.caller.screen)
        door.caller.send(" ")
        door.wait_for_caller("Quit to BBS")
        door.caller.send(XOFF)
        door.type("B")
        door.wait_for("Display List")
        self.assertEqual(door.wait_exit(timeout=240), 0)
        at = door.console.find("Sorry, your time has expired!")
        self.assertIsNotNone(at, door.console.dump())
        self.assertEqual(door.color(*at)[0], YELLOW)
        # What was held never reached the caller.
        door.caller.pump(0.5)
        raw = bytes(door.caller.screen.raw)
        self.assertNotIn(b"Display List", raw)
        self.assertNotIn(b"expired", raw)

    def test_flood_at_the_main_menu(self):
        # Bytes that are no main-menu key: the menu takes none of them and still answers.
        door = self.start_remote()
        for name, data in (("NULs", b"\x00" * 100_000), ("ESC sequences", esc_sequences(100_000))):
            with self.subTest(flood=name):
                self.assertFalse(set(data.upper()) & set(MAIN_MENU_KEYS))
                self.assertEqual(door.flood(data), len(data))
                door.drain()
                self.assertTrue(door.alive(), door.caller.screen.dump())
                self.assert_answers(door)
        door.caller.send("Q")
        self.assertEqual(door.wait_exit(), 0)

    def test_flood_of_random_bytes_into_a_chat(self):
        # In the split-screen chat every byte from the caller is typed into the caller's window
        # (escape sequences included, which the sysop's screen then interprets).
        door = self.start_remote()
        door.press("F10")
        door.wait_for(" Chat Mode ")
        rng = random.Random(1993)
        data = bytes(rng.randrange(256) for _ in range(100_000)) + b"."
        self.assertEqual(door.flood(data), len(data))
        door.drain()
        self.assertTrue(door.alive(), door.console.dump())
        door.type("\x1b")  # the sysop ends the chat
        door.wait_until(lambda: "Quit to BBS" in door.caller.screen.text()
                        and "Quit to BBS" in door.console.text(),
                        what="the main menu repainted", screen=door.caller.screen)
        self.assert_answers(door)
        door.caller.send("Q")
        self.assertEqual(door.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
