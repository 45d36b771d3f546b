"""What the service checker found, through the real door: the card's rows ending with each
service's state, read by an ANSI-BBS terminal and a VT100 one at once in both looks, by a caller
without ANSI and by a UTF-8 caller; the preview key P showing a hostile answer screen that must
reach the caller as harmless text (checked on the raw bytes, on both caller terminals and on the
sysop's console); and browse and a search leaving out a board down 40 days while showing one
down 10 days and one never checked, then showing all with hide_down_days 0.

The findings are written into BrdKeep.Svc by a small tool built with the tests, through the
store's own calls; the checker itself is not run."""

import os
import re
import time
import unittest

import harness
import listing_file
from harness import DoorTestCase, wait_for_pause, write_color_dat, write_door_sys
from test_terminals import step_on_both

DAY = 24 * 60 * 60
HOST = "harbour.example.net"
CONTINUE = re.compile(r"Continue \[Y/N/D(/P)?/\?\] : $")
WITH_PREVIEW = "Continue [Y/N/D/P/?] : "
NAMES = ["Harbour Board", "Gone Forty Board", "Quiet Ten Board", "Fresh Board"]

# An answer screen with every kind of sequence a terminal knows, around text that is safe.
HOSTILE = (
    b"\x1b[2J\x1b[H\x1b]0;owned title\x07\x1b]2;owned too\x1b\\\x1b[6n\x1b[c\x1b[>c"
    b"\x1b[?1049h\x1b[?25l\x1b[5;20r\x1b[r\x1bP$q\"p\x1b\\\x1bPq#0;2;0;0;0\x1b\\"
    b"\x1b_apc\x1b\\\x1b^pm\x1b\\\x1bXsos\x1b\\\x1bc\x1b(0\x1b)0\x1b#8\x1b[4h\x1b[20h"
    b"\x9b6n\x9b?1049h\x90\x9d\x9e\x9f\x85\x0e\x0f\x05\x07"
    b"\x1b[1;33;44mHostile Board\x1b[0m\r\n"
    b"\x1b[3;5H\x1b[36m\xc9\xcd\xcd\xbb safe text \xb0\xb1\xb2\x1b[0m"
    b"\x1b[99;1Hbottom row" + b"\r\n" * 40 + b"past the bottom\r\n\x1b]0;open at the end"
)
# What no byte the caller gets may hold after P.
FORBIDDEN = [b"\x1b[6n", b"\x1b[c", b"\x1b]", b"\x1b[?", b"\x1bP", b"\x1b_", b"\x1b^", b"\x1bX",
             b"\x1bc", b"\x1b(", b"\x1b)", b"\x1b#", b"\x1b[r", b"\x1b[5;20r", b"\x1b[4h",
             b"\x07", b"owned", b"past the bottom"]


def found(record, protocol, host, port, up, checked_at, **fields):
    """A finding as the checker stores it: up since that check, or down ("refused")."""
    check = {"record": record, "protocol": protocol, "host": host, "port": port, "up": up,
             "checked_at": checked_at}
    if up:
        check["last_up"] = checked_at
    else:
        check["reason"] = "refused"
    check.update(fields)
    return check


def date(seconds):
    return time.strftime("%m/%d/%y", time.localtime(seconds))


def sequences(raw):
    return re.findall(rb"\x1b(?:\[[\x30-\x3f]*[\x20-\x2f]*[\x40-\x7e]|.)", raw, re.S)


class ServiceStatesTest(DoorTestCase):
    internet_rows = "on"

    def setUp(self):
        super().setUp()
        self.now = int(time.time())
        with open(os.path.join(self.folder, "BrdKeep.Dat"), "wb") as f:
            for n, name in enumerate(NAMES, start=1):
                listing = listing_file.bench_listing(n)
                listing["BoardName"] = name
                f.write(listing_file.encode(listing))
        now = self.now
        harness.save_services(
            self.folder,
            services=[
                {"record": 1, "telnet": [HOST, 23], "ssh": [HOST, 2222], "rlogin": [HOST, 513],
                 "web": "https://%s/" % HOST},
                {"record": 2, "telnet": ["gone.example.net", 23]},
                {"record": 3, "telnet": ["quiet.example.net", 23]},
                {"record": 4, "telnet": ["fresh.example.net", 23]}],
            checks=[
                found(1, "telnet", HOST, 23, True, now - 3600, answer_screen_hex=HOSTILE.hex()),
                found(1, "ssh", HOST, 2222, False, now - 3600, down_since=now - 25 * DAY),
                found(1, "web", "https://%s/" % HOST, 0, True, now - 2 * DAY),
                found(2, "telnet", "gone.example.net", 23, False, now, down_since=now - 40 * DAY),
                found(3, "telnet", "quiet.example.net", 23, False, now,
                      down_since=now - 10 * DAY)])

    def write_hide_days(self, days):
        with open(os.path.join(self.folder, "BoardKeep.ini"), "w", encoding="ascii") as f:
            f.write("[internet]\nrows = on\n[check]\nhide_down_days = %d\n" % days)

    def start_caller(self, extended=True, graphics_mode="GR", charset="cp437"):
        write_color_dat(self.folder, extended_ansi=1 if extended else 0)
        write_door_sys(self.folder, graphics_mode=graphics_mode)
        env = {"BOARDKEEP_CHARSET": "utf8" if charset == "utf-8" else "cp437"}
        door = self.start(args=("boardkeep.cfg",), console="pty", caller=True,
                          caller_charset=charset, env=env)
        wait_for_pause(door, door.caller.screen)
        door.caller.send(" ")
        door.wait_for_caller("Quit to BBS")
        return door

    def step(self, door, keys, ready, what, compare=True):
        return step_on_both(self, door, keys, ready, what, compare)

    @staticmethod
    def at_continue(screen):
        row = screen.row(screen.cursor()[1])[:screen.cursor()[0] - 1]
        return CONTINUE.search(row) is not None

    @staticmethod
    def rows(screen):
        return [r.rstrip() for r in screen.text().split("\n")]

    def check_card(self, door, ansi=True):
        rows = self.rows(door.caller.screen)
        at = rows.index("BBS Name       : Harbour Board")
        self.assertEqual(rows[at + 1:at + 5], [
            "Telnet         : %s:23  up, checked %s" % (HOST, date(self.now - 3600)),
            "SSH            : %s:2222  down since %s" % (HOST, date(self.now - 25 * DAY)),
            "RLogin         : %s:513  not checked" % HOST,
            "Number         : (201) 555-0001",
        ])
        self.assertIn("Web            : https://%s/  up, checked %s"
                      % (HOST, date(self.now - 2 * DAY)), rows)
        self.assertTrue(all(len(r) <= 79 for r in rows), door.caller.screen.dump())
        if ansi:
            # The states in the colour roles: up in the input colour (light blue), down in the
            # accent colour (red), not checked in the field colour (cyan).
            screen = door.caller.screen
            for text, colour in (("up, checked", (9, 0)), ("down since", (4, 0)),
                                 ("not checked", (3, 0))):
                col, row = screen.find(text)
                self.assertEqual(screen.color(col, row), colour, text)

    def preview(self, door, ansi=True, utf8=False):
        """P at the card: the hostile screen reaches the caller only as text in the area."""
        bbs, vt = door.caller.screen, door.caller.vt100
        status_before = [re.sub(r"\d", "#", door.console.row(r)) for r in (24, 25)]
        mark = self.step(door, "P", lambda s: "safe text" in s.text(),
                         "the preview", compare=ansi)
        raw = bytes(bbs.raw[mark:])
        for bad in FORBIDDEN:
            self.assertNotIn(bad, raw)
        if not ansi:
            self.assertNotIn(b"\x1b", raw)
        for seq in sequences(raw):
            self.assertRegex(seq, rb"^\x1b\[(\d+(;\d+)*)?[mH]$|^\x1b\[2J$")
            if seq.endswith(b"H") and len(seq) > 3:
                self.assertLessEqual(int(seq[2:].split(b";")[0]), 23, seq)
        if utf8:
            self.assertIsNone(re.search(rb"\xc2[\x80-\x9f]", raw), raw)
            self.assertIn("\u2554\u2550\u2550\u2557 safe text \u2591\u2592\u2593".encode(), raw)
        else:
            self.assertIsNone(re.search(rb"[\x80-\x9f]", raw), raw)
        self.assertIsNone(re.search(rb"[\x00-\x09\x0b\x0e-\x1a\x1c-\x1f\x7f]", raw), raw)
        # A VT100 takes the form feeds of a caller without ANSI for line feeds: only the BBS
        # terminal clears on them.
        for screen in (bbs, vt) if ansi else (bbs,):
            rows = self.rows(screen)
            self.assertEqual(rows[0], "Hostile Board", screen.dump())
            self.assertEqual(rows[2], "    \u2554\u2550\u2550\u2557 safe text \u2591\u2592\u2593")
            self.assertEqual(rows[22], "bottom row", screen.dump())
            self.assertEqual(rows[23:], ["", ""], screen.dump())
            self.assertEqual(screen.screen.title, "")
            self.assertIsNone(screen.screen.margins)
        if ansi:
            self.assertEqual(bbs.color(1, 1), (14, 1))  # bright yellow on blue
        # The sysop's console: the preview in the window, the status bar as it was.
        door.wait_until(lambda: "safe text" in door.console.text(), what="the local preview",
                        screen=door.console)
        self.assertEqual(door.console.row(1).rstrip(), "Hostile Board")
        self.assertEqual(door.console.row(23).rstrip(), "bottom row")
        self.assertEqual([re.sub(r"\d", "#", door.console.row(r)) for r in (24, 25)],
                         status_before, door.console.dump())
        # Any key brings the card back.
        self.step(door, "x", self.at_continue, "the card again", compare=ansi)
        self.assertIn("BBS Name       : Harbour Board", bbs.text())

    def quit_from_card(self, door):
        self.step(door, "N", lambda s: "Quit to BBS" in s.text(), "the main menu", compare=False)
        door.caller.send("Q")
        self.assertEqual(door.wait_exit(), 0)

    def test_card_states_and_a_hostile_preview_on_every_terminal(self):
        cases = [("art", dict(extended=True), True, False),
                 ("plain", dict(extended=False), True, False),
                 ("ANSI off", dict(extended=False, graphics_mode="NG"), False, False),
                 ("UTF-8 caller", dict(extended=True, charset="utf-8"), True, True)]
        for name, kwargs, ansi, utf8 in cases:
            with self.subTest(name):
                door = self.start_caller(**kwargs)
                self.step(door, "B", self.at_continue, "the first card", compare=ansi)
                self.check_card(door, ansi)
                self.assertIn(WITH_PREVIEW, door.caller.screen.text())
                # ? shows the legend with P.
                self.step(door, "?", lambda s: "P)review" in s.text(), "the legend",
                          compare=ansi)
                self.assertIn("D)ownload Ad P)review ?)Menu :", door.caller.screen.text())
                self.preview(door, ansi, utf8)
                self.quit_from_card(door)

    def browse_and_search(self, door):
        """The names of the cards browse shows, then those the board-name search shows."""
        seen = []
        for key, first, last in (("B", "", "Quit to BBS"),
                                 ("S", "Cboard\r", "Quit to Main")):
            if key == "S":
                self.step(door, "S", lambda s: "Quit to Main" in s.text(), "the search menu")
                key = first
            names = []
            self.step(door, key, self.at_continue, "the first card")
            while True:
                name_row = [r for r in self.rows(door.caller.screen) if r.startswith("BBS Name")]
                names.append(name_row[0].split(": ", 1)[1])
                self.step(door, "Y", lambda s: self.at_continue(s) or last in s.text(),
                          "the next card")
                if last in door.caller.screen.text():
                    break
            seen.append(names)
            if last == "Quit to Main":
                self.step(door, "Q", lambda s: "Quit to BBS" in s.text(), "the main menu")
        return seen

    def test_browse_and_search_leave_out_a_board_down_too_long(self):
        for days, shown in ((30, [NAMES[0], NAMES[2], NAMES[3]]), (0, NAMES)):
            with self.subTest(hide_down_days=days):
                self.write_hide_days(days)
                door = self.start_caller()
                self.assertEqual(self.browse_and_search(door), [shown, shown])
                door.caller.send("Q")
                self.assertEqual(door.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
