"""Real transfers through the door. A caller on COM1 (a pty pair) presses X or D and a real rz, rx or
rb on the caller's side receives what the door's protocol program sends; during an add the caller
uploads an ad with a real sz. The door runs its default Protos.Dat: compat/dsz and compat/pkzip,
found through the default drive map (drive_c in the working folder), which run lrzsz and zip.
Also what goes wrong: missing programs, an aborted transfer, carrier lost during one, no ADS."""

import os
import random
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import harness
from harness import (DoorTestCase, decode_listings, encode_listing, wait_for_pause,
                     write_color_dat, write_door_sys, write_protos_dat)

ZRQINIT = b"**\x18B00"  # a ZModem sender's opening header: the door's sz is on the line
ZRINIT = b"**\x18B01"   # a ZModem receiver's: the door's rz is on the line
ZFIN = b"**\x18B08"     # the end of a ZModem session, and its answer
CANCEL = b"\x18" * 10 + b"\b" * 10

PEERS = ("rz", "sz", "rx", "sx", "rb", "sb", "zip", "unzip")
LOOKS = (("art", True), ("plain", False))
RECEIVE_NOTICE = {True: "Prepare to Receive BBSLIST.ZIP", False: "Prepare to Recieve BBSLIST.ZIP"}


def center_text(text):
    return " " * ((80 - len(text)) // 2) + text if len(text) < 80 else text


def expected_export(records, credits_line):
    """Bkeep.Lst as the door must write it for these records; header line 4 (the credits) is the
    door's own text and is passed in."""
    bar = "\u2550"
    lines = ["\u2554" + bar * 76 + "\u2557", "\u2551" + " " * 76 + "\u2551",
             "\u2551" + " " * 20 + "BBSList created with BoardKeep v1.4" + " " * 21 + "\u2551",
             credits_line, "\u2551" + " " * 76 + "\u2551", "\u255a" + bar * 76 + "\u255d", "",
             bar * 78]
    for r in records:
        if r["Status"] == 0:
            continue
        has_ad = r["AdFile"] != "" and r["AdFile"].upper() != "NONE"
        lines += [
            "BBSName        : " + r["BoardName"],
            "Number         : " + r["PhoneText"],
            "Nodes          : " + str(r["Nodes"]),
            "City, State    : " + r["City"] + ", " + r["State"],
            "Hours          : " + r["Hours"],
            "Baud Range     : " + r["BaudText"],
            "Online Storage : " + r["OnlineStorage"],
            "Network(s)     : " + r["Networks"],
            "Sysop Name     : " + r["SysopName"],
            "BBS Software   : " + r["SoftwareName"],
            "Pay Rate(s)    : " + (r["PayRate"] if r["PayRequired"] == 1 else "Free Access"),
            "System Support : " + r["Support"],
            "Comments       : ",
        ]
        lines += [center_text(r["Comment%d" % i]) for i in range(1, 6) if r["Comment%d" % i]]
        lines += ["Attached File  : " + (r["AdFile"] if has_ad else "None!"),
                  "Info By        : " + r["InfoBy"], bar * 78, "", bar * 78]
    return "".join(line + "\r\n" for line in lines).encode("cp437")


def random_listings(count, seed=7):
    """Listings with varied texts, so that their archive does not shrink to nothing."""
    rng = random.Random(seed)
    letters = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"

    def words(n):
        return "".join(rng.choice(letters) for _ in range(n))

    records = []
    for n in range(1, count + 1):
        records.append(encode_listing({
            "RecordNumber": n, "BoardName": words(30), "SysopName": words(20),
            "PhoneText": "(%03d) 555-%04d" % (n % 1000, n % 10000), "City": words(15),
            "State": words(2), "Nodes": n % 50, "Hours": words(10), "BaudText": "2400 - 14400",
            "OnlineStorage": words(8), "Networks": words(20), "SoftwareName": words(12),
            "PayRate": words(10), "PayRequired": n % 3, "Support": words(15),
            "Comment1": words(50), "Comment3": words(40), "InfoBy": words(16),
            "Status": 0 if n % 10 == 0 else 1, "AdFile": "AD%d.ZIP" % n if n % 4 == 0 else "",
        }))
    return b"".join(records)


def unzip_member(archive, member):
    out = subprocess.run(["unzip", "-p", archive, member], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, check=False)
    if out.returncode != 0:
        raise AssertionError("unzip %s: %s" % (archive, out.stderr.decode(errors="replace")))
    return out.stdout


class TransferTestCase(DoorTestCase):
    """A working folder like a sysop's: ADS, and the stand-ins where the default table looks."""

    def setUp(self):
        super().setUp()
        missing = [p for p in PEERS if shutil.which(p) is None]
        if missing:
            self.skipTest("not installed: " + " ".join(missing))
        compat = os.path.join(harness.build_dir(), "compat")
        harness.door_program()
        for tool in ("dsz", "pkzip"):
            if not os.access(os.path.join(compat, tool), os.X_OK):
                self.skipTest("compat/%s is not built" % tool)
        os.mkdir(os.path.join(self.folder, "ADS"))
        for tool, link in (("dsz", "bbs/protocol/DSZ.EXE"), ("pkzip", "bbs/utils/PKZIP.EXE")):
            path = os.path.join(self.folder, "drive_c", link)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            os.symlink(os.path.join(compat, tool), path)
        self._caller_tmp = tempfile.TemporaryDirectory(prefix="bk-caller-")
        self.caller_dir = self._caller_tmp.name

    def tearDown(self):
        super().tearDown()
        self._caller_tmp.cleanup()

    def path(self, *names):
        return os.path.join(self.folder, *names)

    def database(self):
        with open(self.path("BrdKeep.Dat"), "rb") as f:
            return f.read()

    def write_database(self, data):
        with open(self.path("BrdKeep.Dat"), "wb") as f:
            f.write(data)

    def clear_caller_dir(self):
        for name in os.listdir(self.caller_dir):
            os.remove(os.path.join(self.caller_dir, name))

    def start_caller(self, extended):
        write_color_dat(self.folder, extended_ansi=1 if extended else 0)
        write_door_sys(self.folder)
        door = self.start(args=("boardkeep.cfg",), console="none", caller=True)
        wait_for_pause(door, door.caller.screen)
        door.caller.send(" ")
        door.wait_for_caller("Quit to BBS")
        return door

    def choose_protocol(self, door, key, protocol_key):
        """Presses key (X, or D at the Continue prompt), then the protocol's key; returns the mark
        in the caller's raw stream from where the transfer is looked for."""
        mark = len(door.caller.screen.raw)
        door.caller.send(key)
        door.wait_until(lambda: "YModem-G" in door.caller.screen.text(),
                        what="the protocol choice", screen=door.caller.screen)
        door.caller.send(protocol_key)
        return mark

    def wait_raw(self, door, marker, since):
        door.wait_until(lambda: marker in bytes(door.caller.screen.raw[since:]),
                        what=repr(marker), screen=door.caller.screen)

    def quit(self, door):
        door.wait_for_caller("Quit to BBS")
        door.caller.send("Q")
        self.assertEqual(door.wait_exit(), 0)

    def add_with_upload(self, door, name):
        """Presses A and answers the add up to the ad's name, uploading with ZModem."""
        door.caller.send("A")
        door.wait_for_caller("Area Code")
        answers = ["503", "555", "1234", "New Board", "Sam Sysop", "2", "Salem", "OR", "24 hours",
                   "2400", "14400", "100 MB", "FidoNet", "Maximus", "3.0", "IBM"]
        door.caller.send("".join(a + "\r" for a in answers) + "N" + "\r" * 5 + "Y")
        door.wait_until(lambda: "YModem-G" in door.caller.screen.text(),
                        what="the protocol choice", screen=door.caller.screen)
        door.caller.send("D")
        door.wait_for_caller("Enter the name of the file")
        mark = len(door.caller.screen.raw)
        door.caller.send(name + "\r")
        return mark

    def save_listing(self, door):
        door.wait_for_caller("Which")
        door.caller.send("X")
        door.wait_for_caller("Save Listing")
        door.caller.send("Y")

    def wait_for_no_list_folder(self, timeout=30):
        """The download's own folder goes once the door is done with the transfer."""
        deadline = time.monotonic() + timeout
        while [n for n in os.listdir(self.folder) if n.startswith("BK")]:
            if time.monotonic() > deadline:
                self.fail("the download left %r behind" % os.listdir(self.folder))
            time.sleep(0.05)

    def check_list_archive(self, archive):
        """The archive opens and holds Bkeep.Lst, the export of the database; the door built
        both in a folder of the download's own, gone afterwards."""
        written = unzip_member(archive, "Bkeep.Lst")
        self.assertFalse(os.path.exists(self.path("Bkeep.Lst")))
        self.wait_for_no_list_folder()
        credits = written.split(b"\r\n")[3].decode("cp437")
        self.assertEqual(len(credits), 78)
        self.assertTrue(credits.startswith("\u2551") and credits.endswith("\u2551"), credits)
        self.assertEqual(written, expected_export(decode_listings(self.database()), credits))


class ListDownloadTest(TransferTestCase):

    def test_a_utf8_caller_downloads_the_list_with_zmodem(self):
        # The door's screens reach this caller as UTF-8, but the protocol program gets the raw
        # line: the archive arrives whole, and the menu after it is UTF-8 again.
        write_color_dat(self.folder, extended_ansi=1)
        write_door_sys(self.folder)
        door = self.start(args=("boardkeep.cfg",), console="none", caller=True,
                          caller_charset="utf-8", env={"BOARDKEEP_CHARSET": "utf8"})
        wait_for_pause(door, door.caller.screen)
        door.caller.send(" ")
        door.wait_for_caller("Quit to BBS")
        mark = self.choose_protocol(door, "X", "D")
        self.wait_raw(door, ZRQINIT, mark)
        self.assertEqual(door.run_on_line(["rz"], self.caller_dir), 0)
        self.check_list_archive(os.path.join(self.caller_dir, "bbslist.zip"))
        after = len(door.caller.screen.raw)
        self.quit(door)
        self.assertEqual(door.wait_exit(), 0)
        # What the door drew after the transfer (the menu, the closing notice) is UTF-8 again.
        text = bytes(door.caller.screen.raw[after:]).decode("utf-8")
        self.assertTrue(any(ord(c) > 127 for c in text), "no line or block character after it")

    def test_list_download_with_each_protocol_in_both_looks(self):
        # ZModem starts when the door's sz announces itself, as a terminal's auto-download does;
        # XModem and YModem when the caller reads the notice, as a caller does.
        peers = (("ZModem", "D", ["rz"]), ("XModem", "A", ["rx", "bbslist.zip"]),
                 ("YModem", "B", ["rb"]))
        for look, extended in LOOKS:
            for name, key, argv in peers:
                with self.subTest(look=look, protocol=name):
                    self.clear_caller_dir()
                    door = self.start_caller(extended)
                    mark = self.choose_protocol(door, "X", key)
                    if name == "ZModem":
                        self.wait_raw(door, ZRQINIT, mark)
                    else:
                        door.wait_for_caller(RECEIVE_NOTICE[extended])
                    self.assertEqual(door.run_on_line(argv, self.caller_dir), 0)
                    seen = bytes(door.caller.screen.raw[mark:])
                    self.assertIn(b"Please Hold, Zipping File", seen)
                    self.assertIn(RECEIVE_NOTICE[extended].encode(), seen)
                    self.check_list_archive(os.path.join(self.caller_dir, "bbslist.zip"))
                    self.quit(door)

    def test_a_sysop_table_with_lrzsz_itself(self):
        # A Linux path and lrzsz options straight in the table, no DSZ stand-in.
        dsz = "c:\\bbs\\protocol\\dsz.exe"
        write_protos_dat(self.folder, protocols=[
            (dsz, "port 1 sx", "port 1 rx"), (dsz, "port 1 sb -y", "port 1 rb -y"),
            (dsz, "port 1 sb -g", "port 1 rb -g"), (shutil.which("sz"), "-b -e", "-b")])
        door = self.start_caller(True)
        mark = self.choose_protocol(door, "X", "D")
        self.wait_raw(door, ZRQINIT, mark)
        self.assertEqual(door.run_on_line(["rz"], self.caller_dir), 0)
        self.check_list_archive(os.path.join(self.caller_dir, "bbslist.zip"))
        # lrzsz's sz flushes the tty as it leaves and can lose its last "OO"; rz then repeats its
        # ZFIN header, which the door, back at its menu, may read as keys (the DSZ stand-in feeds
        # lrzsz through a pipe to avoid it). So this caller ends by hanging up.
        door.caller.drop_carrier()
        self.assertEqual(door.wait_exit(), 0)

    def test_the_console_stays_with_the_sysop_during_a_transfer(self):
        # The door drawn on its own pty: the transfer uses the caller's line only, and the sysop
        # sees the receive notice while it runs and the menu after it.
        write_door_sys(self.folder)
        door = self.start(args=("boardkeep.cfg",), console="pty", caller=True)
        wait_for_pause(door, door.caller.screen)
        door.caller.send(" ")
        door.wait_for_caller("Quit to BBS")
        mark = self.choose_protocol(door, "X", "D")
        self.wait_raw(door, ZRQINIT, mark)
        door.wait_for(RECEIVE_NOTICE[True])
        self.assertEqual(door.run_on_line(["rz"], self.caller_dir), 0)
        self.check_list_archive(os.path.join(self.caller_dir, "bbslist.zip"))
        door.wait_for_caller("Quit to BBS")
        door.wait_for("Quit to BBS")
        door.caller.send("Q")
        self.assertEqual(door.wait_exit(), 0)


class AdTransferTest(TransferTestCase):

    def ad_database(self):
        base = {"BoardName": "Harbour Lights", "PhoneText": "(813) 555-1234", "Status": 1,
                "InfoBy": "Someone", "SysopName": "Ann"}
        records = [dict(base, RecordNumber=1, AdFile="NEWS.ZIP"),
                   dict(base, RecordNumber=2, BoardName="Old Import", AdFile="..\\COLOR.DAT")]
        self.write_database(b"".join(encode_listing(r) for r in records))

    def test_ad_download_with_zmodem_in_both_looks(self):
        self.ad_database()
        ad = os.urandom(20000)
        with open(self.path("ADS", "NEWS.ZIP"), "wb") as f:
            f.write(ad)
        for look, extended in LOOKS:
            with self.subTest(look=look):
                self.clear_caller_dir()
                door = self.start_caller(extended)
                door.caller.send("B")
                door.wait_for_caller("Harbour Lights")
                door.wait_for_caller("Continue [")
                mark = self.choose_protocol(door, "D", "D")
                self.wait_raw(door, ZRQINIT, mark)
                self.assertEqual(door.run_on_line(["rz", "-u"], self.caller_dir), 0)
                with open(os.path.join(self.caller_dir, "NEWS.ZIP"), "rb") as f:
                    self.assertEqual(f.read(), ad)
                # The same card again; Y goes on to the imported listing, whose stored name is a
                # path: it is no ad, and nothing is sent.
                door.wait_for_caller("Continue [")
                door.caller.send("Y")
                door.wait_for_caller("Old Import")
                door.wait_for_caller("Continue [")
                mark = len(door.caller.screen.raw)
                door.caller.send("D")
                door.wait_for_caller("No ad available to download!")
                door.caller.send("N")
                self.quit(door)
                self.assertNotIn(ZRQINIT, bytes(door.caller.screen.raw[mark:]))

    def test_ad_upload_with_sz_during_an_add_in_both_looks(self):
        ad = os.urandom(30000)
        with open(os.path.join(self.caller_dir, "myad.zip"), "wb") as f:
            f.write(ad)
        # The folder is found without regard to case; the file takes the listing's name.
        for (look, extended), folder in zip(LOOKS, ("ADS", "ads")):
            with self.subTest(look=look, folder=folder):
                for old in ("ADS", "ads"):
                    shutil.rmtree(self.path(old), ignore_errors=True)
                os.mkdir(self.path(folder))
                if os.path.exists(self.path("BrdKeep.Dat")):
                    os.remove(self.path("BrdKeep.Dat"))
                door = self.start_caller(extended)
                mark = self.add_with_upload(door, "myad.zip")
                self.wait_raw(door, ZRINIT, mark)
                self.assertEqual(door.run_on_line(["sz", "myad.zip"], self.caller_dir), 0)
                self.save_listing(door)
                self.quit(door)
                self.assertEqual(os.listdir(self.path(folder)), ["MYAD.ZIP"])
                with open(self.path(folder, "MYAD.ZIP"), "rb") as f:
                    self.assertEqual(f.read(), ad)
                added = [r for r in decode_listings(self.database()) if r["Status"] == 1]
                self.assertEqual([(r["BoardName"], r["AdFile"]) for r in added],
                                 [("New Board", "MYAD.ZIP")])

    def test_transfers_with_lrzsz_on_the_callers_own_tty_end_with_the_session(self):
        # A caller whose terminal runs lrzsz straight on its tty: sz flushes that tty as it
        # leaves and often loses its last "OO", after which a plain rz would wait 10 s and
        # answer the ZFIN again, up to three times. The door's side ends with the session
        # instead: it answers each ZFIN once, the file is whole, and the door goes on.
        ad = os.urandom(30000)
        for look, extended in LOOKS:
            with self.subTest(look=look, direction="upload"):
                self.clear_caller_dir()
                with open(os.path.join(self.caller_dir, "myad.zip"), "wb") as f:
                    f.write(ad)
                shutil.rmtree(self.path("ADS"))
                os.mkdir(self.path("ADS"))
                if os.path.exists(self.path("BrdKeep.Dat")):
                    os.remove(self.path("BrdKeep.Dat"))
                door = self.start_caller(extended)
                mark = self.add_with_upload(door, "myad.zip")
                self.wait_raw(door, ZRINIT, mark)
                code, relayed = door.run_on_tty(["sz", "myad.zip"], self.caller_dir)
                self.assertEqual(code, 0)
                after = len(door.caller.screen.raw)
                # The bound only guards against a hang: a stalled rz shows in the count below.
                door.wait_for_caller("Which", timeout=60)
                answers = relayed.count(ZFIN) + bytes(door.caller.screen.raw[after:]).count(ZFIN)
                self.assertEqual(answers, 1)
                self.save_listing(door)
                self.quit(door)
                with open(self.path("ADS", "MYAD.ZIP"), "rb") as f:
                    self.assertEqual(f.read(), ad)
            with self.subTest(look=look, direction="download"):
                self.clear_caller_dir()
                self.ad_database()
                with open(self.path("ADS", "NEWS.ZIP"), "wb") as f:
                    f.write(ad)
                door = self.start_caller(extended)
                door.caller.send("B")
                door.wait_for_caller("Harbour Lights")
                door.wait_for_caller("Continue [")
                mark = self.choose_protocol(door, "D", "D")
                self.wait_raw(door, ZRQINIT, mark)
                code, relayed = door.run_on_tty(["rz", "-u"], self.caller_dir)
                self.assertEqual(code, 0)
                after = len(door.caller.screen.raw)
                door.wait_for_caller("Continue [", timeout=60)
                sent = relayed + bytes(door.caller.screen.raw[after:])
                self.assertEqual(sent.count(ZFIN), 1)
                with open(os.path.join(self.caller_dir, "NEWS.ZIP"), "rb") as f:
                    self.assertEqual(f.read(), ad)
                door.caller.send("N")
                self.quit(door)


class LeftoversTest(TransferTestCase):
    """What an add or a download leaves when it is given back or its node is killed (kill -9, as
    a BBS's watchdog or an out-of-memory killer ends it): a later start of any node cleans what a
    dead node left, and never what a live node is using."""

    def live_boards(self):
        return [(r["BoardName"], r["AdFile"]) for r in decode_listings(self.database())
                if r["Status"] != 0]

    def own_folders(self):
        return sorted(n for n in os.listdir(self.folder) if n.startswith("BK"))

    def claim_markers(self):
        return [n for n in os.listdir(self.folder) if ".claim-" in n]

    def kill(self, door):
        os.kill(door.proc.pid, signal.SIGKILL)
        door.proc.wait()
        door.close()  # the caller hangs up: the orphaned transfer program ends

    def start_and_quit(self):
        """Another node's caller comes and goes: its start is the later start."""
        door = self.start_caller(False)
        self.quit(door)

    def upload_ad(self, door, name, content):
        with open(os.path.join(self.caller_dir, name), "wb") as f:
            f.write(content)
        mark = self.add_with_upload(door, name)
        self.wait_raw(door, ZRINIT, mark)
        return mark

    def test_a_declined_add_removes_the_ad_it_uploaded(self):
        door = self.start_caller(False)
        self.upload_ad(door, "myad.zip", os.urandom(5000))
        self.assertEqual(door.run_on_line(["sz", "myad.zip"], self.caller_dir), 0)
        door.wait_for_caller("Which")
        self.assertEqual(os.listdir(self.path("ADS")), ["MYAD.ZIP"])
        door.caller.send("X")
        door.wait_for_caller("Save Listing")
        door.caller.send("N")
        self.quit(door)
        self.assertEqual(os.listdir(self.path("ADS")), [])
        self.assertNotIn("New Board", [b for b, _ in self.live_boards()])
        self.assertEqual(self.claim_markers(), [])

    def test_an_add_killed_during_its_upload_is_given_back_by_a_later_start(self):
        first = self.start_caller(False)
        before = self.live_boards()
        self.upload_ad(first, "myad.zip", os.urandom(5000))
        claimed = self.live_boards()
        self.assertEqual(claimed, before + [("New Board", "MYAD.ZIP")])
        # A node that starts while the add is alive leaves its claim alone.
        self.start_and_quit()
        self.assertEqual(self.live_boards(), claimed)
        self.kill(first)
        self.assertEqual(self.live_boards(), claimed)
        self.start_and_quit()
        self.assertEqual(self.live_boards(), before)
        self.assertEqual(len(self.database()) % 1325, 0)
        self.assertEqual(self.claim_markers(), [])
        self.assertEqual([n for n in os.listdir(self.path("ADS")) if not n.startswith(".")], [])

    def test_a_live_add_saves_after_another_node_started(self):
        first = self.start_caller(False)
        ad = os.urandom(5000)
        self.upload_ad(first, "myad.zip", ad)
        self.start_and_quit()
        self.assertEqual(first.run_on_line(["sz", "myad.zip"], self.caller_dir), 0)
        self.save_listing(first)
        self.quit(first)
        self.start_and_quit()
        self.assertIn(("New Board", "MYAD.ZIP"), self.live_boards())
        with open(self.path("ADS", "MYAD.ZIP"), "rb") as f:
            self.assertEqual(f.read(), ad)
        self.assertEqual(self.claim_markers(), [])

    def test_a_download_killed_during_its_transfer_leaves_its_folder_to_a_later_start(self):
        first = self.start_caller(False)
        mark = self.choose_protocol(first, "X", "D")
        self.wait_raw(first, ZRQINIT, mark)
        folders = self.own_folders()
        self.assertEqual(len(folders), 1)
        # A folder that no download made (no lock file in it) is the sysop's.
        os.mkdir(self.path("BKsysop"))
        self.start_and_quit()
        self.assertEqual(self.own_folders(), sorted(folders + ["BKsysop"]))
        self.kill(first)
        self.assertEqual(self.own_folders(), sorted(folders + ["BKsysop"]))
        self.start_and_quit()
        self.assertEqual(self.own_folders(), ["BKsysop"])


class TransferFaultTest(TransferTestCase):

    def big_list(self):
        self.write_database(random_listings(3000))
        return self.database()

    def test_caller_aborts_the_transfer(self):
        before = self.big_list()
        door = self.start_caller(True)
        mark = self.choose_protocol(door, "X", "D")
        self.wait_raw(door, ZRQINIT, mark)
        self.assertIsNone(door.run_on_line(["rz"], self.caller_dir, cut_after=64 * 1024))
        door.caller.send(CANCEL.decode("latin-1"))
        self.quit(door)
        self.assertEqual(self.database(), before)

    def test_carrier_lost_during_the_transfer_ends_the_door(self):
        before = self.big_list()
        door = self.start_caller(False)
        mark = self.choose_protocol(door, "X", "D")
        self.wait_raw(door, ZRQINIT, mark)
        self.assertIsNone(door.run_on_line(["rz"], self.caller_dir, cut_after=64 * 1024))
        door.caller.drop_carrier()
        self.assertEqual(door.wait_exit(timeout=300), 0)
        self.assertEqual(self.database(), before)

    def test_missing_archiver_and_protocol_program(self):
        dsz = "c:\\bbs\\protocol\\dsz.exe"
        gone = "c:\\bbs\\protocol\\gone.exe"
        write_protos_dat(self.folder, archiver=("c:\\bbs\\utils\\nozip.exe", "-ex"), protocols=[
            (gone, "port 1 sx", "port 1 rx"), (dsz, "port 1 sb -y", "port 1 rb -y"),
            (dsz, "port 1 sb -g", "port 1 rb -g"), (dsz, "port 1 sz -r", "port 1 rz")])
        door = self.start_caller(True)
        before = self.database()
        # No archiver: no bbslist.zip, so the protocol program has nothing to send.
        mark = self.choose_protocol(door, "X", "D")
        self.wait_raw(door, ZRQINIT, mark)
        door.wait_for_caller("Quit to BBS")
        self.assertFalse(os.path.exists(self.path("bbslist.zip")))
        self.wait_for_no_list_folder()
        # No protocol program: the door goes straight on.
        mark = self.choose_protocol(door, "X", "A")
        self.quit(door)
        self.assertNotIn(ZRQINIT, bytes(door.caller.screen.raw[mark:]))
        self.assertEqual(self.database(), before)

    def test_without_an_ads_folder_the_door_goes_on(self):
        os.rmdir(self.path("ADS"))
        door = self.start_caller(True)
        mark = self.add_with_upload(door, "myad.zip")
        # The stand-in cannot receive there: it cancels at once, and the form comes back.
        self.wait_raw(door, CANCEL, mark)
        self.save_listing(door)
        self.quit(door)
        self.assertFalse(os.path.exists(self.path("ADS")))
        records = decode_listings(self.database())
        self.assertEqual(len(self.database()) % harness.LISTING_SIZE, 0)
        added = [r for r in records if r["BoardName"] == "New Board"]
        self.assertEqual([(r["Status"], r["AdFile"]) for r in added], [(1, "MYAD.ZIP")])
        self.assertEqual(len(records), 5)


if __name__ == "__main__":
    unittest.main()
