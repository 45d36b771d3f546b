"""A listing's Internet services through the real door, read by an ANSI-BBS terminal and a VT100
one at once, in both looks: the add's questions refusing a bad host and port, the form's row, the
card with the ways in first and no telephone line, the address search, and the list download's
SyncTERM directory received with a real rz and read back by an INI reader. Then the same door
with BoardKeep.ini's Internet rows off, whose screens have none of it."""

import configparser
import json
import os
import subprocess
import unittest

import harness
from harness import wait_for_pause, write_color_dat, write_door_sys, write_internet_rows
from test_terminals import settle, step_on_both
from test_transfers import LOOKS, ZRQINIT, TransferTestCase, unzip_member

HOST = "harbour.example.net"
CONTINUE = "Continue [Y/N/D/?] : "
# A board with every service, five description lines and a number: the card with the most lines.
CROWDED = [{
    "name": "Crowded Harbour", "sysop": [{"name": "Sam Sysop", "email": "sam@" + HOST}],
    "service": [{"protocol": "telnet", "address": HOST, "port": 23},
                {"protocol": "ssh", "address": HOST, "port": 2222},
                {"protocol": "rlogin", "address": HOST, "port": 513},
                {"protocol": "modem", "address": "(503) 555-0199"}],
    "location": "Salem, OR", "software": "Maximus", "web_site": "https://%s/" % HOST,
    "description": ["Line one", "Line two", "Line three", "Line four", "Line five"],
    "terminal": {"nodes": 6}}]
# The add's answers up to the comments, with no telephone number.
DETAILS = ["", "", "", "Net Harbour", "Sam Sysop", "2", "Salem", "OR", "24 hours", "2400",
           "14400", "100 MB", "FidoNet", "Maximus", "3.0", "IBM"]


class ServiceScreensTest(TransferTestCase):
    internet_rows = "on"

    def step(self, door, keys, ready, what):
        """step_on_both; the ANSI-BBS terminal's text once it has settled."""
        step_on_both(self, door, keys, ready, what)
        return door.caller.screen.text()

    def add_through_the_comments(self, door):
        door.caller.send("A")
        door.wait_for_caller("Area Code")
        door.caller.send("".join(a + "\r" for a in DETAILS) + "N" + "\r" * 5)

    def start_with_rows(self, extended, on):
        write_internet_rows(self.folder, "on" if on else "off")
        for name in ("BrdKeep.Dat", "BrdKeep.Svc"):
            if os.path.exists(self.path(name)):
                os.remove(self.path(name))
        return self.start_caller(extended)

    def test_services_from_the_add_to_the_syncterm_download(self):
        def shows(text):
            return lambda screen: text in screen.text()

        for look, extended in LOOKS:
            with self.subTest(look=look):
                self.clear_caller_dir()
                door = self.start_with_rows(extended, True)
                self.add_through_the_comments(door)
                self.step(door, "", shows("Telnet Host : "), "the telnet host question")
                self.step(door, "bad host\r", shows("A host name has no blanks."),
                          "a host refused")
                self.step(door, HOST + "\r", shows("Telnet Port [23] : "), "the port question")
                self.step(door, "70000\r", shows("A port is a number from 1 to 65535."),
                          "a port refused")
                door.caller.send("\r" + HOST + "\r2222\r\rhttps://" + HOST + "/\r\r")
                form = self.step(door, "N", shows("X> Exit and Save"), "the entry form")
                self.assertIn("T> Internet       : Telnet, SSH, Web", form)
                door.caller.send("XY")
                door.wait_for_caller("Quit to BBS")

                menu = self.step(door, "S", shows("Quit to Main"), "the search menu")
                self.assertIn("Address", menu)
                self.step(door, "J", shows("Enter string for address search"), "the prompt")
                card = self.step(door, "EXAMPLE.NET\r", shows(CONTINUE), "the card found")
                rows = [r.rstrip() for r in card.split("\n")]
                at = rows.index("BBS Name       : Net Harbour")
                # No checker has looked at the board yet.
                self.assertEqual(rows[at + 1:at + 4], [
                    "Telnet         : %s:23  not checked" % HOST,
                    "SSH            : %s:2222  not checked" % HOST, "Nodes          : 2"])
                self.assertIn("Web            : https://%s/  not checked" % HOST, rows)
                self.assertNotIn("Number", card)
                self.step(door, "N", shows("Quit to Main"), "the search menu again")
                self.step(door, "Q", shows("Quit to BBS"), "the main menu")

                question = self.step(door, "X", shows("YModem-G"), "the protocol question")
                self.assertIn("SyncTERM List", question)
                self.step(door, "S", lambda s: "YModem-G" in s.text()
                          and "SyncTERM List" not in s.text(), "the question asked again")
                mark = len(door.caller.screen.raw)
                door.caller.send("D")
                self.wait_raw(door, ZRQINIT, mark)
                self.assertEqual(door.run_on_line(["rz"], self.caller_dir), 0)
                archive = os.path.join(self.caller_dir, "bbslist.zip")
                names = subprocess.run(["unzip", "-Z1", archive], stdout=subprocess.PIPE,
                                       check=True).stdout.decode().split()
                self.assertEqual(names, ["syncterm.lst"])
                parser = configparser.ConfigParser(interpolation=None)
                parser.optionxform = str
                parser.read_string(unzip_member(archive, "syncterm.lst").decode("utf-8"))
                self.assertEqual({s: dict(parser[s]) for s in parser.sections()}, {
                    "Net Harbour": {"Address": HOST, "Port": "23", "ConnectionType": "Telnet",
                                    "Comment": "Salem, OR"},
                    "Net Harbour (SSH)": {"Address": HOST, "Port": "2222",
                                          "ConnectionType": "SSH", "Comment": "Salem, OR"},
                })
                self.wait_for_no_list_folder()
                self.quit(door)

    def test_a_crowded_card_stays_above_the_status_lines(self):
        # The board joins the built-in listings.
        source = self.path("crowded.json")
        with open(source, "w", encoding="utf-8") as f:
            json.dump(CROWDED, f)
        subprocess.run([os.path.join(harness.build_dir(), "tools", "boardkeep-import"),
                        "--folder", self.folder, source], check=True, capture_output=True,
                       timeout=60)
        card = [
            "BBS Name       : Crowded Harbour",
            "Internet       : %s (telnet 23, ssh 2222, rlogin 513)" % HOST,
            "Number, Nodes  : (503) 555-0199, 6",
            "City, State    : Salem, OR",
        ]
        for look, extended in LOOKS:
            with self.subTest(look=look):
                write_color_dat(self.folder, extended_ansi=1 if extended else 0)
                write_door_sys(self.folder)
                # The sysop's console beside the caller: its last two rows are the status lines.
                door = self.start(args=("boardkeep.cfg",), caller=True)
                wait_for_pause(door, door.caller.screen)
                door.caller.send(" ")
                door.wait_for_caller("Quit to BBS")
                self.step(door, "S", lambda screen: "Quit to Main" in screen.text(),
                          "the search menu")
                self.step(door, "C", lambda screen: "board name search" in screen.text(),
                          "the prompt")
                self.step(door, "crowded\r", lambda screen: CONTINUE in screen.text(),
                          "the card")
                door.wait_until(lambda: CONTINUE in door.console.text(), what="the local card",
                                screen=door.console)
                settle(door)
                for screen, name in ((door.caller.screen, "ANSI-BBS"),
                                     (door.caller.vt100, "VT100"), (door.console, "console")):
                    rows = [screen.row(n).rstrip() for n in range(1, 26)]
                    self.assertEqual(card, rows[:4], name + "\n" + screen.dump())
                    self.assertIn("Web, E-mail    : https://%s/, sam@%s" % (HOST, HOST), rows)
                    self.assertEqual(["Info By        : Imported", "", CONTINUE.rstrip()],
                                     rows[20:23], name + "\n" + screen.dump())
                    if screen is door.console:
                        self.assertIn("JOHN CALLER", rows[23], screen.dump())
                    else:
                        self.assertEqual(["", ""], rows[23:], name + "\n" + screen.dump())
                self.step(door, "N", lambda screen: "Quit to Main" in screen.text(),
                          "the search menu again")
                door.caller.send("Q")
                self.quit(door)

    def test_with_the_rows_off_no_screen_shows_the_services(self):
        def shows(text):
            return lambda screen: text in screen.text()

        for look, extended in LOOKS:
            with self.subTest(look=look):
                door = self.start_with_rows(extended, False)
                self.add_through_the_comments(door)
                # After the comments comes the ad question, as it always did.
                self.step(door, "", shows("Upload Ad"), "the ad question")
                self.assertNotIn("Telnet", door.caller.screen.text())
                form = self.step(door, "N", shows("X> Exit and Save"), "the entry form")
                self.assertNotIn("T> ", form)
                self.assertNotIn("Internet", form)
                door.caller.send("XY")
                door.wait_for_caller("Quit to BBS")
                menu = self.step(door, "S", shows("Quit to Main"), "the search menu")
                self.assertNotIn("Address", menu)
                # J is no key here: the next key is the one the menu takes.
                door.caller.send("J")
                self.step(door, "C", shows("Enter string for board name search"), "the prompt")
                self.step(door, "net harb\r", shows(CONTINUE), "the card found")
                self.assertIn("Number         : () -", door.caller.screen.text())
                self.step(door, "N", shows("Quit to Main"), "the search menu again")
                self.step(door, "Q", shows("Quit to BBS"), "the main menu")
                question = self.step(door, "X", shows("YModem-G"), "the protocol question")
                self.assertNotIn("SyncTERM", question)
                door.caller.send("S")
                self.step(door, "Q", shows("Quit to BBS"), "the main menu after the question")
                self.quit(door)


if __name__ == "__main__":
    unittest.main()
