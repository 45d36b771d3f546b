"""Several nodes on one list: real doors over one working folder, each with its caller on a pty
of its own, driven one step at a time so that every interleaving is exact. Node 1 stops at a
prompt, the other nodes act, then node 1 answers. No node may overwrite, delete or duplicate a
listing its caller did not see, and nodes downloading the list at once each get a whole list.
A listing's Internet services follow the same rules as its record, and no card or address search
ever shows one board's services on another's, also when a node is killed between two writes.

The callers have no ANSI and the plain look, so each step waits for the next prompt in the plain
bytes received since the last one."""

import fcntl
import os
import re
import signal
import sqlite3
import stat
import tempfile
import time
import unittest
import zipfile

import harness
import listing_file

STEP_TIMEOUT = 30
CHANGED = "This listing was changed on another node; nothing was saved."
DUPLICATE = "Duplicate phone number found!"
BUSY = "The list is busy on another node; nothing was saved. Please try again."
# The door's wait for the list's write lock, shortened from its 15 seconds for these tests.
SHORT_LOCK_WAIT = {"BOARDKEEP_TEST_LOCK_WAIT_MS": "500"}
JOE_BOARD = "Joe Board"


class Node:
    """One node's door, its caller named by the node's own DOOR.SYS."""

    def __init__(self, test, number, caller_name, level=10, env=None):
        drop = os.path.join(test.folder, "node%d" % number)
        os.mkdir(drop)
        harness.write_door_sys(drop, name=caller_name, level=level, graphics_mode="NG")
        # The node's drop-file folder by its absolute path, as a BBS names it.
        with open(os.path.join(test.folder, "node%d.cfg" % number), "wb") as f:
            f.write(b"GAP\r\n%s\r\nNodes Board\r\nNodes Sysop\r\n0\r\n" % drop.encode())
        self.number = number
        self.door = harness.Door(test.folder, args=("node%d.cfg" % number,), console="none",
                                 caller=True, env=env)
        test._doors.append(self.door)
        self.mark = 0

    def text(self):
        return bytes(self.door.caller.screen.raw[self.mark:]).decode("cp437")

    def expect(self, wanted, timeout=STEP_TIMEOUT):
        """Waits for `wanted` after what was expected last; returns the text before it."""
        deadline = time.monotonic() + timeout
        while True:
            received = self.text()
            at = received.find(wanted)
            if at >= 0:
                self.mark += len(received[:at + len(wanted)].encode("cp437"))
                return received[:at]
            if time.monotonic() > deadline or not self.door.alive():
                raise AssertionError("node %d: %r not received within %ss (exit %r); received:\n%s"
                                     % (self.number, wanted, timeout, self.door.exit_code(),
                                        received[-4000:]))
            self.door.caller.pump(0.05)

    def expect_first(self, *wanted):
        """Waits for whichever of `wanted` comes first after what was expected last; returns it."""
        deadline = time.monotonic() + STEP_TIMEOUT
        while True:
            received = self.text()
            found = [(received.find(w), w) for w in wanted if received.find(w) >= 0]
            if found:
                first = min(found)[1]
                self.expect(first)
                return first
            if time.monotonic() > deadline or not self.door.alive():
                raise AssertionError("node %d: none of %r received within %ss (exit %r); "
                                     "received:\n%s" % (self.number, wanted, STEP_TIMEOUT,
                                                        self.door.exit_code(), received[-4000:]))
            self.door.caller.pump(0.05)

    def run(self, steps):
        """(text shown, keys answered) in turn; the text before the last one shown."""
        before = ""
        for wanted, keys in steps:
            before = self.expect(wanted)
            if keys is not None:
                self.door.caller.send(keys)
        return before

    def quit(self):
        """Q at the main menu, which the last step left up."""
        self.door.caller.send("q")
        return self.door.wait_exit(timeout=STEP_TIMEOUT)


TO_MENU = [("PAUSE", " "), ("Quit to BBS", None)]
# The ways in, as the add asks for them and the form's services change names them.
WAYS = ("Telnet", "SSH", "RLogin")


def add_steps(area, exchange, last_four, board, save="y", services=None):
    """The whole add from the main menu, up to its save question (answered with `save`). With
    the Internet rows on, `services` holds the hosts typed at the add's questions, by way
    ({"Telnet": host}); the ports, the web site and the e-mail are left as they come."""
    steps = [("", "a"), ("Area Code : ", area + "\r"), ("Exchange : ", exchange + "\r"),
             ("Last Four Digits : ", last_four + "\r"), ("Board Name : ", board + "\r")]
    for label, answer in [("Sysop name : ", "Op"), ("Number of Nodes : ", "2"),
                          ("City : ", "Salem"), ("State : ", "OR"), ("Hours : ", "24 hours"),
                          ("Min Baud : ", "2400"), ("Max Baud : ", "14400"),
                          ("Online Storage : ", "1 GB"), ("Network(s) : ", "Net"),
                          ("Software NAME : ", "Soft"), ("Version : ", "1"),
                          ("Suppt'd : ", "IBM")]:
        steps.append((label, answer + "\r"))
    steps += [("Pay req'd [Y/N] : ", "n"), ("60 characters each.", None)]
    steps += [(": ", "\r")] * 5
    if services is not None:
        for way in WAYS:
            host = services.get(way, "")
            steps.append((way + " Host : ", host + "\r"))
            if host:
                steps.append((way + " Port [", "\r"))
        steps += [("Web Site : ", "\r"), ("Sysop E-mail : ", "\r")]
    steps += [("Upload Ad [Y/N] : ", "n"), ("Which : ", "x"), ("Save Listing [Y/N] : ", save)]
    return steps


DELETE_JOE = [("", "d"), ("board name search", JOE_BOARD + "\r"),
              ("Delete this Entry [Y/N] : ", "y")]


def edit_steps(search, services=(), rename=None):
    """From the main menu, the edit of the listing found by `search` up to its save question:
    the board renamed when `rename` is given, and each (way, host) of `services` typed anew at
    the form's Internet row (the port kept)."""
    steps = [("", "e"), ("board name search", search + "\r"), ("Edit this Entry [Y/N] : ", "y")]
    if rename is not None:
        steps += [("Which : ", "a"), ("BBS Name : ", rename + "\r")]
    for way, host in services:
        steps += [("Which : ", "t"), ("Choose one to change : ", way[0].lower()),
                  (way + " Host : ", host + "\r"), (way + " Port [", "\r")]
    return steps + [("Which : ", "x"), ("Save Listing [Y/N] : ", None)]


def seed(folder):
    """Records 1 to 4 the built-in kind, 5 Joe's own, 6 someone else's."""
    records = []
    for n in range(1, 7):
        fields = listing_file.bench_listing(n)
        if n <= 4:
            fields.update({"Status": listing_file.STATUS_BUILT_IN, "InfoBy": "BoardKeep Support"})
        if n == 5:
            fields.update({"BoardName": JOE_BOARD, "InfoBy": "Joe Caller"})
        records.append(listing_file.encode(fields))
    with open(os.path.join(folder, "BrdKeep.Dat"), "wb") as f:
        f.write(b"".join(records))


class NodesTestCase(harness.DoorTestCase):

    def setUp(self):
        super().setUp()
        harness.door_program()
        seed(self.folder)
        harness.write_color_dat(self.folder, extended_ansi=0, sysop_level=100)
        harness.write_protos_dat(self.folder)

    def listings(self):
        records, fragment = listing_file.read_all(os.path.join(self.folder, "BrdKeep.Dat"))
        self.assertEqual(0, fragment, "BrdKeep.Dat ends in a partial record")
        decoded = []
        for index, data in enumerate(records, start=1):
            listing, faults = listing_file.decode(data)
            self.assertEqual([], faults, "record %d" % index)
            self.assertEqual(index, listing["RecordNumber"], "record %d" % index)
            decoded.append(listing)
        return decoded

    def start(self, number, name, level=10, env=None):
        node = Node(self, number, name, level, env)
        node.run(TO_MENU)
        return node

    def delete_and_reuse_record_5(self, other, adder, services=None):
        """Another node deletes Joe's listing and a third adds one that takes its slot (with
        `services`, as add_steps takes them)."""
        other.run(DELETE_JOE + [("Entry Deleted!", None), ("PAUSE", " "), ("Quit to BBS", None)])
        adder.run(add_steps("777", "555", "0001", "Ann Board", services=services)
                  + [("Quit to BBS", None)])
        listing = self.listings()[4]
        self.assertEqual(("Ann Board", "ANN CALLER"), (listing["BoardName"], listing["InfoBy"]))


class EditDeleteRaceTest(NodesTestCase):

    def test_an_edit_saved_after_its_listing_was_deleted_and_reused_writes_nothing(self):
        joe = self.start(1, "JOE CALLER")
        joe.run([("", "e"), ("board name search", JOE_BOARD + "\r"),
                 ("Edit this Entry [Y/N] : ", "y"), ("Which : ", "a"),
                 ("BBS Name : ", "Joe Renamed\r"), ("Which : ", "x"),
                 ("Save Listing [Y/N] : ", None)])
        self.delete_and_reuse_record_5(self.start(2, "JOE CALLER"), self.start(3, "ANN CALLER"))
        before = self.listings()
        joe.door.caller.send("y")
        joe.run([(CHANGED, None), ("Quit to BBS", None)])
        self.assertEqual(before, self.listings())
        self.assertNotIn("Joe Renamed", [l["BoardName"] for l in self.listings()])
        self.assertEqual(0, joe.quit())

    def test_a_deletion_confirmed_after_the_slot_was_reused_removes_nothing(self):
        joe = self.start(1, "JOE CALLER")
        joe.run([("", "d"), ("board name search", JOE_BOARD + "\r"),
                 ("Delete this Entry [Y/N] : ", None)])
        self.delete_and_reuse_record_5(self.start(2, "JOE CALLER"), self.start(3, "ANN CALLER"))
        before = self.listings()
        joe.door.caller.send("y")
        shown = joe.run([(CHANGED, None), ("Quit to BBS", None)])
        self.assertNotIn("Entry Deleted!", shown)
        self.assertEqual(before, self.listings())
        self.assertEqual(0, joe.quit())

    def test_an_edit_over_another_nodes_edit_writes_nothing(self):
        joe = self.start(1, "JOE CALLER")
        sysop = self.start(2, "SAM SYSOP", level=100)
        for node, name in ((joe, "By Joe"), (sysop, "By The Sysop")):
            node.run([("", "e"), ("board name search", JOE_BOARD + "\r"),
                      ("Edit this Entry [Y/N] : ", "y"), ("Which : ", "a"),
                      ("BBS Name : ", name + "\r"), ("Which : ", "x"),
                      ("Save Listing [Y/N] : ", None)])
        sysop.door.caller.send("y")
        sysop.run([("Quit to BBS", None)])
        self.assertEqual("By The Sysop", self.listings()[4]["BoardName"])
        joe.door.caller.send("y")
        joe.run([(CHANGED, None), ("Quit to BBS", None)])
        self.assertEqual("By The Sysop", self.listings()[4]["BoardName"])
        self.assertEqual(0, joe.quit())
        self.assertEqual(0, sysop.quit())


class HeldLockTest(NodesTestCase):
    """Another process keeps BrdKeep.Dat's write lock: a save waits for it only so long, then
    writes nothing, says so, and the call goes on."""

    def hold_lock(self):
        handle = open(os.path.join(self.folder, "BrdKeep.Dat"), "r+b")
        fcntl.lockf(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return handle

    def test_an_edit_saved_while_the_lock_is_held_writes_nothing_and_the_call_goes_on(self):
        joe = self.start(1, "JOE CALLER", env=SHORT_LOCK_WAIT)
        edit = [("", "e"), ("board name search", JOE_BOARD + "\r"),
                ("Edit this Entry [Y/N] : ", "y"), ("Which : ", "a"),
                ("BBS Name : ", "Joe Renamed\r"), ("Which : ", "x"),
                ("Save Listing [Y/N] : ", None)]
        joe.run(edit)
        before = self.listings()
        holder = self.hold_lock()
        try:
            joe.door.caller.send("y")
            joe.run([(BUSY, None), ("Quit to BBS", None)])
            self.assertEqual(before, self.listings())
        finally:
            holder.close()
        # The same caller saves the same edit once the lock is free.
        joe.run(edit)
        joe.door.caller.send("y")
        joe.run([("Quit to BBS", None)])
        self.assertEqual("Joe Renamed", self.listings()[4]["BoardName"])
        self.assertEqual(0, joe.quit())

    def test_an_add_saved_while_the_lock_is_held_writes_nothing(self):
        ann = self.start(1, "ANN CALLER", env=SHORT_LOCK_WAIT)
        ann.run(add_steps("888", "555", "0003", "Ann Board", save=None))
        before = self.listings()
        holder = self.hold_lock()
        try:
            ann.door.caller.send("y")
            ann.run([(BUSY, None), ("Quit to BBS", None)])
            self.assertEqual(before, self.listings())
        finally:
            holder.close()
        self.assertEqual(0, ann.quit())


class AddRaceTest(NodesTestCase):

    def test_two_nodes_adding_one_number_save_it_once(self):
        first = self.start(1, "ANN CALLER")
        second = self.start(2, "BOB CALLER")
        # Both pass the duplicate test at the start of the add, then wait at the save.
        for node, board in ((first, "First Board"), (second, "Second Board")):
            node.run(add_steps("888", "555", "0002", board, save=None))
        first.door.caller.send("y")
        first.run([("Quit to BBS", None)])
        second.door.caller.send("y")
        second.run([(DUPLICATE, None), ("Display BBS [Y/N] :  ", "n"), ("Quit to BBS", None)])
        holders = [l for l in self.listings() if l["PhoneText"] == "(888) 555-0002"]
        self.assertEqual(["First Board"], [l["BoardName"] for l in holders])
        self.assertEqual(7, len(self.listings()), "the refused add left a record behind")
        self.assertEqual(0, first.quit())
        self.assertEqual(0, second.quit())


CONTINUE = "Continue [Y/N/D/?] : "
SEARCH_FOR = "Search For : "
# The card's rows that carry a listing's services.
SERVICE_LABELS = {"Telnet", "SSH", "RLogin", "Web", "E-mail", "Internet", "Web, E-mail"}
JOE_SERVICES = [("Telnet", "joe.example.net"), ("SSH", "joe.example.net")]
JOE_CARD = {"Telnet": "joe.example.net:23", "SSH": "joe.example.net:22"}


# What the checker found, at the end of a service's row; these tests leave it out.
SERVICE_STATE = re.compile(r"  (up, checked \d\d/\d\d/\d\d|down since \d\d/\d\d/\d\d|not checked)$")


def card_on_screen(node):
    """The board's name and its service rows ({label: value}, without the checker's state) on
    the card the node shows."""
    name, services = None, {}
    for row in node.door.caller.screen.screen.display:
        label, value = row[:15].strip(), SERVICE_STATE.sub("", row[17:].rstrip())
        if row[15:17] != ": ":
            continue
        if label == "BBS Name":
            name = value
        elif label in SERVICE_LABELS:
            services[label] = value
    return name, services


class ServicesNodesTest(NodesTestCase):
    """Nodes saving, deleting and reusing listings that carry Internet services, read back on
    the cards and in the address search of other nodes. Joe's listing (record 5) starts with a
    telnet and an SSH host, saved by the door itself."""

    internet_rows = "on"
    # The list's files once the door gave Joe's listing its services, for every test to start from.
    saved_files = None

    def setUp(self):
        super().setUp()
        if ServicesNodesTest.saved_files is None:
            joe = self.start(9, "JOE CALLER")
            joe.run(edit_steps(JOE_BOARD, JOE_SERVICES))
            joe.door.caller.send("y")
            joe.run([("Quit to BBS", None)])
            self.assertEqual(0, joe.quit())
            files = {}
            for name in os.listdir(self.folder):
                if name.startswith("BrdKeep."):
                    with open(os.path.join(self.folder, name), "rb") as f:
                        files[name] = f.read()
            self.assertIn("BrdKeep.Svc", files)
            ServicesNodesTest.saved_files = files
        for name, data in ServicesNodesTest.saved_files.items():
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(data)

    def fresh_list(self):
        """The test's folder made anew, for the next case of a table."""
        self.tearDown()
        self.setUp()

    def cards_shown(self, node):
        """Every card of the search running on the node, until it is back at the search menu;
        then back to the main menu."""
        cards = []
        while True:
            seen = node.expect_first(CONTINUE, "No Matches Found", SEARCH_FOR)
            if seen == CONTINUE:
                cards.append(card_on_screen(node))
                node.door.caller.send("y")
                continue
            if seen != SEARCH_FOR:
                node.run([("PAUSE", " "), (SEARCH_FOR, None)])
            break
        node.door.caller.send("q")
        node.expect("Quit to BBS")
        return cards

    def cards_found(self, node, key, text):
        """From the main menu, the search `key` ("c" board name, "j" address) for `text`: the
        cards it shows, as card_on_screen reads them."""
        node.run([("", "s"), (SEARCH_FOR, key), ("Enter string for", text + "\r")])
        return self.cards_shown(node)

    def test_two_nodes_editing_one_listings_services_save_only_the_first(self):
        joe = self.start(1, "JOE CALLER")
        sysop = self.start(2, "SAM SYSOP", level=100)
        # Both open the edit of Joe's listing before either saves.
        joe.run(edit_steps(JOE_BOARD, [("Telnet", "first.example.net")]))
        sysop.run(edit_steps(JOE_BOARD, [("SSH", "second.example.net")]))
        joe.door.caller.send("y")
        joe.run([("Quit to BBS", None)])
        saved = self.listings()
        sysop.door.caller.send("y")
        shown = sysop.run([(CHANGED, None), ("Quit to BBS", None)])
        self.assertNotIn(BUSY, shown)
        self.assertEqual(saved, self.listings())
        third = self.start(3, "ANN CALLER")
        joes = (JOE_BOARD, {"Telnet": "first.example.net:23", "SSH": "joe.example.net:22"})
        self.assertEqual([joes], self.cards_found(third, "c", JOE_BOARD))
        self.assertEqual([joes], self.cards_found(third, "j", "example.net"))
        for node in (joe, sysop, third):
            self.assertEqual(0, node.quit())

    def test_an_edit_held_while_its_slot_was_deleted_and_reused_writes_nothing(self):
        # The board that takes the slot: with services of its own, and with none.
        for typed, card in (({"Telnet": "ann.example.net"}, {"Telnet": "ann.example.net:23"}),
                            ({}, {})):
            with self.subTest(services=typed):
                self.fresh_list()
                joe = self.start(1, "JOE CALLER")
                joe.run(edit_steps(JOE_BOARD, [("Telnet", "edit.example.net")]))
                # Another node stays at Joe's card, found by its address.
                viewer = self.start(4, "VAL CALLER")
                viewer.run([("", "s"), (SEARCH_FOR, "j"), ("Enter string for", "joe.example\r"),
                            (CONTINUE, None)])
                self.assertEqual((JOE_BOARD, JOE_CARD), card_on_screen(viewer))
                # And a third waits to confirm its deletion of Joe's listing.
                sysop = self.start(5, "SAM SYSOP", level=100)
                sysop.run(DELETE_JOE[:2] + [("Delete this Entry [Y/N] : ", None)])
                self.assertEqual((JOE_BOARD, JOE_CARD), card_on_screen(sysop))
                deleter, adder = self.start(2, "JOE CALLER"), self.start(3, "ANN CALLER")
                self.delete_and_reuse_record_5(deleter, adder, services=typed)
                before = self.listings()
                joe.door.caller.send("y")
                joe.run([(CHANGED, None), ("Quit to BBS", None)])
                sysop.door.caller.send("y")
                sysop.run([(CHANGED, None), ("Quit to BBS", None)])
                self.assertEqual(before, self.listings())
                # The card is read again: the slot's new board is no hit for Joe's address.
                viewer.door.caller.send("d")
                viewer.expect("No ad available to download!")
                self.assertEqual([], self.cards_shown(viewer))
                anns = [("Ann Board", card)]
                for node in (joe, viewer, sysop, deleter, adder):
                    self.assertEqual(anns, self.cards_found(node, "c", "Ann Board"))
                self.assertEqual(anns if card else [], self.cards_found(joe, "j", "example.net"))
                for node in (joe, viewer, sysop, deleter, adder):
                    self.assertEqual(0, node.quit())

    def killed(self, number, name, steps, point):
        """A node that takes `steps` and answers Y at their last question with
        BOARDKEEP_TEST_KILL_AT set to `point`, where it is killed."""
        node = self.start(number, name, env={"BOARDKEEP_TEST_KILL_AT": point})
        node.run(steps)
        node.door.caller.send("y")
        self.assertEqual(-signal.SIGKILL, node.door.wait_exit(timeout=STEP_TIMEOUT))

    def test_a_node_killed_between_any_two_writes_never_shows_another_boards_services(self):
        joe = (JOE_BOARD, JOE_CARD)
        renamed = ("Joe Renamed", {"Telnet": "new.example.net:23", "SSH": "joe.example.net:22"})
        ann = ("Ann Board", {"Telnet": "new.example.net:23"})
        # (what is killed, where, the board in record 5 then (None: deleted) with its card's
        # services): the record written and its services not yet shows the new listing with
        # none, as the store cannot vouch for them.
        cases = [
            ("delete", "record-write", joe),
            ("delete", "services-write", None),
            ("delete", "services-written", None),
            ("edit", "record-write", joe),
            ("edit", "services-write", (renamed[0], {})),
            ("edit", "services-written", renamed),
            ("add", "record-write", None),
            ("add", "services-write", (ann[0], {})),
            ("add", "services-written", ann),
        ]
        for operation, point, after in cases:
            with self.subTest(operation=operation, point=point):
                self.fresh_list()
                if operation == "delete":
                    self.killed(1, "JOE CALLER", DELETE_JOE, point)
                elif operation == "edit":
                    self.killed(1, "JOE CALLER", edit_steps(
                        JOE_BOARD, [("Telnet", "new.example.net")], rename="Joe Renamed"), point)
                else:
                    # The add takes the slot of Joe's listing, whose deletion was killed before
                    # it forgot the services: their row is still in the store.
                    self.killed(5, "JOE CALLER", DELETE_JOE, "services-write")
                    self.killed(1, "ANN CALLER", add_steps(
                        "888", "555", "0008", "Ann Board", save=None,
                        services={"Telnet": "new.example.net"}), point)
                listings = self.listings()
                self.assertEqual(6, len(listings))
                if after is None:
                    self.assertEqual(listing_file.STATUS_DELETED, listings[4]["Status"])
                else:
                    self.assertEqual(after[0], listings[4]["BoardName"])
                checker = self.start(2, "VAL CALLER")
                if after is not None:
                    self.assertEqual([after], self.cards_found(checker, "c", after[0]))
                self.assertEqual([after] if after and after[1] else [],
                                 self.cards_found(checker, "j", "example.net"))
                # The lock is free: the next node's add saves at once, with its services.
                bob = self.start(3, "BOB CALLER", env=SHORT_LOCK_WAIT)
                shown = bob.run(add_steps("999", "555", "0009", "Bob Board",
                                          services={"Telnet": "bob.example.net"})
                                + [("Quit to BBS", None)])
                self.assertNotIn(BUSY, shown)
                listings = self.listings()
                bobs = [l["RecordNumber"] for l in listings if l["BoardName"] == "Bob Board"]
                self.assertEqual([5 if after is None else 7], bobs)
                self.assertEqual([("Bob Board", {"Telnet": "bob.example.net:23"})],
                                 self.cards_found(checker, "j", "bob.example"))
                self.assertEqual(0, checker.quit())
                self.assertEqual(0, bob.quit())

    def test_an_add_refused_by_a_list_filled_meanwhile_writes_no_services(self):
        for name in os.listdir(self.folder):
            if name.startswith("BrdKeep.Svc"):
                os.remove(os.path.join(self.folder, name))
        listing_file.write_database(os.path.join(self.folder, "BrdKeep.Dat"), 32766)
        ann = self.start(1, "ANN CALLER")
        ann.run(add_steps("888", "555", "0003", "Ann Board", save=None,
                          services={"Telnet": "ann.example.net"}))
        # Another node's add takes the last record before Ann saves.
        bob = self.start(2, "BOB CALLER")
        bob.run(add_steps("999", "555", "0009", "Bob Board",
                          services={"Telnet": "bob.example.net"}) + [("Quit to BBS", None)])
        ann.door.caller.send("y")
        ann.run([("Sorry, the BBS list is full!", None), ("Quit to BBS", None)])
        listings = self.listings()
        self.assertEqual(32767, len(listings))
        self.assertEqual("Bob Board", listings[-1]["BoardName"])
        self.assertEqual([("Bob Board", {"Telnet": "bob.example.net:23"})],
                         self.cards_found(ann, "j", "example.net"))
        self.assertEqual(0, ann.quit())
        self.assertEqual(0, bob.quit())
        store = sqlite3.connect(os.path.join(self.folder, "BrdKeep.Svc"))
        try:
            rows = store.execute("SELECT record, telnet_host FROM listing_service").fetchall()
        finally:
            store.close()
        self.assertEqual([(32767, "bob.example.net")], rows)


RECORDER = """#!/bin/sh
# Stands for a protocol program: keeps what it was given to send and where it ran.
out=$(mktemp -p "%s" --suffix=.zip)
cp "$1" "$out"
pwd > "$out.cwd"
"""


class DownloadRaceTest(NodesTestCase):

    def setUp(self):
        super().setUp()
        scratch = tempfile.TemporaryDirectory(prefix="bk-nodes-")
        self.addCleanup(scratch.cleanup)
        self.outbox = os.path.join(scratch.name, "outbox")
        os.mkdir(self.outbox)
        recorder = os.path.join(scratch.name, "record-send")
        with open(recorder, "w") as f:
            f.write(RECORDER % self.outbox)
        os.chmod(recorder, os.stat(recorder).st_mode | stat.S_IXUSR)
        dsz = "c:\\bbs\\protocol\\dsz.exe"
        harness.write_protos_dat(self.folder, protocols=[
            (recorder, "", ""), (dsz, "port 1 sb -y", "port 1 rb -y"),
            (dsz, "port 1 sb -g", "port 1 rb -g"), (dsz, "port 1 sz -r", "port 1 rz")])

    def own_folders(self):
        return sorted(n for n in os.listdir(self.folder) if n.startswith("BK"))

    def test_two_nodes_downloading_at_once_each_get_the_whole_list(self):
        first = self.start(1, "ANN CALLER")
        second = self.start(2, "BOB CALLER")
        first.run([("", "x"), ("YModem-G", None), ("Which : ", None)])
        # Node 1's export waits in a folder of its own while node 2 downloads from start to end.
        self.assertEqual(1, len(self.own_folders()))
        self.assertTrue(os.path.isfile(os.path.join(self.folder, self.own_folders()[0],
                                                    "Bkeep.Lst")))
        second.run([("", "x"), ("YModem-G", None), ("Which : ", "a"), ("Quit to BBS", None)])
        first.door.caller.send("a")
        first.run([("Quit to BBS", None)])

        sent = sorted(n for n in os.listdir(self.outbox) if n.endswith(".zip"))
        self.assertEqual(2, len(sent))
        lists, folders = [], set()
        for name in sent:
            with zipfile.ZipFile(os.path.join(self.outbox, name)) as z:
                self.assertEqual(["Bkeep.Lst"], z.namelist())
                lists.append(z.read("Bkeep.Lst"))
            with open(os.path.join(self.outbox, name + ".cwd")) as f:
                folders.add(f.read().strip())
        self.assertEqual(lists[0], lists[1])
        for listing in self.listings():
            self.assertIn(listing["BoardName"].encode("cp437"), lists[0])
        self.assertEqual(2, len(folders), "the two downloads shared a folder")
        # Nothing of either download is left in the working folder.
        self.assertEqual([], self.own_folders())
        for name in ("Bkeep.Lst", "bbslist.zip"):
            self.assertFalse(os.path.exists(os.path.join(self.folder, name)), name)
        self.assertEqual(0, first.quit())
        self.assertEqual(0, second.quit())

    def test_a_hang_up_at_the_protocol_question_removes_the_downloads_folder(self):
        node = self.start(1, "ANN CALLER")
        node.run([("", "x"), ("YModem-G", None), ("Which : ", None)])
        self.assertEqual(1, len(self.own_folders()))
        node.door.caller.drop_carrier()
        node.door.wait_exit(timeout=STEP_TIMEOUT)
        self.assertEqual([], self.own_folders())


if __name__ == "__main__":
    unittest.main()
