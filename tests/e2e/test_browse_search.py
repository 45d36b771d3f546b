"""The sysop at the local console browses the built-in listings and searches them by board name
and by speed, in the art look and in the plain look, reading the cards, prompts and notices off
the console as a person would. The cards are checked against the records the door itself wrote
into BrdKeep.Dat on its first start."""

import os
import unittest

import listing_file
from harness import DoorTestCase, card_rows, wait_for_pause

BLACK, BLUE, CYAN, LIGHT_GREY = 0, 1, 3, 7
LIGHT_BLUE, LIGHT_CYAN, LIGHT_MAGENTA, WHITE = 9, 11, 13, 15

# Color.Dat with the default colours and ExtendedAnsi 0: always the plain look.
PLAIN_COLOR_DAT = bytes.fromhex("0500 0300 0B00 0900 0D00 0400 0100 0000 00")

CONTINUE = "Continue [Y/N/D/?] : "
LEGEND = "Y)es N)o D)ownload Ad ?)Menu : "


class BrowseSearchTest(DoorTestCase):

    def start_sysop(self, art):
        """A local logon at the main menu; self.listings are the records of BrdKeep.Dat."""
        if not art:
            with open(os.path.join(self.folder, "Color.Dat"), "wb") as f:
                f.write(PLAIN_COLOR_DAT)
        door = self.start()
        self.local_logon(door)
        records, fragment = listing_file.read_all(os.path.join(self.folder, "BrdKeep.Dat"))
        self.assertEqual((len(records), fragment), (4, 0))
        self.listings = [listing_file.decode(r)[0] for r in records]
        # The built-ins cover both pay rules and a card with fewer than five comments.
        self.assertEqual([l["PayRequired"] for l in self.listings], [0, 0, 1, 1])
        self.assertEqual(self.listings[3]["Comment4"], "")
        door.type(" ")
        door.wait_for("Quit to BBS")
        return door

    def database(self):
        with open(os.path.join(self.folder, "BrdKeep.Dat"), "rb") as f:
            return f.read()

    def wait_card(self, door, listing, info_by_color):
        """Waits for the whole card of a listing with the Continue prompt under it, then checks
        the card's colours."""
        rows = card_rows(listing)
        prompt_row = len(rows) + 2
        screen = door.console

        def shown():
            return ([screen.row(r).rstrip() for r in range(1, len(rows) + 2)] == rows + [""]
                    and screen.row(prompt_row).rstrip() == CONTINUE.rstrip()
                    and screen.cursor() == (len(CONTINUE) + 1, prompt_row))

        door.wait_until(shown, what="the card of " + listing["BoardName"])
        for row in (1, 6, 9):
            self.assertEqual(door.color(1, row), (CYAN, BLACK))  # label
            self.assertEqual(door.color(16, row), (WHITE, BLACK))  # ": "
            self.assertEqual(door.color(18, row), (LIGHT_CYAN, BLACK))  # value
        self.assertEqual(door.color(18, len(rows) - 1), (LIGHT_BLUE, BLACK))  # attached file
        self.assertEqual(door.color(18, len(rows)), (info_by_color, BLACK))
        self.assertEqual(door.color(1, prompt_row), (CYAN, BLACK))
        self.assertEqual(door.color(10, prompt_row), (WHITE, BLACK))  # "["
        return prompt_row

    def answer_card(self, door, key, prompt_row, echo):
        door.type(key)
        door.wait_until(lambda: door.row(prompt_row).rstrip() == CONTINUE + echo,
                        what="the echo " + echo)

    # Browsing.

    def browse(self, door):
        door.type("B")
        row = self.wait_card(door, self.listings[0], LIGHT_CYAN)
        # ? explains the keys on the next row and asks again there.
        door.type("?")
        door.wait_for_prompt(LEGEND)
        self.assertEqual(door.row(row).rstrip(), CONTINUE + "Menu")
        self.assertEqual(door.console.cursor(), (len(LEGEND) + 1, row + 1))
        self.assertEqual(door.color(1, row + 1), (LIGHT_CYAN, BLACK))  # Y
        self.assertEqual(door.color(2, row + 1), (WHITE, BLACK))  # )
        self.assertEqual(door.color(3, row + 1), (CYAN, BLACK))  # es
        for listing in self.listings[1:]:
            door.type("Y")
            self.wait_card(door, listing, LIGHT_CYAN)
        # Y on the last listing ends the browse.
        door.type("Y")
        door.wait_for("Quit to BBS")

        # N ends the browse at once, from any listing.
        door.type("B")
        self.wait_card(door, self.listings[0], LIGHT_CYAN)
        door.type("Y")
        row = self.wait_card(door, self.listings[1], LIGHT_CYAN)
        self.answer_card(door, "N", row, "No")
        door.wait_for("Quit to BBS")
        self.assertIsNone(door.console.find(self.listings[2]["BoardName"]))

    def test_browse_art_look(self):
        door = self.start_sysop(art=True)
        self.browse(door)
        door.type("Q")
        self.assertEqual(door.wait_exit(), 0)

    def test_browse_plain_look(self):
        door = self.start_sysop(art=False)
        self.assertIsNotNone(door.console.find("<B> -  Display BBS List"), door.console.dump())
        self.browse(door)
        door.type("Q")
        self.assertEqual(door.wait_exit(), 0)

    # Searching.

    def wait_search_menu(self, door, art):
        if art:
            door.wait_until(lambda: door.console.find("C - Board Name") == (32, 8)
                            and door.console.find("H - Baud Rate") == (32, 13)
                            and door.console.cursor() == (38, 18), what="the search menu")
            self.assertEqual(door.console.find("Q - Quit to Main"), (32, 16))
        else:
            door.wait_for_prompt("                        Search For : ")
            self.assertEqual(door.console.cursor(), (38, 17))
            self.assertEqual(door.row(3).rstrip(), " " * 18 + "\u2554" + "\u2550" * 40 + "\u2557")
            items = ["AreaCode", "Exchange", "Board Name", "SysOp Name", "City", "State", "Nodes",
                     "Baud", "Software", "This Menu", "Quit to Main Menu"]
            for i, (key, text) in enumerate(zip("ABCDEFGHI?Q", items)):
                item = " <%s> -  %-24s\u2551" % (key, text)
                self.assertEqual(door.row(4 + i).rstrip(), " " * 18 + "\u2551" + " " * 8 + item,
                                 door.console.dump())
            self.assertEqual(door.row(15).rstrip(), " " * 18 + "\u255a" + "\u2550" * 40 + "\u255d")
            self.assertEqual(door.color(29, 6), (4, BLACK))  # accent "<"
            self.assertEqual(door.color(30, 6), (LIGHT_MAGENTA, BLACK))  # the key
            self.assertEqual(door.color(36, 6), (BLUE, BLACK))  # the item text

    def choose(self, door, art, key, art_prompt, art_column, plain_prompt):
        """Picks a criterion in the search menu; waits for its prompt in the look's form."""
        door.type(key)
        if art:
            prompt = art_prompt + "\u00bb\u00bb\u00bb "
            door.wait_for_prompt(prompt)
            self.assertEqual(door.console.cursor(), (art_column + len(prompt), 5))
            self.assertEqual(door.color(art_column, 5), (BLUE, LIGHT_GREY))
            # The prompt box: a panel on rows 2 to 9 with a plate on rows 4 to 6.
            self.assertEqual(door.row(4)[12], "\u250c")
            self.assertEqual(door.row(9)[8:70], "\u2580" * 62)
        else:
            door.wait_for_prompt(plain_prompt)
            self.assertEqual(door.console.cursor()[1], 3)
            self.assertEqual(door.color(door.row(3).index("E") + 1, 3), (CYAN, BLACK))

    def no_matches(self, door, art):
        if art:
            door.wait_until(lambda: door.console.find("Sorry...  No Matches Found !") == (27, 11),
                            what="the no-matches notice")
            self.assertEqual(door.color(27, 11), (WHITE, BLUE))
        else:
            door.wait_until(lambda: door.console.find("No Matches Found") == (33, 6),
                            what="the no-matches notice")
            self.assertEqual(door.color(33, 6), (4, BLACK))
        wait_for_pause(door, door.console)
        door.type(" ")

    def search(self, door, art):
        before = self.database()
        door.type("S")
        self.wait_search_menu(door, art)
        board_name = ("C", "Enter string for board name search ", 15,
                      " " * 12 + "Enter string for board name search(ENTER to quit) : ")
        speed = ("H", "Enter LOWEST baudrate to search for ", 18,
                 " " * 15 + "Enter LOWEST baudrate to search for (0 to quit) : ")

        # Board name: letter case does not matter, and only the first 11 characters count
        # (the whole text would match nothing).
        self.choose(door, art, *board_name)
        door.type("nIGHT oWL eXCHANGE, THE\r")
        row = self.wait_card(door, self.listings[2], LIGHT_BLUE)
        self.answer_card(door, "Y", row, "Yes")
        self.wait_search_menu(door, art)

        self.choose(door, art, *board_name)
        door.type("Zanzibar\r")
        self.no_matches(door, art)
        self.wait_search_menu(door, art)

        # Speed: a listing matches when the speed lies within its range, ends included. Out of
        # range is asked again.
        self.assertEqual([(l["MinBaud"], l["MaxBaud"]) for l in self.listings],
                         [(1200, 14400), (1200, 16800), (1200, 16800), (1200, 14400)])
        self.choose(door, art, *speed)
        door.type("116000")
        door.wait_until(lambda: door.console.at_prompt("116000"), what="the typed speed")
        door.type("\r")
        door.wait_for_prompt(speed[1] + "\u00bb\u00bb\u00bb " if art else speed[3])
        if not art:  # the plain look asks again on the next row
            self.assertEqual(door.console.cursor()[1], 4)
            self.assertEqual(door.row(3).rstrip(), speed[3] + "116000")
        door.type("16800\r")
        row = self.wait_card(door, self.listings[1], LIGHT_BLUE)
        self.answer_card(door, "Y", row, "Yes")
        row = self.wait_card(door, self.listings[2], LIGHT_BLUE)
        self.answer_card(door, "Y", row, "Yes")
        self.wait_search_menu(door, art)

        self.choose(door, art, *speed)
        door.type("115999\r")
        self.no_matches(door, art)
        self.wait_search_menu(door, art)

        # N ends the search after the first of four matches.
        self.choose(door, art, *speed)
        door.type("1200\r")
        row = self.wait_card(door, self.listings[0], LIGHT_BLUE)
        self.answer_card(door, "N", row, "No")
        self.wait_search_menu(door, art)

        door.type("Q")
        door.wait_for("Quit to BBS")
        self.assertEqual(self.database(), before)

    def test_search_art_look(self):
        door = self.start_sysop(art=True)
        self.search(door, art=True)
        door.type("Q")
        self.assertEqual(door.wait_exit(), 0)

    def test_search_plain_look(self):
        door = self.start_sysop(art=False)
        self.search(door, art=False)
        door.type("Q")
        self.assertEqual(door.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
