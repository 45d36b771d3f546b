"""Faults around the door and listimport: a full disk (the file size limit of ulimit -f), a
read-only folder, data files cut short, carrier dropped at every prompt of the add, the entry
form and the setup, and a caller flooding a megabyte of random bytes. Each ends as the program
defines it (exit code, and the one-line report or the carrier message), and no data file is
left torn.

The callers have no ANSI and the plain look, so each step waits for the next prompt in the plain
bytes received since the last one."""

import os
import random
import select
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

import harness
import listing_file

STEP_TIMEOUT = 30
CARRIER_MESSAGE = "Loss of Carrier Detected!"
OWN_BOARD = "Own Board"
CALLER = "FAULT CALLER"


def seed_database(count=4):
    """count listings; listing 4 is the caller's own."""
    records = []
    for n in range(1, count + 1):
        fields = listing_file.bench_listing(n)
        if n == 4:
            fields.update({"BoardName": OWN_BOARD, "InfoBy": "Fault Caller"})
        records.append(listing_file.encode(fields))
    return b"".join(records)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Caller:
    """A door started as the BBS starts it (DOOR.SYS, the caller on COM1), its standard error
    kept in a file outside the working folder, optionally under a file size limit."""

    def __init__(self, test, folder, console="none", fsize_kib=None):
        self.err_path = os.path.join(test.scratch, "stderr-%d" % len(test.callers))
        shell = 'exec "$0" "$@" 2>"%s"' % self.err_path
        if fsize_kib is not None:
            shell = "ulimit -f %d; " % fsize_kib + shell
        argv = ["/bin/bash", "-c", shell, harness.door_program(), "boardkeep.cfg"]
        self.door = harness.Door(folder, console=console, caller=True, argv=argv)
        test.callers.append(self)
        self.mark = 0

    def text(self):
        return bytes(self.door.caller.screen.raw[self.mark:]).decode("cp437")

    def expect(self, wanted, timeout=STEP_TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            received = self.text()
            at = received.find(wanted)
            if at >= 0:
                self.mark += len(received[:at + len(wanted)].encode("cp437"))
                return
            if time.monotonic() > deadline or (not self.door.alive() and
                                               not self.door.caller.pump(0.05)):
                raise AssertionError("%r not received within %ss (exit %r); received:\n%s"
                                     % (wanted, timeout, self.door.exit_code(),
                                        received[-1500:]))
            self.door.pump(0.05)

    def send(self, keys):
        self.door.caller.send(keys)

    def run(self, steps):
        for wanted, keys in steps:
            self.expect(wanted)
            if keys is not None:
                self.send(keys)

    def stderr(self):
        with open(self.err_path, "rb") as f:
            return f.read().decode("cp437", "replace")


# Steps of (text the door shows, keys the caller answers with).
TO_MENU = [("PAUSE", " ")]
ADD = [
    ("Quit to BBS", "a"),
    ("Area Code : ", "555\r"), ("Exchange : ", "123\r"), ("Last Four Digits : ", "4567\r"),
    ("Board Name : ", "Fault Board\r"), ("Sysop name : ", "Fay Sysop\r"),
    ("Number of Nodes : ", "2\r"), ("City : ", "Salem\r"), ("State : ", "OR\r"),
    ("Hours : ", "24 hours\r"), ("Min Baud : ", "2400\r"), ("Max Baud : ", "14400\r"),
    ("Online Storage : ", "100 MB\r"), ("Network(s) : ", "FidoNet\r"),
    ("Software NAME : ", "Maximus\r"), ("Version : ", "3.0\r"), ("Suppt'd : ", "IBM\r"),
    ("Pay req'd [Y/N] : ", "y"), ("Fee Rate(s) : ", "$5\r"),
    ("60 characters each.", None), (": ", "one\r"), (": ", "two\r"), (": ", "\r"),
    (": ", "\r"), (": ", "\r"),
    ("Upload Ad [Y/N] : ", "n"), ("Which : ", "x"), ("Save Listing [Y/N] : ", "y"),
]
FORM = [
    ("Quit to BBS", "e"), ("board name search", OWN_BOARD + "\r"),
    ("Edit this Entry [Y/N] : ", "y"),
    ("Which : ", "a"), ("BBS Name : ", OWN_BOARD + "\r"),
    ("Which : ", "b"), ("Area Code : ", "555\r"), ("Exchange : ", "777\r"),
    ("Last Four Digits : ", "0001\r"),
    ("Which : ", "c"), ("Number of Nodes : ", "3\r"),
    ("Which : ", "d"), (" City : ", "Salem\r"), ("State : ", "OR\r"),
    ("Which : ", "e"), ("Hours : ", "Nights\r"),
    ("Which : ", "f"), ("Min Baud : ", "1200\r"), ("Max Baud : ", "9600\r"),
    ("Which : ", "g"), ("Online Storage : ", "1 GB\r"),
    ("Which : ", "h"), ("Network(s) : ", "Net\r"),
    ("Which : ", "i"), ("Sysop Name : ", "Sy Sop\r"),
    ("Which : ", "j"), ("Software NAME: ", "Soft\r"), ("Version : ", "1\r"),
    ("Which : ", "k"), ("Pay req'd [Y/N] : ", "y"), ("Fee Rate(s) : ", "$1\r"),
    ("Which : ", "l"), ("System Support : ", "IBM\r"),
    ("Which : ", "m"), ("Choose one to change : ", "1"), ("Desc 1 : ", "first\r"),
    ("Which : ", "n"), ("Are you SURE [Y/N]", "n"),
    ("Which : ", "x"), ("Save Listing [Y/N] : ", "y"),
]
SETUP = [
    ("Quit to BBS", "z"),
    ("Which : ", "a"), ("What color", "\r"),
    ("Which : ", "h"), ("What SecLevel", "\r"),
    ("Which : ", "i"),
    ("Which : ", "a"), ("Current Path/Exe is", None), ("\u00bb  ", "\r"),
    ("Current Send Cmd Line is", None), ("\u00bb  ", "\r"),
    ("Current Receive Cmd Line is", None), ("\u00bb  ", "\r"),
    ("Which : ", "e"), ("Current Path/Exe is", None), ("\u00bb  ", "\r"),
    ("Current Cmd Line is", None), ("\u00bb  ", "\r"),
    ("Which : ", "q"), ("Which : ", "q"),
]


def prompts(steps):
    """The indexes of the steps that wait for the caller's keys."""
    return [i for i, (_, keys) in enumerate(steps) if keys is not None and i > 0]


class FaultTestCase(harness.DoorTestCase):

    def setUp(self):
        super().setUp()
        harness.door_program()
        self.callers = []
        self._scratch = tempfile.TemporaryDirectory(prefix="bk-faults-")
        self.scratch = self._scratch.name
        self.addCleanup(self._scratch.cleanup)
        self.prepare(self.folder)

    def prepare(self, folder, sysop=False):
        harness.write_config(folder)
        harness.write_internet_rows(folder, "off")
        level = 100 if sysop else 10
        harness.write_door_sys(folder, name=CALLER, level=level, graphics_mode="NG")
        harness.write_color_dat(folder, extended_ansi=0, sysop_level=100)
        harness.write_protos_dat(folder)
        with open(os.path.join(folder, "BrdKeep.Dat"), "wb") as f:
            f.write(seed_database())

    def start_caller(self, folder=None, **kwargs):
        caller = Caller(self, folder or self.folder, **kwargs)
        self._doors.append(caller.door)
        return caller

    def assert_listings_whole(self, folder, count=None):
        records, fragment = listing_file.read_all(os.path.join(folder, "BrdKeep.Dat"))
        self.assertEqual(0, fragment, "BrdKeep.Dat ends in a partial record")
        for index, data in enumerate(records, start=1):
            listing, faults = listing_file.decode(data)
            self.assertEqual([], faults, "record %d" % index)
            self.assertEqual(index, listing["RecordNumber"], "record %d" % index)
        if count is not None:
            self.assertEqual(count, len(records))
        return [listing_file.decode(d)[0] for d in records]

    def assert_data_files_whole(self, folder):
        self.assert_listings_whole(folder)
        self.assertEqual(17, os.path.getsize(os.path.join(folder, "Color.Dat")))
        self.assertEqual(4868, os.path.getsize(os.path.join(folder, "Protos.Dat")))

    def assert_file_error(self, caller, code, name):
        self.assertEqual(code, caller.door.wait_exit(timeout=STEP_TIMEOUT))
        self.assertEqual("%s: " % name, caller.stderr()[:len(name) + 2], caller.stderr())
        self.assertIn("(%d)" % code, caller.stderr())
        self.assertEqual(1, caller.stderr().count("\n"), caller.stderr())


class FullDiskTest(FaultTestCase):
    """ulimit -f 6 lets a file grow to 6144 bytes: the fifth listing (bytes 5300 to 6625) is cut
    off part of the way, as on a disk that fills up during the write."""

    def test_add_on_a_full_disk_ends_with_101_and_no_fragment(self):
        before = read(os.path.join(self.folder, "BrdKeep.Dat"))
        caller = self.start_caller(fsize_kib=6)
        caller.run(TO_MENU + ADD)
        self.assert_file_error(caller, 101, "BrdKeep.Dat")
        self.assertEqual(before, read(os.path.join(self.folder, "BrdKeep.Dat")))

    def test_listimport_on_a_full_disk_ends_with_101_and_no_fragment(self):
        program = os.path.join(harness.build_dir(), "tools", "listimport")
        before = read(os.path.join(self.folder, "BrdKeep.Dat"))
        lines = ["Imported"] + ["x"] * 23
        with open(os.path.join(self.folder, "Listtext.Txt"), "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode("cp437"))
        result = subprocess.run(["/bin/bash", "-c", 'ulimit -f 6; exec "$0"', program],
                                cwd=self.folder, capture_output=True, timeout=STEP_TIMEOUT)
        self.assertEqual(101, result.returncode, result.stderr)
        self.assertTrue(result.stderr.startswith(b"BrdKeep.Dat: "), result.stderr)
        self.assertEqual(before, read(os.path.join(self.folder, "BrdKeep.Dat")))
        self.assertTrue(os.path.exists(os.path.join(self.folder, "Listtext.Txt")))


class ReadOnlyFolderTest(FaultTestCase):
    """The working folder read-only: a read-only bind mount of it, or else every file in it
    made immutable. Tests run as root, to whom plain permission bits deny nothing."""

    def make_read_only(self, folder):
        if subprocess.run(["mount", "--bind", folder, folder], capture_output=True).returncode == 0:
            if subprocess.run(["mount", "-o", "remount,ro,bind", folder, folder],
                              capture_output=True).returncode == 0:
                self.addCleanup(subprocess.run, ["umount", folder], capture_output=True)
                return
            subprocess.run(["umount", folder], capture_output=True)
        paths = [folder] + [os.path.join(folder, n) for n in os.listdir(folder)]
        if shutil.which("chattr") and subprocess.run(["chattr", "+i"] + paths,
                                                     capture_output=True).returncode == 0:
            self.addCleanup(subprocess.run, ["chattr", "-i"] + paths, capture_output=True)
            return
        self.skipTest("neither a read-only bind mount nor chattr +i is permitted here")

    def run_read_only(self, folder, steps, code, name):
        self.make_read_only(folder)
        try:
            caller = self.start_caller(folder)
            caller.run(steps)
            self.assert_file_error(caller, code, name)
        finally:
            for door in self._doors:
                door.close()  # the folder must not be busy when it is made writable again

    # The folders live in the scratch folder, whose clean-up runs after the mount is undone.
    def test_add_in_a_read_only_folder_ends_with_5_and_changes_nothing(self):
        folder = os.path.join(self.scratch, "full")
        os.mkdir(folder)
        self.prepare(folder)
        names = sorted(os.listdir(folder))
        before = {n: read(os.path.join(folder, n)) for n in names}
        self.run_read_only(folder, TO_MENU + ADD, 5, "BrdKeep.Dat")
        self.assertEqual(names, sorted(os.listdir(folder)))
        for n in names:
            self.assertEqual(before[n], read(os.path.join(folder, n)), n)

    def test_start_in_an_empty_read_only_folder_ends_with_5(self):
        empty = os.path.join(self.scratch, "empty")
        os.mkdir(empty)
        harness.write_config(empty)
        harness.write_door_sys(empty, name=CALLER, graphics_mode="NG")
        self.run_read_only(empty, [], 5, "BrdKeep.Dat")
        self.assertEqual(["DOOR.SYS", "boardkeep.cfg"], sorted(os.listdir(empty)))


class CutShortTest(FaultTestCase):

    def test_listing_file_cut_mid_record_counts_whole_records_and_add_mends_it(self):
        path = os.path.join(self.folder, "BrdKeep.Dat")
        with open(path, "ab") as f:
            f.write(listing_file.encode(listing_file.bench_listing(5))[:600])
        caller = self.start_caller()
        # The four whole listings are browsed through; the fragment is not one of them.
        caller.run(TO_MENU + [("Quit to BBS", "b")] + [("Continue [", "y")] * 4)
        caller.run(ADD + [("Quit to BBS", "q")])
        self.assertEqual(0, caller.door.wait_exit(timeout=STEP_TIMEOUT))
        listings = self.assert_listings_whole(self.folder, count=5)
        self.assertEqual("Fault Board", listings[4]["BoardName"])

    def test_short_colour_and_protocol_files_end_with_100(self):
        cases = [("Color.Dat", 14), ("Protos.Dat", 2562)]
        for name, size in cases:
            with self.subTest(name):
                folder = os.path.join(self.scratch, name)
                os.mkdir(folder)
                self.prepare(folder)
                path = os.path.join(folder, name)
                with open(path, "r+b") as f:
                    f.truncate(size)
                before = read(path)
                caller = self.start_caller(folder)
                self.assert_file_error(caller, 100, name)
                self.assertEqual(before, read(path))
                self.assert_listings_whole(folder, count=4)


class OddFilesTest(FaultTestCase):
    """What may stand in a data file's place: a FIFO, a link to a device, a dangling link; an
    empty BrdKeep.Dat; a save killed part way; a list that holds the most records it can."""

    def test_a_special_file_in_place_of_a_data_file_ends_the_start_with_5(self):
        def fifo(path):
            os.mkfifo(path)

        makers = [("a FIFO", fifo),
                  ("a link to /dev/null", lambda path: os.symlink("/dev/null", path)),
                  ("a link to /dev/zero", lambda path: os.symlink("/dev/zero", path)),
                  ("a dangling link", lambda path: os.symlink("gone/file", path))]
        for name in ("BrdKeep.Dat", "Color.Dat", "Protos.Dat"):
            for index, (what, make) in enumerate(makers):
                with self.subTest(file=name, special=what):
                    folder = os.path.join(self.scratch, "%s-%d" % (name, index))
                    os.mkdir(folder)
                    self.prepare(folder)
                    os.remove(os.path.join(folder, name))
                    make(os.path.join(folder, name))
                    caller = self.start_caller(folder)
                    # Ended before the title, and never held at the open, hang-up or not.
                    self.assert_file_error(caller, 5, name)
                    self.assertNotIn("PAUSE", caller.text())
                    self.assertFalse(os.path.exists(os.path.join(folder, "gone")))

    def test_an_empty_listing_file_gets_the_built_in_listings_and_the_add_goes_after_them(self):
        with open(os.path.join(self.folder, "BrdKeep.Dat"), "wb"):
            pass
        caller = self.start_caller()
        caller.run(TO_MENU + ADD + [("Quit to BBS", "q")])
        self.assertEqual(0, caller.door.wait_exit(timeout=STEP_TIMEOUT))
        listings = self.assert_listings_whole(self.folder, count=5)
        self.assertEqual([listing_file.STATUS_BUILT_IN] * 4, [l["Status"] for l in listings[:4]])
        self.assertEqual(("Fault Board", "FAULT CALLER"),
                         (listings[4]["BoardName"], listings[4]["InfoBy"]))
        self.assertEqual([], [n for n in os.listdir(self.folder) if n.startswith(".BrdKeep")])

    def test_a_record_left_part_written_is_cut_off_at_the_next_start(self):
        path = os.path.join(self.folder, "BrdKeep.Dat")
        with open(path, "ab") as f:
            f.write(listing_file.encode(listing_file.bench_listing(5))[:968])
        caller = self.start_caller()
        caller.run(TO_MENU + [("Quit to BBS", None)])
        self.assert_listings_whole(self.folder, count=4)
        caller.send("q")
        self.assertEqual(0, caller.door.wait_exit(timeout=STEP_TIMEOUT))

    def test_a_full_list_is_searched_to_its_end_and_refuses_the_add(self):
        path = os.path.join(self.folder, "BrdKeep.Dat")
        listing_file.write_database(path, 32767)
        before = read(path)
        caller = self.start_caller()
        caller.run(TO_MENU + [
            ("Quit to BBS", "e"), ("board name search", "NOWHERE\r"),
            ("No Matches Found", None), ("PAUSE", " "),
            ("Quit to BBS", "d"), ("board name search", "NOWHERE\r"),
            ("No Matches Found", None), ("PAUSE", " "),
            ("Quit to BBS", "a"), ("Sorry, the BBS list is full!", None), ("Quit to BBS", "q")])
        self.assertEqual(0, caller.door.wait_exit(timeout=STEP_TIMEOUT))
        self.assertEqual("", caller.stderr())
        self.assertEqual(before, read(path))


class CarrierDropTest(FaultTestCase):
    """The caller hangs up at each prompt in turn; the doors run side by side."""

    PARALLEL = 6

    def drop_at_each_prompt(self, steps, sysop=False):
        cases = prompts(steps)
        failures = []
        lock = threading.Lock()

        def one(index):
            folder = os.path.join(self.scratch, "drop-%d" % index)
            os.mkdir(folder)
            self.prepare(folder, sysop=sysop)
            before = {n: read(os.path.join(folder, n))
                      for n in ("BrdKeep.Dat", "Color.Dat", "Protos.Dat")}
            with lock:
                caller = self.start_caller(folder, console="named")
            try:
                caller.run(TO_MENU + steps[:index])
                caller.expect(steps[index][0])
                caller.door.caller.drop_carrier()
                code = caller.door.wait_exit(timeout=STEP_TIMEOUT)
                if code != 0:
                    raise AssertionError("exit %r" % code)
                caller.door.wait_until(lambda: CARRIER_MESSAGE in caller.door.console.text(),
                                       what="the carrier message on the console")
                self.assert_data_files_whole(folder)
                for name, data in before.items():
                    if read(os.path.join(folder, name)) != data:
                        raise AssertionError("%s changed" % name)
            except BaseException as e:
                with lock:
                    failures.append("drop at %r (step %d): %s" % (steps[index][0], index, e))
            finally:
                caller.door.close()

        pending = list(cases)
        while pending:
            batch, pending = pending[:self.PARALLEL], pending[self.PARALLEL:]
            threads = [threading.Thread(target=one, args=(i,)) for i in batch]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
        self.assertEqual([], failures, "\n".join(failures))
        return len(cases)

    def test_drop_at_every_prompt_of_the_add(self):
        self.assertEqual(26, self.drop_at_each_prompt(ADD))

    def test_drop_at_every_prompt_of_the_entry_form(self):
        self.assertEqual(39, self.drop_at_each_prompt(FORM))

    def test_drop_at_every_prompt_of_the_setup(self):
        self.assertEqual(14, self.drop_at_each_prompt(SETUP, sysop=True))


class FloodTest(FaultTestCase):
    """A megabyte of random bytes from the caller, written as fast as the line takes them while
    the door's output is read (XOFF among them holds it, any later byte releases it). Q, the one
    key that would end the call at the main menu, is left out, so the whole megabyte reaches the
    door; whatever the bytes make it do, it keeps taking them, ends with exit code 0 when the
    caller hangs up after the flood, and its files are whole."""

    def test_a_megabyte_of_random_bytes(self):
        caller = self.start_caller()
        caller.run(TO_MENU)
        flood = random.Random(1993).randbytes(1 << 20).replace(b"q", b"y").replace(b"Q", b"Y")
        master = caller.door.caller.master
        os.set_blocking(master, False)
        # What the door sends meanwhile is read and dropped unparsed, so that the reading never
        # holds the door back.
        sent, progress = 0, time.monotonic()
        while sent < len(flood) and caller.door.alive():
            # A guard against a hang only: how fast the door takes the flood is no pass or fail.
            self.assertLess(time.monotonic() - progress, harness.HANG_TIMEOUT,
                            "the door stopped taking input after %d bytes" % sent)
            readable, writable, _ = select.select([master], [master], [], 0.05)
            try:
                if readable:
                    os.read(master, 1 << 16)
                if writable:
                    sent += os.write(master, flood[sent:sent + 4096])
                    progress = time.monotonic()
            except (BlockingIOError, InterruptedError):
                pass
            except OSError:
                break  # the door ended and closed the line
        os.set_blocking(master, True)
        self.assertEqual(len(flood), sent)
        self.assertTrue(caller.door.alive())
        caller.door.caller.drop_carrier()
        self.assertEqual(0, caller.door.wait_exit(timeout=60))
        self.assertEqual("", caller.stderr())
        self.assert_data_files_whole(self.folder)


if __name__ == "__main__":
    unittest.main()
