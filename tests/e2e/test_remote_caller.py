"""A caller started by the BBS through DOOR.SYS on COM1 (a pty pair): the caller's screen, the
sysop's console beside it, Q with the closing notice, and carrier loss."""

import unittest

from harness import DoorTestCase, wait_for_pause, write_door_sys

LIGHT_GREEN = 10


def light_green_text(screen):
    return any(screen.color(c, r)[0] == LIGHT_GREEN and screen.row(r)[c - 1] != " "
               for r in range(1, 26) for c in range(1, 81))


class RemoteCallerTest(DoorTestCase):

    def start_remote(self, console, **door_sys):
        write_door_sys(self.folder, **door_sys)
        door = self.start(args=("boardkeep.cfg",), console=console, caller=True)
        wait_for_pause(door, door.caller.screen)
        door.caller.send(" ")
        door.wait_for_caller("Quit to BBS")
        return door

    def test_caller_sees_menu_and_quits_with_closing_notice(self):
        # The BBS granted 120 minutes; the door allows 30. The console is the door's own pty.
        door = self.start_remote("pty", name="JOHN CALLER", speed=2400, minutes=120)
        screen = door.caller.screen
        self.assertEqual(screen.find("BoardKeep v1.4"), (17, 1), screen.dump())
        door.wait_for("Quit to BBS")  # the sysop sees the same menu
        self.assertIn("JOHN CALLER", door.row(24))
        self.assertEqual(door.row(25)[51:57], "(2400)")
        self.assertIn("Time Left : 30", door.row(25))
        self.assertNotIn("Time Left", screen.text())  # the status bar stays local

        self.assertFalse(light_green_text(screen), screen.dump())
        door.caller.send("q")
        door.wait_for_caller("Compiled : 09/10/93")
        # The shutdown's closing notice opens in light green, after the exit banner.
        door.wait_until(lambda: light_green_text(screen), what="the closing notice",
                        screen=screen)
        self.assertEqual(door.wait_exit(), 0)

    def test_caller_terminal_is_handed_back_at_the_end(self):
        # An ANSI caller's terminal ends in its own colours with the cursor shown, on both kinds
        # of terminal; a caller without ANSI never gets an escape byte.
        for graphics_mode, ansi in (("GR", True), ("NG", False)):
            with self.subTest(graphics_mode=graphics_mode):
                door = self.start_remote("none", graphics_mode=graphics_mode)
                door.caller.send("q")
                self.assertEqual(door.wait_exit(), 0)
                raw = bytes(door.caller.screen.raw)
                if not ansi:
                    self.assertNotIn(b"\x1b", raw)
                    continue
                self.assertTrue(raw.endswith(b"\x1b[?25h\x1b[0m"), repr(raw[-80:]))
                for screen in (door.caller.screen, door.caller.vt100):
                    cursor = screen.screen.cursor
                    self.assertEqual((cursor.attrs.fg, cursor.attrs.bg, cursor.attrs.bold),
                                     ("default", "default", False))
                    self.assertFalse(cursor.hidden)

    def test_carrier_loss_at_the_menu_ends_with_exit_0(self):
        door = self.start_remote("none")
        door.caller.drop_carrier()
        # The key wait looks at carrier on every pass, so the hang-up ends the call at once rather
        # than after the three idle minutes: the usual limit holds.
        self.assertEqual(door.wait_exit(), 0)

    def test_console_on_a_named_terminal(self):
        door = self.start_remote("named", level=5)
        door.wait_for("Quit to BBS")
        self.assertIn("Security Level: 5", door.row(25))
        door.press("F7")
        door.wait_until(lambda: "Time Left : 35" in door.row(25), what="F7 on the named console")
        door.caller.send("Q")
        self.assertEqual(door.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
