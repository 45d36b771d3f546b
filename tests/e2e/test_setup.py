"""The sysop's setup at the console: a colour, the art look off and on again, the sysop level and
the ZModem send command; the bytes in Color.Dat and Protos.Dat, and the next download running the
new command line."""

import os
import stat
import struct
import unittest

from harness import DoorTestCase, wait_for_pause

GREEN = 2
ZMODEM = 3331  # the fourth protocol entry of Protos.Dat
SEND_COMMAND = 256  # within an entry

RECORDER = """#!/bin/sh
# Stands in for a protocol driver: keeps the arguments it was started with, one a line.
for arg in "$@"; do printf '%s\\n' "$arg"; done > "$(dirname "$0")/argv.txt"
"""


def text_field(data, offset):
    """A string[255] of a record: its significant bytes."""
    return data[offset + 1:offset + 1 + data[offset]].decode("cp437")


class SetupTest(DoorTestCase):

    def start_local(self):
        door = self.start()
        self.local_logon(door)
        door.type(" ")
        door.wait_for("Quit to BBS")
        return door

    def choose(self, door, key, then):
        """Presses a menu key and waits for what it leads to."""
        door.type(key)
        return door.wait_for(then)

    def write_recorder(self):
        path = os.path.join(self.folder, "rec.sh")
        with open(path, "w") as f:
            f.write(RECORDER)
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
        self.assertLessEqual(len(path), 40, "an entry of the editor holds 40 characters")
        return path

    def test_setup_changes_reach_the_files_and_the_next_download(self):
        recorder = self.write_recorder()
        door = self.start_local()
        self.choose(door, "z", "Tog. Ext. Ansi")  # the art look of a fresh install

        # The box-line colour: the chart, then the question at the chart's marker.
        self.choose(door, "a", "What color")
        door.type("2\r")
        door.wait_for("Tog. Ext. Ansi")

        # The art look off: the plain menu, its frame in the new colour; then on again.
        door.type("g")
        door.wait_for("Toggle Ext. Ansi")
        col, row = door.console.find("\u2554" + "\u2550" * 35 + "\u2557")
        self.assertEqual(door.color(col, row), (GREEN, 0), door.console.dump())
        door.type("g")
        door.wait_for("Tog. Ext. Ansi")

        self.choose(door, "h", "Current SecLevel is 0")
        door.type("100\r")
        door.wait_for("Tog. Ext. Ansi")

        self.choose(door, "i", "Quit to Sysop Menu")
        self.choose(door, "d", "Current Send Cmd Line is - port 1 sz -r")
        door.type(recorder + "\r")
        door.type("zsend -x\r")
        door.type("\r")
        door.wait_for("Quit to Sysop Menu")
        door.type("q")
        door.wait_for("Tog. Ext. Ansi")
        door.type("q")
        door.wait_for("Quit to BBS")

        with open(os.path.join(self.folder, "Color.Dat"), "rb") as f:
            colors = f.read()
        self.assertEqual(len(colors), 17)
        box_line, = struct.unpack_from("<h", colors, 0)
        sysop_level, = struct.unpack_from("<h", colors, 14)
        self.assertEqual((box_line, sysop_level, colors[16]), (GREEN, 100, 1))
        self.assertEqual(colors[2:14], bytes([3, 0, 11, 0, 9, 0, 13, 0, 4, 0, 1, 0]))
        with open(os.path.join(self.folder, "Protos.Dat"), "rb") as f:
            protos = f.read()
        self.assertEqual(len(protos), 4868)
        self.assertEqual(text_field(protos, ZMODEM), recorder)
        self.assertEqual(text_field(protos, ZMODEM + SEND_COMMAND), "zsend -x")
        self.assertEqual(text_field(protos, ZMODEM + 512), "port 1 rz")

        # The list download with ZModem runs the new program with the new command line.
        self.choose(door, "x", "ZModem")
        door.type("d")
        argv = os.path.join(self.folder, "argv.txt")
        door.wait_until(lambda: os.path.exists(argv), what="the protocol program's run")
        door.wait_for("Quit to BBS")
        with open(argv) as f:
            self.assertEqual(f.read().split("\n"), ["zsend", "-x", "bbslist.zip", ""])
        door.type("q")
        self.assertEqual(door.wait_exit(), 0)

        # The new level is the console's next start's: level 0 is no longer the sysop's.
        door = self.start_local()
        self.assertIsNone(door.console.find("Setup Menu"), door.console.dump())
        door.type("q")
        self.assertEqual(door.wait_exit(), 0)

    def test_a_negative_sysop_level_is_echoed_and_asked_again(self):
        door = self.start_local()
        self.choose(door, "z", "Tog. Ext. Ansi")
        self.choose(door, "h", "Current SecLevel is 0")
        door.type("-1\r")
        # The art box reads at its marker; the question comes again on the line below.
        door.wait_until(lambda: door.row(13)[37:40] == "-1 " and door.console.cursor()[1] == 14,
                        what="-1 echoed and the level asked again", screen=door.console)
        door.type("25\r")
        door.wait_for("Tog. Ext. Ansi")
        door.type("q")
        door.wait_for("Quit to BBS")
        door.type("q")
        self.assertEqual(door.wait_exit(), 0)
        with open(os.path.join(self.folder, "Color.Dat"), "rb") as f:
            sysop_level, = struct.unpack_from("<h", f.read(), 14)
        self.assertEqual(sysop_level, 25)


if __name__ == "__main__":
    unittest.main()
