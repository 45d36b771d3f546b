"""A local logon (/L) as the sysop sees it on the console: the title, the main menu in both looks,
the status bar and its time keys, Q, and the data files a first start leaves behind."""

import os
import unittest

from harness import DoorTestCase, write_color_dat

LIGHT_GREY, BLACK, MAGENTA, LIGHT_MAGENTA, RED, BLUE = 7, 0, 5, 13, 4, 1


class LocalLogonTest(DoorTestCase):

    def start_local(self, name="Sam Sysop", **kwargs):
        door = self.start(**kwargs)
        self.local_logon(door, name)
        return door

    def enter_menu(self, door):
        door.type(" ")
        door.wait_for("Quit to BBS")

    def assert_status_bar(self, door, name, time_left):
        self.assertEqual(door.row(24)[1:1 + len(name)], name, door.console.dump())
        self.assertIn("Security Level: 0", door.row(25))
        self.assertEqual(door.row(25)[51:58], "(LOCAL)")
        self.assertEqual(door.row(25)[65:79], "Time Left :%3d" % time_left)
        self.assertEqual(door.color(2, 24), (BLACK, LIGHT_GREY))
        self.assertEqual(door.color(70, 25), (BLACK, LIGHT_GREY))

    def test_sysop_keys_do_nothing_at_the_name_prompt(self):
        door = self.start()
        door.wait_for("Please enter your name:")
        for key in ("F10", "F9", "F6", "F7", "Home", "Alt+D"):
            door.press(key)
        door.type("Sam\r")
        door.wait_until(lambda: "pause" in door.console.text().lower(), what="the title")
        # No chat, no shell, no time given or taken, no help on the bar: the call starts as it
        # would have without the keys.
        self.assertNotIn("Chat", door.console.text())
        door.wait_until(lambda: "Time Left : 30" in door.row(25), what="the status bar")
        self.assert_status_bar(door, "Sam", 30)
        self.enter_menu(door)
        door.type("q")
        self.assertEqual(door.wait_exit(), 0)

    def test_first_start_art_look_time_key_and_quit(self):
        door = self.start_local()
        self.assertEqual(door.wait_for("v1.4"), (43, 13))
        door.wait_until(lambda: "Time Left : 30" in door.row(25), what="the status bar")
        self.assert_status_bar(door, "Sam Sysop", 30)

        self.enter_menu(door)
        self.assertEqual(door.console.find("BoardKeep v1.4"), (17, 1))
        self.assertEqual(door.color(17, 1), (MAGENTA, BLACK))
        self.assertEqual(door.color(27, 1), (LIGHT_MAGENTA, BLACK))
        # The sysop's variant of the art menu, its frame in dark grey on light grey.
        for label in ("Add a BBS", "Display BBS List", "Search for a BBS", "Setup Menu"):
            self.assertIsNotNone(door.console.find(label), label + "\n" + door.console.dump())
        self.assertEqual(door.color(12, 3), (8, LIGHT_GREY))

        door.press("F7")
        door.wait_until(lambda: "Time Left : 35" in door.row(25), what="F7 giving 5 minutes")
        self.assert_status_bar(door, "Sam Sysop", 35)
        door.press("F6")
        door.press("F6")
        door.wait_until(lambda: "Time Left : 25" in door.row(25), what="F6 taking 5 minutes twice")

        door.type("q")
        door.wait_for("Quit")
        door.wait_for("09/10/93")
        self.assertEqual(door.wait_exit(), 0)
        sizes = {name: os.path.getsize(os.path.join(self.folder, name))
                 for name in ("BrdKeep.Dat", "Color.Dat", "Protos.Dat")}
        self.assertEqual(sizes, {"BrdKeep.Dat": 5300, "Color.Dat": 17, "Protos.Dat": 4868})

    def test_plain_look_menu_box_and_prompt(self):
        write_color_dat(self.folder, extended_ansi=0)
        door = self.start_local()
        col, row = door.wait_for("v 1.4")
        self.assertEqual(col, 38)
        self.enter_menu(door)
        door.wait_for_prompt(" " * 30 + "Which : ", row=16)  # the whole menu has been drawn
        top = door.console.find("\u2554" + "\u2550" * 35 + "\u2557")
        self.assertEqual(top, (22, 4), door.console.dump())
        items = ["<A> -  Add a BBS", "<B> -  Display BBS List", "<D> -  Delete a BBS",
                 "<E> -  Edit a BBS", "<S> -  Search for a BBS", "<X> -  Download BBSList",
                 "<?> -  This Menu", "<Z> -  Setup", "<Q> -  Quit to BBS"]
        for i, item in enumerate(items):
            self.assertEqual(door.row(5 + i)[21:58].rstrip(), "\u2551      " +
                             item.ljust(29) + "\u2551", door.console.dump())
        self.assertEqual(door.console.find("\u255a" + "\u2550" * 35 + "\u255d"), (22, 14))
        self.assertEqual(door.row(16).rstrip(), " " * 30 + "Which :")
        # Colour roles of the default scheme.
        self.assertEqual(door.color(22, 5), (MAGENTA, BLACK))  # box line
        self.assertEqual(door.color(29, 5), (RED, BLACK))  # accent "<"
        self.assertEqual(door.color(30, 5), (LIGHT_MAGENTA, BLACK))  # prompt letter
        self.assertEqual(door.color(36, 5), (BLUE, BLACK))  # menu description
        self.assertEqual(door.color(31, 16), (LIGHT_MAGENTA, BLACK))  # "Which"

        door.type("Q")
        self.assertEqual(door.wait_exit(), 0)

    def test_linux_console_shows_the_colours(self):
        # The Linux console's terminal type: eight colours, bright ones through bold.
        write_color_dat(self.folder, extended_ansi=0)
        door = self.start_local(term="linux")
        self.enter_menu(door)
        self.assertIsNotNone(door.console.find("<A> -  Add a BBS"), door.console.dump())
        self.assertEqual(door.color(22, 5), (MAGENTA, BLACK))
        self.assertEqual(door.color(30, 5), (LIGHT_MAGENTA, BLACK))
        self.assertEqual(door.color(36, 5), (BLUE, BLACK))
        self.assertEqual(door.color(2, 24), (BLACK, LIGHT_GREY))
        door.press("F7")
        door.wait_until(lambda: "Time Left : 35" in door.row(25), what="F7 on the Linux console")
        door.type("Q")
        self.assertEqual(door.wait_exit(), 0)

    def test_caller_below_sysop_level_has_no_setup(self):
        write_color_dat(self.folder, extended_ansi=1, sysop_level=10)
        door = self.start_local()
        self.enter_menu(door)
        self.assertIsNone(door.console.find("Setup Menu"), door.console.dump())
        self.assertIsNotNone(door.console.find("This menu"))
        door.type("Z")  # not in a caller's key set: nothing happens
        door.type("Q")
        self.assertEqual(door.wait_exit(), 0)

    def shrink_and_restore(self, door, what):
        """Shrinks the sysop's terminal to 70x20 and back to 80x25. While small, its last row
        says so and the line being typed stays in view with the cursor after it; once back, the
        whole screen, status bar included, and the cursor are as they were."""
        before = (door.console.text(), door.console.cursor())
        col, row = before[1]
        typed_line = door.row(row)[:col - 1]

        def small_screen_ready():
            if "Terminal 70x20 is smaller than 80x25" not in door.row(20):
                return False
            c, r = door.console.cursor()
            shown = door.row(r)[:c - 1].rstrip()
            return len(shown) >= 20 and typed_line.rstrip().endswith(shown)

        door.resize_console(20, 70)
        door.wait_until(small_screen_ready, what="the note and the typed line on 70x20 (%s)" % what)
        door.resize_console(25, 80)
        door.wait_until(lambda: (door.console.text(), door.console.cursor()) == before,
                        what="the whole screen back on 80x25 (%s); before:\n%s"
                        % (what, before[0]))
        self.assertIn("Time Left : 30", door.row(25))

    def test_resized_terminal_gets_the_whole_screen_back(self):
        # A terminal of the door's own (resizes arrive as SIGWINCH) and one named for it (no
        # signal: the door sees the new size on the terminal).
        for console in ("pty", "named"):
            with self.subTest(console=console):
                door = self.start_local(console=console)
                self.enter_menu(door)
                door.wait_until(lambda: door.console.cursor() == (36, 17)
                                and "\u00bb\u00bb" in door.row(17), what="the menu prompt")
                self.shrink_and_restore(door, "at the menu")
                door.type("A")
                for label, answer in (("Area Code : ", "757\r"), ("Exchange : ", "555\r"),
                                      ("Last Four Digits : ", "0142\r"),
                                      ("Board Name : ", "Resize Board\r")):
                    door.wait_for_prompt(label)
                    door.type(answer)
                door.wait_for_prompt("Sysop name : ")
                long_name = "Sysop Name That Is Rather Long Indeed To Go Past Col"
                door.type(long_name)
                door.wait_until(lambda: door.console.at_prompt(long_name), what="the long name")
                self.shrink_and_restore(door, "in a long field")
                door.press("F9")
                self.assertEqual(door.wait_exit(), 0)

    def test_f9_ends_the_door_at_once(self):
        door = self.start_local()
        self.enter_menu(door)
        door.press("F9")
        self.assertEqual(door.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
