"""Many nodes at once: eight doors over one working folder, each with a caller on its own pty
adding, editing, deleting and searching its own listings, while listimport appends listings
beside them, for a bounded time (BK_SOAK_SECONDS, default 60; each caller's first two adds and
the first import are made however long they take). Three of the callers are sysops
who also edit and delete the same shared listings as each other, so that edits and deletions of
one listing from several nodes meet. Afterwards every listing that should be there is in
BrdKeep.Dat exactly once, nothing deleted or renamed is left over, each shared listing is either
gone (deleted once) or carries the name of a save that succeeded, no record is torn, every door
ended with exit code 0 and every import with 0.

The callers have no ANSI and the plain look, so what they are sent is plain text and each step
waits for the next prompt in the bytes received since the last one."""

import os
import random
import re
import subprocess
import threading
import time
import unittest

import harness
import listing_file

NODES = 8
SYSOP_NODES = (6, 7, 8)
SHARED = ["SH%03d" % n for n in range(1, 13)]
CHANGED = "This listing was changed on another node; nothing was saved."
SOAK_SECONDS = float(os.environ.get("BK_SOAK_SECONDS", "60"))
STEP_TIMEOUT = 60  # a step waits for the door while seven others and the importer keep it busy
# The adds each caller makes, and the imports, whatever the machine manages in SOAK_SECONDS: the
# soak goes on past its time until they are done, so how much it covers never depends on speed.
MIN_ADDS = 2

CARD_NAME = re.compile(r"BBS Name\s*: ([^\r\n]*)")
SOAK_NAME = re.compile(r"^(S\dx\d{3}|IMP\d{4})( ed)?$|^SH\d{3}( e\d)?$")


def tag_of(name):
    """The fixed part of a soak listing's name (an edit appends " ed")."""
    return name.split(" ")[0]


def soak_fields(tag):
    """Fields every soak listing carries its tag in, so that a record made of pieces of two
    writes shows as fields that disagree."""
    return {"SysopName": "Op " + tag, "City": "C " + tag, "Hours": "H " + tag,
            "Comment1": "Soak " + tag}


class SharedLog:
    """What the sysop nodes did to the shared listings: the names saved by edits that went
    through, the nodes whose deletion went through, and the refusals."""

    def __init__(self):
        self.lock = threading.Lock()
        self.saved = {tag: set() for tag in SHARED}
        self.deleted_by = {tag: [] for tag in SHARED}
        self.refused = 0

    def note(self, kind, tag, value=None):
        with self.lock:
            if kind == "saved":
                self.saved[tag].add(value)
            elif kind == "deleted":
                self.deleted_by[tag].append(value)
            else:
                self.refused += 1


class Caller:
    """One node: a door whose caller drives it by the prompts it receives."""

    def __init__(self, folder, node, seed, shared=None):
        self.node = node
        self.rng = random.Random(seed)
        self.door = harness.Door(folder, args=("node%d.cfg" % node,), console="none",
                                 caller=True)
        self.mark = 0
        self.live = set()  # names of this caller's listings that are in the file
        self.unedited = set()
        self.deleted = set()
        self.added = 0
        self.counts = {"add": 0, "edit": 0, "delete": 0, "search": 0, "browse": 0,
                       "shared edit": 0, "shared delete": 0}
        self.shared = shared  # the SharedLog of a sysop node, None for the others
        self.error = None
        self.exit_code = None

    # The caller's side of the line.

    def text(self):
        return bytes(self.door.caller.screen.raw[self.mark:]).decode("cp437")

    def expect(self, *wanted, timeout=STEP_TIMEOUT):
        """Waits for the first of the texts to arrive after the last one expected; returns it
        and the text received before it."""
        deadline = time.monotonic() + timeout
        while True:
            received = self.text()
            hits = [(received.find(w), w) for w in wanted if w in received]
            if hits:
                at, which = min(hits)
                self.mark += len(received[:at + len(which)].encode("cp437"))
                return which, received[:at]
            if time.monotonic() > deadline or not self.door.alive():
                raise AssertionError("node %d: none of %r within %ss (exit %r); received:\n%s"
                                     % (self.node, wanted, timeout, self.door.exit_code(),
                                        received[-1500:]))
            self.door.caller.pump(0.05)

    def send(self, keys):
        self.door.caller.send(keys)

    def menu(self, key):
        self.send(key)

    # What a caller does.

    def add(self):
        self.added += 1
        tag = "S%dx%03d" % (self.node, self.added)
        fields = soak_fields(tag)
        self.menu("a")
        self.expect("Area Code")
        answers = ["9%02d" % self.node, "555", "%04d" % self.added, tag, fields["SysopName"],
                   "2", fields["City"], "Ohio", fields["Hours"], "2400", "14400", "100 MB",
                   "SoakNet", "Maximus", "3.0", "IBM"]
        self.send("".join(a + "\r" for a in answers) + "n")
        comments = [fields["Comment1"], "", "", "", ""]
        self.send("".join(c + "\r" for c in comments) + "n")
        self.expect("Exit and Save")
        self.send("x")
        self.expect("Save Listing")
        self.send("y")
        self.expect("Quit to BBS")
        self.live.add(tag)
        self.unedited.add(tag)
        self.counts["add"] += 1

    def edit(self):
        tag = self.rng.choice(sorted(self.unedited))
        self.menu("e")
        self.expect("board name search")
        self.send(tag + "\r")
        self.expect("Edit this Entry")
        self.send("y")
        self.expect("Exit and Save")
        self.send("a")
        self.expect("BBS Name")
        self.send(tag + " ed\r")
        self.expect("Exit and Save")
        self.send("x")
        self.expect("Save Listing")
        self.send("y")
        self.expect("Quit to BBS")
        self.unedited.discard(tag)
        self.live.discard(tag)
        self.live.add(tag + " ed")
        self.counts["edit"] += 1

    def delete(self):
        name = self.rng.choice(sorted(self.live))
        self.menu("d")
        self.expect("board name search")
        self.send(tag_of(name) + "\r")
        self.expect("Delete this Entry")
        self.send("y")
        self.expect("Entry Deleted!")
        self.expect("PAUSE")
        self.send(" ")
        self.expect("Quit to BBS")
        self.live.discard(name)
        self.unedited.discard(tag_of(name))
        self.deleted.add(name)
        self.counts["delete"] += 1

    def edit_shared(self):
        """A shared listing renamed, unless another node deleted or changed it meanwhile."""
        tag = self.rng.choice(SHARED)
        name = "%s e%d" % (tag, self.node)
        self.menu("e")
        self.expect("board name search")
        self.send(tag + "\r")
        which, _ = self.expect("Edit this Entry", "No Matches Found")
        if which == "No Matches Found":
            self.expect("PAUSE")
            self.send(" ")
            self.expect("Quit to BBS")
            return
        self.send("y")
        self.expect("Exit and Save")
        self.send("a")
        self.expect("BBS Name")
        self.send(name + "\r")
        self.expect("Exit and Save")
        self.send("x")
        self.expect("Save Listing")
        self.send("y")
        which, _ = self.expect(CHANGED, "Quit to BBS")
        if which == CHANGED:
            self.shared.note("refused", tag)
            self.expect("Quit to BBS")
        else:
            self.shared.note("saved", tag, name)
        self.counts["shared edit"] += 1

    def delete_shared(self):
        """A shared listing deleted, unless another node deleted or changed it meanwhile."""
        tag = self.rng.choice(SHARED)
        self.menu("d")
        self.expect("board name search")
        self.send(tag + "\r")
        which, _ = self.expect("Delete this Entry", "No Matches Found")
        if which == "Delete this Entry":
            self.send("y")
            which, _ = self.expect("Entry Deleted!", CHANGED)
            if which == CHANGED:
                self.shared.note("refused", tag)
                self.expect("Quit to BBS")
                self.counts["shared delete"] += 1
                return
            self.shared.note("deleted", tag, self.node)
            self.counts["shared delete"] += 1
        self.expect("PAUSE")
        self.send(" ")
        self.expect("Quit to BBS")

    def search(self):
        """A board-name search for this node's listings: the cards shown are exactly the ones
        the caller has in the file, whatever the other nodes do meanwhile."""
        self.menu("s")
        self.expect("Search For")
        self.send("c")
        self.expect("board name search")
        self.send("S%dX\r" % self.node)
        seen = []
        while True:
            which, before = self.expect("Continue [", "No Matches Found", "Search For")
            seen += [m.strip() for m in CARD_NAME.findall(before)]
            if which == "Continue [":
                self.send("y")
            elif which == "No Matches Found":
                self.expect("PAUSE")
                self.send(" ")
            else:
                break
        self.send("q")
        self.expect("Quit to BBS")
        if sorted(seen) != sorted(self.live):
            raise AssertionError("node %d: the search showed %r, the caller has %r"
                                 % (self.node, sorted(seen), sorted(self.live)))
        self.counts["search"] += 1

    def browse(self):
        """The first cards of the whole list, as another node's writes change it."""
        self.menu("b")
        for _ in range(3):
            self.expect("Continue [")
            self.send("y")
        self.expect("Continue [")
        self.send("n")
        self.expect("Quit to BBS")
        self.counts["browse"] += 1

    def run(self, deadline):
        try:
            self.expect("PAUSE")
            self.send(" ")
            self.expect("Quit to BBS")
            while time.monotonic() < deadline:
                actions = [self.add, self.search, self.browse]
                if self.unedited:
                    actions.append(self.edit)
                if self.live:
                    actions.append(self.delete)
                if self.shared is not None:
                    actions += [self.edit_shared, self.edit_shared, self.delete_shared]
                self.rng.choice(actions)()
            while self.counts["add"] < MIN_ADDS:
                self.add()
            self.send("q")
            self.exit_code = self.door.wait_exit(timeout=STEP_TIMEOUT)
        except BaseException as e:  # reported by the main thread
            self.error = e


class Importer:
    """listimport run after run in the shared folder, each with a listing of its own."""

    def __init__(self, folder, program):
        self.folder = folder
        self.program = program
        self.imported = []
        self.failures = []

    def run(self, deadline):
        n = 0
        while time.monotonic() < deadline or not (self.imported or self.failures):
            n += 1
            name = "IMP%04d" % n
            lines = [name, "Op " + name, "800", "555", "%04d" % n, "C " + name, "Ohio", "1",
                     "10 MB", "1200", "2400", "H " + name, "FREE", "IBM", "Tool", "1",
                     "ImportNet", "Soak " + name, "", "", "", "", "Import Job", "NONE"]
            with open(os.path.join(self.folder, "Listtext.Txt"), "wb") as f:
                f.write(("\r\n".join(lines) + "\r\n").encode("cp437"))
            result = subprocess.run([self.program], cwd=self.folder, stdin=subprocess.DEVNULL,
                                    capture_output=True, timeout=STEP_TIMEOUT)
            if result.returncode != 0:
                self.failures.append((name, result.returncode, result.stderr))
            else:
                self.imported.append(name)
            time.sleep(0.2)


def built_ins():
    """The four listings a fresh database starts with, as the door would not recognise them
    as soak listings."""
    return [listing_file.encode({"RecordNumber": n, "BoardName": "Seed Board %d" % n,
                                 "AreaCode": "111", "Exchange": "222", "LastFour": "%04d" % n,
                                 "PhoneText": "(111) 222-%04d" % n, "InfoBy": "Nobody",
                                 "Status": listing_file.STATUS_BUILT_IN})
            for n in range(1, 5)]


def shared_listings():
    """The listings the sysop nodes edit and delete between them, records 5 on."""
    records = []
    for n, tag in enumerate(SHARED, start=5):
        fields = {"RecordNumber": n, "BoardName": tag, "AreaCode": "333", "Exchange": "444",
                  "LastFour": "%04d" % n, "PhoneText": "(333) 444-%04d" % n,
                  "InfoBy": "Shared Owner", "Status": listing_file.STATUS_ENTERED}
        fields.update(soak_fields(tag))
        records.append(listing_file.encode(fields))
    return records


class SoakTest(harness.DoorTestCase):

    def setUp(self):
        super().setUp()
        self.listimport = os.path.join(harness.build_dir(), "tools", "listimport")
        if not os.access(self.listimport, os.X_OK):
            self.skipTest("listimport is not built")
        harness.door_program()
        with open(os.path.join(self.folder, "BrdKeep.Dat"), "wb") as f:
            f.write(b"".join(built_ins() + shared_listings()))
        harness.write_color_dat(self.folder, extended_ansi=0, sysop_level=100)
        harness.write_protos_dat(self.folder)
        for node in range(1, NODES + 1):
            drop = os.path.join(self.folder, "node%d" % node)
            os.mkdir(drop)
            harness.write_door_sys(drop, name="SOAK CALLER %d" % node,
                                   level=100 if node in SYSOP_NODES else 10, graphics_mode="NG")
            with open(os.path.join(self.folder, "node%d.cfg" % node), "wb") as f:
                f.write(b"GAP\r\nnode%d\r\nSoak Board\r\nSoak Sysop\r\n0\r\n" % node)

    def test_eight_nodes_and_the_importer_share_one_list(self):
        shared = SharedLog()
        callers = [Caller(self.folder, node, seed=node,
                          shared=shared if node in SYSOP_NODES else None)
                   for node in range(1, NODES + 1)]
        for c in callers:
            self._doors.append(c.door)
        importer = Importer(self.folder, self.listimport)
        deadline = time.monotonic() + SOAK_SECONDS
        threads = [threading.Thread(target=c.run, args=(deadline,)) for c in callers]
        threads.append(threading.Thread(target=importer.run, args=(deadline,)))
        for t in threads:
            t.start()
        for t in threads:
            t.join()

        for c in callers:
            if c.error is not None:
                raise c.error
        self.assertEqual([], importer.failures)
        for c in callers:
            self.assertEqual(0, c.exit_code, "node %d" % c.node)

        records, fragment = listing_file.read_all(os.path.join(self.folder, "BrdKeep.Dat"))
        self.assertEqual(0, fragment, "BrdKeep.Dat ends in a partial record")
        names = {}
        for index, data in enumerate(records, start=1):
            listing, faults = listing_file.decode(data)
            self.assertEqual([], faults, "record %d" % index)
            self.assertEqual(index, listing["RecordNumber"], "record %d" % index)
            if listing["Status"] == listing_file.STATUS_DELETED:
                self.assertEqual("", listing["BoardName"], "record %d" % index)
                continue
            name = listing["BoardName"]
            names.setdefault(name, []).append(index)
            if SOAK_NAME.match(name):
                for field, value in soak_fields(tag_of(name)).items():
                    self.assertEqual(value, listing[field], "record %d (%s)" % (index, name))

        # Each shared listing was deleted at most once, and then is gone; else it is there once,
        # under the name of the last save that went through (one of those that did).
        surviving = set()
        for tag in SHARED:
            found = [n for n in names if tag_of(n) == tag]
            deleted = shared.deleted_by[tag]
            self.assertLessEqual(len(deleted), 1, "%s deleted by nodes %r" % (tag, deleted))
            if deleted:
                self.assertEqual([], found, "%s came back after its deletion" % tag)
                continue
            self.assertEqual(1, len(found), "%s is under the names %r" % (tag, found))
            self.assertIn(found[0], shared.saved[tag] or {tag},
                          "%s: a save that was refused reached the file" % tag)
            surviving.add(found[0])

        # What each caller and the importer left, each exactly once; nothing deleted, and no
        # name from before an edit, remains.
        expected = set(importer.imported).union(surviving, *(c.live for c in callers))
        self.assertEqual(sorted(expected), sorted(n for n in names if SOAK_NAME.match(n)))
        for name in expected:
            self.assertEqual(1, len(names[name]), "%s is in records %r" % (name, names[name]))

        totals = {k: sum(c.counts[k] for c in callers) for k in callers[0].counts}
        print("\nsoak: %.0f s, %d nodes: %s, %d imports, %d records; shared: %d refused, %d "
              "deleted" % (SOAK_SECONDS, NODES, totals, len(importer.imported), len(records),
                           shared.refused, sum(len(d) for d in shared.deleted_by.values())))


if __name__ == "__main__":
    unittest.main()
