"""A caller on COM1 (a pty pair, DOOR.SYS from the BBS) adds a listing, edits it and deletes it,
with BrdKeep.Dat read byte for byte at the record's field offsets after each step; then the
rights: another caller may neither edit nor delete it, the sysop may do both, and nobody deletes
a built-in listing. The caller's screen is read through pyte, decoded from code page 437; the
sysop's console is headless."""

import os
import struct
import unittest

import listing_file
from harness import DoorTestCase, card_rows, wait_for_pause, write_color_dat, write_door_sys

RECORD = 1325
SYSOP_LEVEL = 100  # callers below it are not the sysop
OWNER, OTHER, SYSOP = "JOHN CALLER", "MARY OTHER", "SAM SYSOP"

# Where the fields lie in a record: (field, offset, kind), kind "h" int16, "i" int32, or the
# capacity of a length-prefixed text.
OFFSETS = [
    ("RecordNumber", 0, "h"), ("BoardName", 2, 60), ("SysopName", 63, 60), ("AreaCode", 124, 3),
    ("Exchange", 128, 3), ("LastFour", 132, 4), ("City", 137, 60), ("State", 198, 60),
    ("PhoneText", 259, 60), ("Nodes", 320, "h"), ("MinBaud", 446, "i"), ("MaxBaud", 450, "i"),
    ("BaudText", 454, 60), ("InfoBy", 1249, 60), ("Status", 1310, "h"), ("AdFile", 1312, 12),
]

ART_PROMPT = "Enter string for board name search \u00bb\u00bb\u00bb "
YES_NO = "[Y/N] : "

# What the owner types for the new listing, prompt by prompt, and what the record then holds.
ADDED = {
    "RecordNumber": 5, "BoardName": "Tidewater Relay", "SysopName": "Ada Brightwater",
    "AreaCode": "757", "Exchange": "555", "LastFour": "0199", "City": "Norfolk",
    "State": "Virginia", "PhoneText": "(757) 555-0199", "Nodes": 4, "SpareText": "",
    "SpareNumber": 0, "OnlineStorage": "500 MB", "MinBaud": 2400, "MaxBaud": 28800,
    "BaudText": "2400 - 28800", "Hours": "24 Hours", "PayRate": "$5 a month", "PayRequired": 1,
    "Support": "IBM, Amiga", "SoftwareName": "Waveline", "SoftwareVersion": "2.5",
    "SoftwareText": "Waveline 2.5", "Networks": "FidoNet", "Comment1": "First comment line.",
    "Comment2": "", "Comment3": "Third line", "Comment4": "", "Comment5": "", "InfoBy": OWNER,
    "Status": 1, "AdFile": "",
}


def field_at(record, offset, kind):
    if kind == "h":
        return struct.unpack_from("<h", record, offset)[0]
    if kind == "i":
        return struct.unpack_from("<i", record, offset)[0]
    length = record[offset]
    assert length <= kind, "length byte %d past the capacity %d at %d" % (length, kind, offset)
    return record[offset + 1:offset + 1 + length].decode("cp437")


def form_rows(listing):
    """The entry form: the card's rows A to N behind their letters (the centred comment lines
    without one), then X."""
    rows, letters = [], iter("ABCDEFGHIJKLMN")
    for row in card_rows(listing)[:-1]:
        rows.append(row if row.startswith(" ") else next(letters) + "> " + row)
    return rows + ["X> Exit and Save"]


class Caller:
    """The caller's side of one run: each answer waits for its prompt to be written after the
    previous answer (a line end has come since), so a question asked again is never mistaken for
    the one just answered."""

    def __init__(self, door):
        self.door = door
        self.screen = door.caller.screen
        self.mark = 0

    def send(self, keys):
        self.door.caller.send(keys)
        self.mark = len(self.screen.raw)

    def wait_prompt(self, label):
        self.door.wait_for_prompt(label, screen=self.screen, since=self.mark)

    def answer(self, label, text):
        self.wait_prompt(label)
        self.send(text + "\r")

    def key(self, label, key):
        self.wait_prompt(label)
        self.send(key)

    def wait_until(self, predicate, what):
        self.door.wait_until(predicate, what=what, screen=self.screen)

    def wait_menu(self):
        """The main menu (the art look of a caller), drawn after the last answer."""
        mark = self.mark
        self.wait_until(lambda: b"\n" in self.screen.raw[mark:]
                        and self.screen.find("Q - Quit to BBS") is not None
                        and self.screen.cursor() == (36, 17), "the main menu")

    def pause(self):
        wait_for_pause(self.door, self.screen)
        self.send(" ")

    def rows(self, first, count):
        return [self.screen.row(r).rstrip() for r in range(first, first + count)]


class ListingChangesTest(DoorTestCase):

    def setUp(self):
        super().setUp()
        write_color_dat(self.folder, extended_ansi=1, sysop_level=SYSOP_LEVEL)

    def start_caller(self, name, level=10):
        write_door_sys(self.folder, name=name, level=level)
        door = self.start(args=("boardkeep.cfg",), console="none", caller=True)
        caller = Caller(door)
        caller.pause()
        caller.wait_menu()
        return door, caller

    def quit(self, door, caller):
        caller.send("Q")
        self.assertEqual(door.wait_exit(), 0)

    def records(self):
        with open(os.path.join(self.folder, "BrdKeep.Dat"), "rb") as f:
            data = f.read()
        self.assertEqual(len(data) % RECORD, 0)
        return [data[i:i + RECORD] for i in range(0, len(data), RECORD)]

    def assert_record(self, record, expected):
        for name, offset, kind in OFFSETS:
            self.assertEqual(field_at(record, offset, kind), expected[name], name)
        listing, faults = listing_file.decode(record)
        self.assertEqual(faults, [])
        self.assertEqual(listing, expected)

    # The steps, as the caller types them.

    def add(self, caller):
        caller.send("A")
        for label, text in [("Area Code : ", "757"), ("Exchange : ", "555"),
                            ("Last Four Digits : ", "0199"), ("Board Name : ", "Tidewater Relay"),
                            ("Sysop name : ", "Ada Brightwater")]:
            caller.answer(label, text)
        # Out of range is asked again: no nodes, letters, and a speed past 115999.
        for text in ("0", "abc", "4"):
            caller.answer("Number of Nodes : ", text)
        for label, text in [("City : ", "Norfolk"), ("State : ", "Virginia"),
                            ("Hours : ", "24 Hours"), ("Min Baud : ", "2400")]:
            caller.answer(label, text)
        for text in ("116000", "28800"):
            caller.answer("Max Baud : ", text)
        for label, text in [("Online Storage : ", "500 MB"), ("Network(s) : ", "FidoNet"),
                            ("Software NAME : ", "Waveline"), ("Version : ", "2.5"),
                            ("Cmptr(s) Suppt'd : ", "IBM, Amiga")]:
            caller.answer(label, text)
        caller.key("Pay req'd " + YES_NO, "Y")
        caller.answer("Fee Rate(s) : ", "$5 a month")
        for text in ("First comment line.", "", "Third line", "", ""):
            caller.answer(" " * 18 + ": ", text)
        caller.key("Upload Ad " + YES_NO, "N")
        # The form shows the listing as entered, for a last look.
        caller.wait_prompt("Which : ")
        rows = form_rows(ADDED)
        self.assertEqual(caller.rows(1, len(rows)), rows, caller.screen.dump())
        caller.send("X")
        caller.key("Save Listing " + YES_NO, "Y")
        caller.wait_menu()

    def search_for(self, caller, key, text):
        """E or D, then the board-name search text behind the art prompt box."""
        caller.send(key)
        caller.wait_prompt(ART_PROMPT)
        self.assertEqual(caller.screen.cursor(), (15 + len(ART_PROMPT), 5))
        caller.send(text + "\r")

    def offered(self, caller, listing, question):
        """Waits for the card of an offered listing with its question under it."""
        rows = card_rows(listing)
        caller.wait_prompt(question + YES_NO)
        self.assertEqual(caller.rows(1, len(rows) + 1), rows + [question + YES_NO.rstrip()],
                         caller.screen.dump())

    def notice(self, caller, text, col, row=10):
        caller.wait_until(lambda: caller.screen.find(text) == (col, row), "the notice " + text)
        caller.pause()

    # The tests.

    def test_owner_adds_edits_and_deletes_a_listing(self):
        door, caller = self.start_caller(OWNER)
        built_ins = self.records()
        self.assertEqual(len(built_ins), 4)

        # A card seen just before the add leaves nothing of itself in the new listing.
        caller.send("B")
        caller.wait_prompt("Continue [Y/N/D/?] : ")
        caller.send("N")
        caller.wait_menu()
        self.add(caller)
        records = self.records()
        self.assertEqual(records[:4], built_ins)
        self.assertEqual(len(records), 5)
        self.assert_record(records[4], ADDED)

        # Edit: nodes, speeds, pay, one comment line and the name; the rest stays.
        self.search_for(caller, "E", "tidewater")
        self.offered(caller, ADDED, "Edit this Entry ")
        caller.send("Y")
        caller.key("Which : ", "C")
        caller.answer("Number of Nodes : ", "12")
        caller.key("Which : ", "F")
        caller.answer("Min Baud : ", "9600")
        caller.answer("Max Baud : ", "33600")
        caller.key("Which : ", "K")
        caller.key("Pay req'd " + YES_NO, "N")
        caller.key("Which : ", "M")
        caller.key("Choose one to change : ", "2")
        caller.answer("Desc 2 : ", "Second line, added later.")
        caller.key("Which : ", "A")
        caller.answer("BBS Name : ", "Tidewater Relay II")
        edited = dict(ADDED, Nodes=12, MinBaud=9600, MaxBaud=33600, BaudText="9600 - 33600",
                      PayRequired=0, Comment2="Second line, added later.",
                      BoardName="Tidewater Relay II")
        caller.wait_prompt("Which : ")
        rows = form_rows(edited)
        self.assertEqual(caller.rows(1, len(rows)), rows, caller.screen.dump())
        self.assertIn("K> Pay Rate(s)    : Free Access", rows)  # the fee text stays, unshown
        caller.send("X")
        caller.key("Save Listing " + YES_NO, "Y")
        caller.wait_menu()
        records = self.records()
        self.assertEqual(records[:4], built_ins)
        self.assertEqual(len(records), 5)
        self.assert_record(records[4], edited)

        # Delete: N leaves it; Y blanks it where it stands.
        self.search_for(caller, "D", "TIDEWATER RELAY II")
        self.offered(caller, edited, "Delete this Entry ")
        caller.send("N")
        caller.wait_menu()
        self.assertEqual(self.records()[4], records[4])
        self.search_for(caller, "D", "relay")
        self.offered(caller, edited, "Delete this Entry ")
        caller.send("Y")
        self.notice(caller, "E n t r y    D e l e t e d !", 27)
        caller.wait_menu()
        records = self.records()
        self.assertEqual(records[:4], built_ins)
        self.assertEqual(len(records), 5)
        blank = {name: "" if isinstance(value, str) else value for name, value in edited.items()}
        blank.update(Status=0, AreaCode="111", Exchange="111", LastFour="0000", Nodes=1,
                     SpareNumber=0, MinBaud=300, MaxBaud=300, PayRequired=0, RecordNumber=5,
                     SoftwareVersion=edited["SoftwareVersion"],
                     SoftwareText=edited["SoftwareText"], AdFile=edited["AdFile"])
        self.assert_record(records[4], blank)

        # A deleted listing is offered no more, and the browse passes over it: Y on the last
        # built-in ends at the main menu.
        self.search_for(caller, "E", "tidewater")
        self.notice(caller, "Sorry...  No Matches Found !", 27, row=11)
        caller.wait_menu()
        caller.send("B")
        for record in built_ins:
            caller.wait_prompt("Continue [Y/N/D/?] : ")
            self.assertEqual(caller.screen.row(1).rstrip(),
                             "BBS Name       : " + listing_file.decode(record)[0]["BoardName"])
            caller.send("Y")
        caller.wait_menu()
        self.quit(door, caller)

    def test_an_edit_to_a_number_already_listed_is_refused_and_writes_nothing(self):
        door, caller = self.start_caller(OWNER)
        self.add(caller)
        before = self.records()
        taken = listing_file.decode(before[0])[0]  # the first built-in listing
        self.assertEqual(taken["PhoneText"], "(%s) %s-%s" % (
            taken["AreaCode"], taken["Exchange"], taken["LastFour"]))
        self.search_for(caller, "E", "tidewater")
        self.offered(caller, ADDED, "Edit this Entry ")
        caller.send("Y")
        caller.key("Which : ", "A")
        caller.answer("BBS Name : ", "Tidewater Renamed")
        caller.key("Which : ", "B")
        caller.answer("Area Code : ", taken["AreaCode"])
        caller.answer("Exchange : ", taken["Exchange"])
        caller.answer("Last Four Digits : ", taken["LastFour"])
        caller.key("Which : ", "X")
        caller.key("Save Listing " + YES_NO, "Y")
        caller.key("Display BBS [Y/N] :  ", "N")
        self.assertIsNotNone(caller.screen.find("Duplicate phone number found!"),
                             caller.screen.dump())
        caller.wait_menu()
        self.assertEqual(self.records(), before)
        self.quit(door, caller)

    def test_another_caller_is_refused_and_the_sysop_is_not(self):
        door, caller = self.start_caller(OWNER)
        self.add(caller)
        self.quit(door, caller)
        before = self.records()
        listing = listing_file.decode(before[4])[0]
        self.assertEqual((listing["InfoBy"], listing["Status"]), (OWNER, 1))

        # Another caller may neither edit nor delete it.
        door, caller = self.start_caller(OTHER)
        for key, question in (("E", "Edit this Entry "), ("D", "Delete this Entry ")):
            self.search_for(caller, key, "tidewater")
            self.offered(caller, listing, question)
            caller.send("Y")
            self.notice(caller, "Sorry, this listing NOT entered by YOU !", 22)
            caller.wait_menu()
        self.quit(door, caller)
        self.assertEqual(self.records(), before)

        # The sysop may edit it, may not delete a built-in listing, and may delete it.
        door, caller = self.start_caller(SYSOP, level=SYSOP_LEVEL)
        self.search_for(caller, "E", "tidewater")
        self.offered(caller, listing, "Edit this Entry ")
        caller.send("Y")
        caller.key("Which : ", "X")
        caller.key("Save Listing " + YES_NO, "N")
        caller.wait_menu()
        built_in = listing_file.decode(before[0])[0]
        self.search_for(caller, "D", built_in["BoardName"])
        self.offered(caller, built_in, "Delete this Entry ")
        caller.send("Y")
        self.notice(caller, "Sorry, you can't do that !!!", 27)
        caller.wait_menu()
        self.assertEqual(self.records(), before)

        self.search_for(caller, "D", "tidewater")
        self.offered(caller, listing, "Delete this Entry ")
        caller.send("Y")
        self.notice(caller, "E n t r y    D e l e t e d !", 27)
        caller.wait_menu()
        records = self.records()
        self.assertEqual(records[:4], before[:4])
        deleted = listing_file.decode(records[4])[0]
        self.assertEqual((deleted["Status"], deleted["BoardName"], deleted["InfoBy"],
                          deleted["RecordNumber"]), (0, "", "", 5))
        self.quit(door, caller)


if __name__ == "__main__":
    unittest.main()
