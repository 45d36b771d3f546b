"""BoardKeep.ini with the built door: the file made on the first start, two nodes starting at once
in an empty folder, a bad line reported once on the log, and the setup's settings screen in both
looks (and for a caller without ANSI) changing values that the file then holds."""

import configparser
import os
import unittest

from harness import (DoorTestCase, wait_for_pause, write_color_dat, write_config, write_door_sys)
from test_door_log import log_entries

INI = "BoardKeep.ini"
DEFAULTS = {
    "internet": {"rows": "on"},
    "check": {"parallel": "32", "timeout": "10", "allow_private": "off", "hide_down_days": "30"},
    "visit": {"enabled": "off", "only_up": "off", "min_level": "0", "allow_private": "off"},
}


def read_ini(folder):
    """The file as an independent INI reader sees it: {section: {key: value}}."""
    parser = configparser.ConfigParser(inline_comment_prefixes=(";", "#"))
    with open(os.path.join(folder, INI), encoding="ascii") as f:
        parser.read_file(f)
    return {s: dict(parser[s]) for s in parser.sections()}


def item(label, value):
    """A setting's label and value as both looks lay them out: 16 columns, then 5, right-aligned."""
    return label.ljust(16) + value.rjust(5)


def with_changes(changes):
    values = {s: dict(keys) for s, keys in DEFAULTS.items()}
    for (section, key), value in changes.items():
        values[section][key] = value
    return values


class SettingsTest(DoorTestCase):
    internet_rows = None  # the file is the door's own, made on its first start

    def start_caller(self):
        door = self.start(args=("boardkeep.cfg",), console="none", caller=True)
        wait_for_pause(door, door.caller.screen)
        door.caller.send(" ")
        door.wait_for_caller("Quit to BBS")
        return door

    def quit(self, door):
        door.caller.send("Q")
        self.assertEqual(door.wait_exit(), 0)

    def test_first_start_makes_the_file_with_every_key_explained(self):
        write_color_dat(self.folder)
        write_door_sys(self.folder)
        self.assertFalse(os.path.exists(os.path.join(self.folder, INI)))
        self.quit(self.start_caller())
        self.assertEqual(read_ini(self.folder), DEFAULTS)
        with open(os.path.join(self.folder, INI), encoding="ascii") as f:
            lines = f.read().split("\n")
        for section, keys in DEFAULTS.items():
            for key in keys:
                at = next(i for i, line in enumerate(lines) if line.startswith(key + " = ")
                          and lines.index("[%s]" % section) < i)
                self.assertTrue(lines[at - 1].startswith("; "), (key, lines[at - 1]))
        self.assertEqual(sorted(os.listdir(self.folder)),
                         sorted(["BoardKeep.ini", "BoardKeep.log", "BrdKeep.Dat", "Color.Dat",
                                 "DOOR.SYS", "Protos.Dat", "boardkeep.cfg"]))
        self.assertNotIn("SETTINGS", [e[2] for e in log_entries(
            os.path.join(self.folder, "BoardKeep.log"))])

    def test_two_nodes_starting_at_once_in_an_empty_folder_both_get_a_whole_file(self):
        write_color_dat(self.folder)
        for round_ in range(3):
            with self.subTest(round=round_):
                doors = []
                for node in (1, 2):
                    drop = os.path.join(self.folder, "node%d" % node)
                    os.makedirs(drop, exist_ok=True)
                    write_door_sys(drop, name="CALLER %d" % node)
                    write_config(self.folder, drop_path=drop)
                    os.replace(os.path.join(self.folder, "boardkeep.cfg"),
                               os.path.join(self.folder, "node%d.cfg" % node))
                for node in (1, 2):
                    doors.append(self.start(args=("node%d.cfg" % node,), console="none",
                                            caller=True))
                for door in doors:
                    wait_for_pause(door, door.caller.screen)
                    door.caller.send(" ")
                    door.wait_for_caller("Quit to BBS")
                for door in doors:
                    self.quit(door)
                self.assertEqual(read_ini(self.folder), DEFAULTS)
                self.assertEqual([n for n in os.listdir(self.folder) if n.endswith(".tmp")], [])
                log = os.path.join(self.folder, "BoardKeep.log")
                self.assertNotIn("SETTINGS", [e[2] for e in log_entries(log)])
                os.remove(os.path.join(self.folder, INI))

    def test_a_bad_value_is_reported_once_and_the_sysops_text_is_kept(self):
        write_color_dat(self.folder)
        write_door_sys(self.folder)
        text = "[Check]\nTimeout = 0   ; too short\nparallel = 8\n[visit]\ncolour = red\n"
        with open(os.path.join(self.folder, INI), "w") as f:
            f.write(text)
        self.quit(self.start_caller())
        settings = [e[3] for e in log_entries(os.path.join(self.folder, "BoardKeep.log"))
                    if e[2] == "SETTINGS"]
        self.assertEqual(settings, [
            "BoardKeep.ini line 2: [check] timeout = '0' is not a number from 1 to 300; "
            "the default 10 is used",
            "BoardKeep.ini line 5: unknown key 'colour' in [visit]"])
        with open(os.path.join(self.folder, INI)) as f:
            self.assertEqual(f.read(), text)

    def test_the_setup_screen_changes_values_in_both_looks_and_the_file_holds_them(self):
        door = self.start()
        self.local_logon(door)
        door.type(" ")
        door.wait_for("Quit to BBS")
        door.type("z")
        door.wait_for("J - Internet Settings")  # the art look of a fresh install

        door.type("j")
        door.wait_for("Visit Min Level")
        self.assertEqual(door.row(6)[33:54], item("Internet Rows", "ON"))
        door.type("a")  # a switch flips at once
        door.wait_until(lambda: door.row(6)[33:54] == item("Internet Rows", "OFF"),
                        what="the row switched off", screen=door.console)
        door.type("b")
        door.wait_for("Checks at Once is 32 (1-256)")
        door.type("999\r")  # out of range: asked again
        door.wait_for("Checks at Once is 32 (1-256)")
        door.type("64\r")
        door.wait_until(lambda: door.row(7)[33:54] == item("Checks at Once", "64"),
                        what="the new number", screen=door.console)
        door.type("q")
        door.wait_for("J - Internet Settings")
        self.assertEqual(read_ini(self.folder),
                         with_changes({("internet", "rows"): "off", ("check", "parallel"): "64"}))

        # The plain look: the item under the menu's frame, the screen as a framed menu.
        door.type("g")
        door.wait_for("<J> -  Internet Settings")
        door.type("j")
        door.wait_for("<H> -  " + item("Visit Min Level", "0"))
        door.type("h")
        door.wait_for("Visit Min Level (0-32767)")
        door.type("50\r")
        door.wait_for("<H> -  " + item("Visit Min Level", "50"))
        door.type("f")
        door.wait_for("<F> -  " + item("Board Visits", "ON"))
        door.type("q")
        door.wait_for("<J> -  Internet Settings")
        door.type("q")
        door.wait_for("Quit to BBS")
        door.type("q")
        self.assertEqual(door.wait_exit(), 0)
        self.assertEqual(read_ini(self.folder), with_changes({
            ("internet", "rows"): "off", ("check", "parallel"): "64",
            ("visit", "min_level"): "50", ("visit", "enabled"): "on"}))

    def test_a_caller_without_ansi_gets_the_plain_screen_without_escapes(self):
        write_color_dat(self.folder, extended_ansi=1, sysop_level=100)
        write_door_sys(self.folder, level=100, graphics_mode="NG")
        door = self.start(args=("boardkeep.cfg",), console="none", caller=True)
        received = []
        feed = door.caller.vt100.feed
        door.caller.vt100.feed = lambda data: (received.append(data), feed(data))
        wait_for_pause(door, door.caller.screen)
        door.caller.send(" ")
        door.wait_for_caller("Quit to BBS")
        door.caller.send("Z")
        door.wait_for_caller("<J> -  Internet Settings")
        received.clear()
        door.caller.send("J")
        door.wait_for_caller("<E> -  " + item("Hide Down Days", "30"))
        door.caller.send("E")
        door.wait_for_caller("Hide Down Days (0-3650)")
        door.caller.send("0\r")
        door.wait_for_caller("<E> -  " + item("Hide Down Days", "0"))
        self.assertNotIn(b"\x1b", b"".join(received))
        door.caller.send("Q")
        door.wait_for_caller("<J> -  Internet Settings")
        door.caller.send("Q")
        door.wait_for_caller("Quit to BBS")
        self.quit(door)
        self.assertEqual(read_ini(self.folder)["check"]["hide_down_days"], "0")


if __name__ == "__main__":
    unittest.main()
