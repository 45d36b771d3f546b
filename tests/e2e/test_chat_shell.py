"""The sysop's chat and shell, from the console on its own terminal (BOARDKEEP_CONSOLE) while a
caller is on COM1: F10's split screen with text from both sides, ended by the sysop's ESC or by
the caller hanging up, and Alt+D's shell running one command; after each, both screens show again
what they showed before."""

import os
import unittest

from harness import DoorTestCase, wait_for_pause, write_door_sys

WHITE, LIGHT_CYAN, YELLOW, LIGHT_GREEN = 15, 11, 14, 10
SEPARATOR = "\u2550" * 32 + "[ Chat Mode ]" + "\u2550" * 35
SYSOP_LINES = ["Hello from the sysop", "a second sysop line"]
CALLER_LINES = ["Hi from the caller", "and a caller line"]

# The sysop's shell: notes the terminal it was given and that it ran, then waits until the test
# lets it end (so the screens can be looked at meanwhile), and ends with a code the door ignores.
SHELL_SCRIPT = """#!/bin/sh
tty > "$BK_SHELL_MARK.tty"
echo ran >> "$BK_SHELL_MARK"
i=0
while [ ! -e "$BK_SHELL_GO" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
rm -f "$BK_SHELL_GO"
exit 3
"""


def picture(screen):
    """What a repaint restores, as the eye sees it: each cell of rows 1-22, and of row 23 but for
    its last two columns, as its character and colours (a blank's foreground does not show)."""
    cells = []
    for r in range(1, 24):
        for c in range(1, 81 if r < 23 else 79):
            char = screen.row(r)[c - 1]
            fg, bg = screen.color(c, r)
            # Bold on the default colour (SGR 0;1) shows white, which harness.pc_color leaves
            # at light grey.
            cell = screen.screen.buffer[r - 1][c - 1]
            if cell.fg == "default" and cell.bold and not cell.reverse:
                fg = 15
            cells.append((char, None if char == " " else fg, bg))
    return cells


def read(path):
    with open(path) as f:
        return f.read()


class ChatShellTest(DoorTestCase):

    def start_remote(self, env=None):
        write_door_sys(self.folder, name="CHAT CALLER", speed=9600)
        door = self.start(args=("boardkeep.cfg",), console="named", caller=True, env=env)
        wait_for_pause(door, door.caller.screen)
        door.caller.send(" ")
        door.wait_for_caller("Quit to BBS")
        door.wait_for("Quit to BBS")
        door.drain(quiet=0.5)
        return door

    def wait_for_picture(self, door, caller_before, console_before):
        door.wait_until(lambda: picture(door.caller.screen) == caller_before,
                        what="the caller's screen as before", screen=door.caller.screen)
        door.wait_until(lambda: picture(door.console) == console_before,
                        what="the sysop's screen as before")

    def test_split_screen_chat_with_text_from_both_sides(self):
        door = self.start_remote()
        caller_before, console_before = picture(door.caller.screen), picture(door.console)

        door.press("F10")
        screens = (door.caller.screen, door.console)
        for screen in screens:
            door.wait_until(lambda: screen.row(11) == SEPARATOR, what="the chat separator",
                            screen=screen)
        door.type("\r".join(SYSOP_LINES))
        door.wait_for_caller(SYSOP_LINES[-1])
        door.caller.send("\r".join(CALLER_LINES))
        door.wait_for(CALLER_LINES[-1])
        door.wait_for_caller(CALLER_LINES[-1])

        for screen in screens:
            for i, text in enumerate(SYSOP_LINES):
                self.assertEqual(screen.row(1 + i).rstrip(), text, screen.dump())
                self.assertEqual(screen.color(1, 1 + i)[0], WHITE)
            for i, text in enumerate(CALLER_LINES):
                self.assertEqual(screen.row(12 + i).rstrip(), text, screen.dump())
                self.assertEqual(screen.color(1, 12 + i)[0], LIGHT_CYAN)
            self.assertEqual(screen.color(1, 11)[0], YELLOW)
            self.assertEqual(screen.color(33, 11)[0], YELLOW)
            self.assertEqual(screen.color(35, 11)[0], LIGHT_GREEN)
            self.assertEqual("".join(screen.row(r) for r in (3, 4, 5, 14, 15)).strip(), "")

        door.type("\x1b")  # the sysop's ESC ends the chat
        self.wait_for_picture(door, caller_before, console_before)
        door.caller.send("Q")
        self.assertEqual(door.wait_exit(), 0)

    def test_hang_up_in_the_split_screen_chat_ends_the_call(self):
        # Nobody types after the hang-up: the door notices it by itself and ends with exit 0.
        door = self.start_remote()
        door.press("F10")
        door.wait_until(lambda: door.caller.screen.row(11) == SEPARATOR,
                        what="the chat separator", screen=door.caller.screen)
        door.caller.drop_carrier()
        self.assertEqual(door.wait_exit(timeout=30), 0)
        door.wait_for("Loss of Carrier Detected!  Returning to BBS!")

    def test_f9_in_a_split_screen_chat_for_a_caller_without_ansi_sends_a_plain_notice(self):
        # The caller's drop file says no ANSI, but the terminal (an ANSI-BBS one, or an xterm-like
        # one) answers the probe: the chat draws its windows all the same, and F9 inside it ends
        # the call with the closing notice in the caller's own setting, no colour or cursor
        # sequence in it.
        for answers in ("bbs", "vt100"):
            with self.subTest(answers=answers):
                write_door_sys(self.folder, name="PLAIN CALLER", speed=9600, graphics_mode="NG")
                door = self.start(args=("boardkeep.cfg",), console="named", caller=True,
                                  caller_answers=answers)
                wait_for_pause(door, door.caller.screen)
                door.caller.send(" ")
                door.wait_for_caller("Quit to BBS")
                door.drain(quiet=0.5)
                door.press("F10")
                for screen in (door.caller.screen, door.caller.vt100):
                    door.wait_until(lambda: screen.row(11) == SEPARATOR,
                                    what="the chat separator", screen=screen)
                door.drain(quiet=0.5)
                door.press("F9")
                self.assertEqual(door.wait_exit(), 0)
                sent = bytes(door.caller.screen.raw)
                lead = sent.rfind(b"Returning you to ")
                self.assertGreaterEqual(lead, 0, sent[-300:])
                notice = sent[lead:]
                self.assertIn(b"Thank you for using BoardKeep!", notice)
                self.assertNotIn(b"\x1b", notice)

    def test_shell_runs_on_the_console_and_the_door_comes_back(self):
        shell = os.path.join(self.folder, "sysop-shell")
        with open(shell, "w") as f:
            f.write(SHELL_SCRIPT)
        os.chmod(shell, 0o755)
        mark = os.path.join(self.folder, "shell-ran")
        go = os.path.join(self.folder, "shell-go")
        door = self.start_remote(env={"SHELL": shell, "COMSPEC": None, "BK_SHELL_MARK": mark,
                                      "BK_SHELL_GO": go})
        caller_before, console_before = picture(door.caller.screen), picture(door.console)

        door.press("Alt+D")
        door.wait_for_caller("Your sysop has dropped to DOS.....")
        door.wait_until(lambda: os.path.exists(mark), what="the shell starting")
        door.wait_for("Type EXIT to return to the door.....")
        # The shell was given the sysop's terminal, not the caller's line.
        self.assertEqual(read(mark + ".tty").strip(), door.console_terminal)
        open(go, "w").close()
        self.wait_for_picture(door, caller_before, console_before)

        # While the shell runs the caller waits; a key the caller presses meanwhile is kept.
        door.press("Alt+D")
        door.wait_until(lambda: read(mark).count("ran") == 2, what="the second shell")
        door.caller.send("S")
        open(go, "w").close()
        door.wait_for_caller("Phone Exchange")  # the search menu: the key reached the door
        door.caller.send("Q")
        door.wait_until(lambda: "Quit to BBS" in door.caller.screen.text()
                        and "Phone Exchange" not in door.caller.screen.text(),
                        what="the main menu", screen=door.caller.screen)
        door.caller.send("Q")
        self.assertEqual(door.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
