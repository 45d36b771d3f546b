"""Several nodes on one list: real doors over one working folder, each with its caller on a pty
of its own, driven one step at a time so that every interleaving is exact. Node 1 stops at a
prompt, the other nodes act, then node 1 answers. No node may overwrite, delete or duplicate a
listing its caller did not see, and nodes downloading the list at once each get a whole list.

The callers have no ANSI and the plain look, so each step waits for the next prompt in the plain
bytes received since the last one."""

import fcntl
import os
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
        with open(os.path.join(test.folder, "node%d.cfg" % number), "wb") as f:
            f.write(b"GAP\r\nnode%d\r\nNodes Board\r\nNodes Sysop\r\n0\r\n" % number)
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


def add_steps(area, exchange, last_four, board, save="y"):
    """The whole add from the main menu, up to its save question (answered with `save`)."""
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
    steps += [("Upload Ad [Y/N] : ", "n"), ("Which : ", "x"), ("Save Listing [Y/N] : ", save)]
    return steps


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

    def delete_and_reuse_record_5(self, other, adder):
        """Another node deletes Joe's listing and a third adds one that takes its slot."""
        other.run([("", "d"), ("board name search", JOE_BOARD + "\r"),
                   ("Delete this Entry [Y/N] : ", "y"), ("Entry Deleted!", None), ("PAUSE", " "),
                   ("Quit to BBS", None)])
        adder.run(add_steps("777", "555", "0001", "Ann Board") + [("Quit to BBS", None)])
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
