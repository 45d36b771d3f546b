"""boardkeep-import and the directory writers of boardkeep-export end to end: the built tools run on
real files in a temporary folder, the list read back byte by byte and through the export's JSON,
the written syncterm.lst read with configparser, and the round trip from an export into an empty
folder. The fixtures are written here, one of each format with its quirks."""

import configparser
import fcntl
import html.parser
import json
import os
import shutil
import subprocess
import tempfile
import unittest

import harness
import listing_file

TOOLS = os.path.join(harness.build_dir(), "tools")
IMPORT = os.path.join(TOOLS, "boardkeep-import")
EXPORT = os.path.join(TOOLS, "boardkeep-export")
RUN_TIMEOUT = 120
BUILT_IN = 4  # the listings a new list starts with

# Leading blanks, a quoted comma in a name and in a location, empty ports (telnet 23 and no SSH),
# a port that is no port, a row without a telnet address (a dial-up board), a euro sign without
# a CP437 form, and a web address without its scheme.
GUIDE_CSV = (
    "bbsName,bbsSysop,TelnetAddress,bbsPort,sshPort,webAddress,location,modem,software\r\n"
    "  Harbor Light BBS,  Ann Teal, harbor.example.org ,2323,2222,harbor.example.org,"
    "\"Salem, OR\",(503) 555-0199,Mystery 1.2\r\n"
    "\"Quoted, Comma Board\",Bo Marsh,quoted.example.net,,,,\"Comma, Town, TX\",,Zed\r\n"
    "Bad Port Board,X,bad.example.net,70000,,,,,\r\n"
    "Dial Only,Cy Reed,,,,,\"Dover, DE\",1-302-555-0123,Oldie\r\n"
    "Euro Board \u20ac,Zo\u00eb,euro.example.eu,23,,https://euro.example.eu/,K\u00f6ln,"
    "+49 221 555,Other\r\n")

# Every connection type: Telnet, SSH, RLogin, none (SyncTERM dials SSH), a modem's number, and
# an address that carries its port.
SYNCTERM_LST = """\
[Moss Garden]
Address=moss.example.com
Port=2300
ConnectionType=Telnet
Comment=Portland, OR

[Moss Garden (SSH)]
Address=moss.example.com
Port=2222
ConnectionType=SSH

[Moss Garden (RLogin)]
Address=moss.example.com
Port=5130
ConnectionType=RLogin

[Quiet Pond]
Address=pond.example.com:2022
Comment=Eugene, OR

[Modem Only]
Address=555-0100
ConnectionType=Modem
"""

# Several services (one protocol the list does not keep, a dial-up number), several sysops (the
# first counts), a description, nodes, and an IPv6 literal.
SBBS_LIST = json.dumps([
    {"name": "Stone Circle", "sysop": [{"name": "Ivy Hart", "email": "ivy@stone.example.org"},
                                       {"name": "Second Op", "email": "op2@stone.example.org"}],
     "service": [{"protocol": "telnet", "address": "stone.example.org", "port": 23},
                 {"protocol": "ssh", "address": "stone.example.org", "port": 22},
                 {"protocol": "modem", "address": "555-0111"},
                 {"protocol": "telnet", "address": "alt.stone.example.org", "port": 2323}],
     "location": "Bend, OR", "software": "Stonehenge", "web_site": "https://stone.example.org",
     "description": ["Ancient message bases.", "", "Doors every night."],
     "terminal": {"nodes": 4}},
    {"name": "The Sixth Sense BBS", "sysop": [{"name": "Sam Six"}],
     "service": [{"protocol": "rlogin", "address": "2001:db8::6", "port": 513}],
     "location": "Nowhere", "software": "Ghost"},
])


def run(*args, cwd):
    return subprocess.run(list(args), cwd=cwd, capture_output=True, text=True,
                          timeout=RUN_TIMEOUT)


class DirectoryToolsTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="bk-directory-")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def folder(self, name):
        path = os.path.join(self.tmp, name)
        os.makedirs(path, exist_ok=True)
        return path

    def write(self, name, text):
        path = os.path.join(self.tmp, name)
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(text)
        return path

    def import_files(self, folder, *files, code=0):
        result = run(IMPORT, "--folder", folder, *files, cwd=self.tmp)
        self.assertEqual(code, result.returncode, result.stdout + result.stderr)
        return result.stdout.splitlines()

    def exported(self, folder):
        path = os.path.join(self.tmp, "out.json")
        result = run(EXPORT, "--folder", folder, "--json", path, cwd=self.tmp)
        self.assertEqual(0, result.returncode, result.stderr)
        with open(path, encoding="utf-8") as f:
            listings = json.load(f)
        # Only the services' addresses: what the checker found is no part of an import.
        for listing in listings:
            listing["services"] = [{k: s[k] for k in ("protocol", "host", "port")}
                                   for s in listing["services"]]
        return {listing["board_name"]: listing for listing in listings}

    def test_each_format_is_read_and_summed_up(self):
        cases = [
            ("bbslist.csv", GUIDE_CSV, "added 4, updated 0, skipped 0, refused 1",
             ['refused entry 4: bad telnet port "70000"',
              '"Euro Board \u20ac": no CP437 form for U+20AC (written as ?)']),
            ("syncterm.lst", SYNCTERM_LST, "added 3, updated 0, skipped 0, refused 0", []),
            ("sbbslist.json", SBBS_LIST, "added 2, updated 0, skipped 0, refused 0",
             ['"Stone Circle": Telnet alt.stone.example.org:2323 left out: the listing keeps '
              'one service of each kind']),
        ]
        for name, text, summary, reasons in cases:
            with self.subTest(name):
                folder = self.folder(name + ".d")
                lines = self.import_files(folder, self.write(name, text))
                self.assertEqual(os.path.join(self.tmp, name) + ": " + summary, lines[0])
                for reason in reasons:
                    self.assertIn("  " + reason, lines[1:])
                records, partial = listing_file.read_all(os.path.join(folder, "BrdKeep.Dat"))
                self.assertEqual(0, partial)
                self.assertEqual(BUILT_IN + int(summary.split()[1].rstrip(",")), len(records))

        csv = self.exported(self.folder("bbslist.csv.d"))
        harbor = csv["Harbor Light BBS"]
        self.assertEqual(("Ann Teal", "Salem", "OR", "Mystery 1.2", "Imported", 1),
                         (harbor["sysop_name"], harbor["city"], harbor["state"],
                          harbor["software_name"], harbor["info_by"], harbor["status"]))
        self.assertEqual(("(503) 555-0199", "503", "555", "0199"),
                         (harbor["phone"], harbor["area_code"], harbor["exchange"],
                          harbor["last_four"]))
        self.assertEqual([{"protocol": "telnet", "host": "harbor.example.org", "port": 2323},
                          {"protocol": "ssh", "host": "harbor.example.org", "port": 2222}],
                         harbor["services"])
        self.assertEqual("http://harbor.example.org", harbor["web"])
        quoted = csv["Quoted, Comma Board"]
        self.assertEqual(("Comma, Town", "TX", ""), (quoted["city"], quoted["state"],
                                                     quoted["phone"]))
        self.assertEqual([{"protocol": "telnet", "host": "quoted.example.net", "port": 23}],
                         quoted["services"])
        dial = csv["Dial Only"]
        self.assertEqual(([], "(302) 555-0123", "302"),
                         (dial["services"], dial["phone"], dial["area_code"]))
        euro = csv["Euro Board ?"]
        self.assertEqual(("Zo\u00eb", "K\u00f6ln", "+49 221 555", ""),
                         (euro["sysop_name"], euro["city"], euro["phone"], euro["area_code"]))

        lst = self.exported(self.folder("syncterm.lst.d"))
        self.assertEqual([{"protocol": "telnet", "host": "moss.example.com", "port": 2300},
                          {"protocol": "ssh", "host": "moss.example.com", "port": 2222},
                          {"protocol": "rlogin", "host": "moss.example.com", "port": 5130}],
                         lst["Moss Garden"]["services"])
        self.assertEqual(("Portland", "OR"), (lst["Moss Garden"]["city"],
                                              lst["Moss Garden"]["state"]))
        self.assertEqual([{"protocol": "ssh", "host": "pond.example.com", "port": 2022}],
                         lst["Quiet Pond"]["services"])
        self.assertEqual(([], "555-0100"), (lst["Modem Only"]["services"],
                                            lst["Modem Only"]["phone"]))

        sbbs = self.exported(self.folder("sbbslist.json.d"))
        stone = sbbs["Stone Circle"]
        self.assertEqual(("Ivy Hart", "ivy@stone.example.org", "https://stone.example.org", 4,
                          "555-0111"),
                         (stone["sysop_name"], stone["email"], stone["web"], stone["nodes"],
                          stone["phone"]))
        self.assertEqual(["Ancient message bases.", "Doors every night.", "", "", ""],
                         stone["comments"])
        self.assertEqual([{"protocol": "telnet", "host": "stone.example.org", "port": 23},
                          {"protocol": "ssh", "host": "stone.example.org", "port": 22}],
                         stone["services"])
        self.assertEqual([{"protocol": "rlogin", "host": "2001:db8::6", "port": 513}],
                         sbbs["The Sixth Sense BBS"]["services"])

    def test_merges_by_address_and_name_and_never_changes_a_callers_listing(self):
        folder = self.folder("list")
        path = os.path.join(folder, "BrdKeep.Dat")
        caller = {"RecordNumber": 1, "BoardName": "Shady Grove", "SysopName": "A Caller",
                  "City": "Salem", "InfoBy": "A Caller", "Status": listing_file.STATUS_ENTERED}
        with open(path, "wb") as f:
            f.write(listing_file.encode(caller))
        head = "bbsName,bbsSysop,TelnetAddress,bbsPort,sshPort,webAddress,location,modem,software\n"
        first = self.write("first.csv", head + "Elm Street,Old Sysop,elm.example.org,23,,,"
                                               "\"Elm, WA\",,Elmware\n")
        self.assertEqual([first + ": added 1, updated 0, skipped 0, refused 0"],
                         self.import_files(folder, first))
        before = listing_file.read_all(path)[0][0]
        # The same address under a new name, the same name (another case, "the", "bbs") at a
        # new address, and the caller's board under its normalised name.
        second = self.write("second.csv", head +
                            "Elm Street Reborn,New Sysop,ELM.example.org,23,,,,,\n"
                            "THE elm street reborn  BBS,,elm2.example.org,2323,,,,,\n"
                            "The SHADY grove bbs,Someone Else,shady.example.org,23,,,,,\n")
        lines = self.import_files(folder, second)
        self.assertEqual(second + ": added 0, updated 1, skipped 2, refused 0", lines[0])
        self.assertIn('  skipped "THE elm street reborn  BBS": the same board as '
                      '"Elm Street Reborn" earlier in this file', lines)
        self.assertIn('  skipped "The SHADY grove bbs": listing 1 was entered here', lines)
        records, _ = listing_file.read_all(path)
        self.assertEqual(listing_file.encode(caller), records[0])
        self.assertEqual(2, len(records))
        elm, faults = listing_file.decode(records[1])
        self.assertEqual([], faults)
        self.assertEqual(("Elm Street Reborn", "New Sysop", "Elm", "WA", "Elmware", "Imported"),
                         (elm["BoardName"], elm["SysopName"], elm["City"], elm["State"],
                          elm["SoftwareName"], elm["InfoBy"]))
        self.assertNotEqual(before, records[1])
        listed = self.exported(folder)
        self.assertEqual([{"protocol": "telnet", "host": "ELM.example.org", "port": 23}],
                         listed["Elm Street Reborn"]["services"])
        self.assertEqual([], listed["Shady Grove"]["services"])
        # A later file naming it once more, under a matching name at a new address, updates the
        # same listing with what it gives and keeps what it does not.
        third = self.write("third.csv", head + "elm street reborn,,elm3.example.org,23,,,,,\n")
        self.assertEqual(third + ": added 0, updated 1, skipped 0, refused 0",
                         self.import_files(folder, third)[0])
        elm = self.exported(folder)["elm street reborn"]
        self.assertEqual((2, "New Sysop", "elm3.example.org"),
                         (elm["record"], elm["sysop_name"], elm["services"][0]["host"]))

    def test_the_full_list_refuses_the_rest(self):
        folder = self.folder("full")
        path = os.path.join(folder, "BrdKeep.Dat")
        listing_file.write_database(path, 32765)
        head = "bbsName,TelnetAddress\n"
        rows = "".join("Newcomer %d,new%d.example.net\n" % (n, n) for n in range(1, 5))
        csv = self.write("many.csv", head + rows)
        lines = self.import_files(folder, csv)
        self.assertEqual(csv + ": added 2, updated 0, skipped 0, refused 2", lines[0])
        for n in (3, 4):
            self.assertIn('  refused "Newcomer %d": the list is full (32767 listings)' % n, lines)
        self.assertEqual(32767 * listing_file.RECORD_SIZE, os.path.getsize(path))
        last, _ = listing_file.decode(listing_file.read_all(path)[0][-1])
        self.assertEqual((32767, "Newcomer 2"), (last["RecordNumber"], last["BoardName"]))

    def test_a_file_that_cannot_be_read_gives_exit_code_1(self):
        folder = self.folder("list")
        fifo = os.path.join(self.tmp, "pipe.csv")
        os.mkfifo(fifo)
        good = self.write("good.json", SBBS_LIST)
        cases = [
            (fifo, "  not read: not a plain file"),
            (os.path.join(self.tmp, "missing.csv"), "  not read: cannot be read"),
            (self.write("notes.txt", "just some notes\n"),
             "  not read: not a bbslist.csv, syncterm.lst or sbbslist.json"),
            (self.write("broken.json", "[{\"name\": "), "  not read: "),
        ]
        for path, reason in cases:
            with self.subTest(os.path.basename(path)):
                lines = self.import_files(folder, path, good, code=1)
                self.assertEqual(path + ": added 0, updated 0, skipped 0, refused 0", lines[0])
                self.assertTrue(lines[1].startswith(reason), lines)
        # The good file of the first run was imported all the same, once.
        self.assertEqual(BUILT_IN + 2,
                         len(listing_file.read_all(os.path.join(folder, "BrdKeep.Dat"))[0]))

    def test_the_lock_is_waited_for_and_a_held_one_writes_nothing(self):
        folder = self.folder("locked")
        csv = self.write("one.csv", "bbsName,TelnetAddress\nLocked Out,locked.example.net\n")
        self.import_files(folder, self.write("seed.csv", "bbsName\nSeed Board\n"))
        path = os.path.join(folder, "BrdKeep.Dat")
        size = os.path.getsize(path)
        with open(path, "r+b") as held:
            fcntl.lockf(held, fcntl.LOCK_EX)
            result = subprocess.run([IMPORT, "--folder", folder, csv], capture_output=True,
                                    text=True, timeout=RUN_TIMEOUT,
                                    env=dict(os.environ, BOARDKEEP_TEST_LOCK_WAIT_MS="300"))
        self.assertEqual(1, result.returncode, result.stdout)
        self.assertIn("  nothing written: BrdKeep.Dat stayed locked by another node for 300 ms",
                      result.stdout.splitlines())
        self.assertEqual(size, os.path.getsize(path))

    def import_all_fixtures(self, folder):
        self.import_files(folder, self.write("bbslist.csv", GUIDE_CSV),
                          self.write("syncterm.lst", SYNCTERM_LST),
                          self.write("sbbslist.json", SBBS_LIST))

    def test_export_writes_syncterm_and_sbbslist_with_the_services(self):
        folder = self.folder("list")
        self.import_all_fixtures(folder)
        lst, sbbs = os.path.join(self.tmp, "out.lst"), os.path.join(self.tmp, "out.json")
        page = os.path.join(self.tmp, "web")
        result = run(EXPORT, "--folder", folder, "--syncterm", lst, "--sbbslist", sbbs,
                     "--html", page, cwd=self.tmp)
        self.assertEqual(0, result.returncode, result.stderr)

        ini = configparser.ConfigParser(interpolation=None)
        ini.optionxform = str
        with open(lst, encoding="utf-8") as f:
            ini.read_file(f)
        moss = [(ini[s]["Address"], ini[s]["Port"], ini[s]["ConnectionType"], ini[s]["Comment"])
                for s in ini.sections() if s.startswith("Moss Garden")]
        self.assertEqual([("moss.example.com", "2300", "Telnet", "Portland, OR"),
                          ("moss.example.com", "2222", "SSH", "Portland, OR"),
                          ("moss.example.com", "5130", "RLogin", "Portland, OR")], moss)
        self.assertEqual(["Moss Garden", "Moss Garden (SSH)", "Moss Garden (RLogin)"],
                         [s for s in ini.sections() if s.startswith("Moss Garden")])
        # A board's telephone number is an entry of SyncTERM's Modem kind, named for the board
        # when it has no other.
        self.assertEqual({"Address": "(302) 555-0123", "ConnectionType": "Modem",
                          "Comment": "Dover, DE"}, dict(ini["Dial Only"]))
        self.assertNotIn("Moss Garden (Modem)", ini)
        self.assertEqual("555-0111", ini["Stone Circle (Modem)"]["Address"])

        with open(sbbs, encoding="utf-8") as f:
            boards = {b["name"]: b for b in json.load(f)}
        stone = boards["Stone Circle"]
        self.assertEqual([{"protocol": "Telnet", "address": "stone.example.org", "port": 23},
                          {"protocol": "SSH", "address": "stone.example.org", "port": 22},
                          {"protocol": "Modem", "address": "555-0111"}],
                         stone["service"])
        self.assertEqual([{"name": "Ivy Hart", "email": "ivy@stone.example.org"}], stone["sysop"])
        self.assertEqual(("Bend, OR", "https://stone.example.org", {"nodes": 4}),
                         (stone["location"], stone["web_site"], stone["terminal"]))

        class Links(html.parser.HTMLParser):
            hrefs = []

            def handle_starttag(self, tag, attrs):
                if tag == "a":
                    self.hrefs.append(dict(attrs)["href"])

        links = Links()
        with open(os.path.join(page, "index.html"), encoding="utf-8") as f:
            links.feed(f.read())
        for href in ["telnet://moss.example.com:2300", "ssh://moss.example.com:2222",
                     "telnet://stone.example.org:23", "https://stone.example.org"]:
            self.assertIn(href, links.hrefs)
        self.assertFalse([h for h in links.hrefs if h.startswith("rlogin:")])

    def test_an_export_imported_into_an_empty_folder_gives_the_same_listings(self):
        source = self.folder("source")
        self.import_all_fixtures(source)
        listed = self.exported(source)
        lst, sbbs = os.path.join(self.tmp, "out.lst"), os.path.join(self.tmp, "out.json")
        result = run(EXPORT, "--folder", source, "--syncterm", lst, "--sbbslist", sbbs,
                     cwd=self.tmp)
        self.assertEqual(0, result.returncode, result.stderr)

        # sbbslist.json carries every field the import fills.
        self.import_files(self.folder("from-sbbslist"), sbbs)
        again = self.exported(self.folder("from-sbbslist"))
        self.assertEqual(sorted(listed), sorted(again))
        for name, listing in listed.items():
            if listing["info_by"] != "Imported":
                continue
            self.assertEqual(listing, again[name], name)

        # syncterm.lst carries the names, locations, numbers and services of the boards that
        # have a number or a service.
        folder = self.folder("from-syncterm")
        self.import_files(folder, lst)
        again = self.exported(folder)
        keys = ("city", "state", "services", "phone", "area_code", "info_by")
        dialable = {n: l for n, l in listed.items()
                    if l["services"] or (l["phone"] and l["info_by"] == "Imported")}
        self.assertEqual(sorted(dialable), sorted(n for n, l in again.items()
                                                  if l["info_by"] == "Imported"))
        for name, listing in dialable.items():
            self.assertEqual([listing[k] for k in keys], [again[name][k] for k in keys], name)

    def test_every_field_comes_back_as_its_format_can_carry_it(self):
        # The built-in listings first, as in a door's folder, then listings a caller entered,
        # written byte by byte, each field with a text or number of its own (CP437 beyond ASCII
        # too), and their services saved in BrdKeep.Svc as the door ties them.
        source = self.folder("source")
        self.import_files(source, self.write("none.csv", "bbsName\n"))
        everything = {
            "BoardName": "Caf\u00e9 \u2592 Harbour", "SysopName": "Jos\u00e9 Ni\u00f1o",
            "AreaCode": "503", "Exchange": "555", "LastFour": "0199",
            "PhoneText": "(503) 555-0199", "City": "Salem", "State": "Oregon", "Nodes": 12,
            "SpareText": "None", "SpareNumber": 3, "OnlineStorage": "2 GB", "MinBaud": 2400,
            "MaxBaud": 33600, "BaudText": "2400 - 33600", "Hours": "24 hours",
            "PayRate": "$5 a month", "PayRequired": 1, "Support": "IBM, Amiga",
            "SoftwareName": "Tinderbox", "SoftwareVersion": "1.7",
            "SoftwareText": "Tinderbox 1.7", "Networks": "FidoNet, DOVE-Net",
            "Comment1": "Files, doors \"and\" games", "Comment2": "\u2554\u2550 Art \u2550\u2557",
            "Comment3": "Three", "Comment4": "Four", "Comment5": "Five",
            "InfoBy": "Joe Caller", "Status": listing_file.STATUS_ENTERED,
            "AdFile": "HARBOUR.ZIP"}
        # Added without a number (as the door writes it), only its second comment, a city alone.
        numberless = {"BoardName": "Numberless Net", "PhoneText": "() -", "City": "Astoria",
                      "Nodes": 2, "Comment2": "Only the second line.", "InfoBy": "Ann Other",
                      "Status": listing_file.STATUS_ENTERED}
        # A number from abroad, kept only as it was given, and no services.
        abroad = {"BoardName": "Thames Link", "PhoneText": "+44 20 7946 0958",
                  "City": "London", "State": "UK", "Nodes": 1, "MinBaud": 300, "MaxBaud": 2400,
                  "BaudText": "300 - 2400", "InfoBy": "Imported",
                  "Status": listing_file.STATUS_ENTERED}
        # Neither a number nor a service: nothing SyncTERM could dial.
        quiet = {"BoardName": "Quiet Corner", "PhoneText": "() -", "SysopName": "Q",
                 "InfoBy": "Q", "Status": listing_file.STATUS_ENTERED}
        listings = [everything, numberless, abroad, quiet]
        for n, listing in enumerate(listings, BUILT_IN + 1):
            listing["RecordNumber"] = n
        path = os.path.join(source, "BrdKeep.Dat")
        with open(path, "ab") as f:
            for listing in listings:
                f.write(listing_file.encode(listing))
        harness.save_services(source, [
            {"record": everything["RecordNumber"], "telnet": ["harbour.example.org", 23],
             "ssh": ["harbour.example.org", 2222], "rlogin": ["2001:db8::7", 513],
             "web": "https://harbour.example.org/", "email": "jose@harbour.example.org"},
            {"record": numberless["RecordNumber"], "telnet": ["numberless.example.net", 2323]},
        ])
        before = self.exported(source)
        self.assertEqual(["harbour.example.org", "numberless.example.net"],
                         [before[n]["services"][0]["host"]
                          for n in ("Caf\u00e9 \u2592 Harbour", "Numberless Net")])
        lst, sbbs = os.path.join(self.tmp, "all.lst"), os.path.join(self.tmp, "all.json")
        result = run(EXPORT, "--folder", source, "--syncterm", lst, "--sbbslist", sbbs,
                     cwd=self.tmp)
        self.assertEqual(0, result.returncode, result.stderr)

        def records(folder):
            data, partial = listing_file.read_all(os.path.join(folder, "BrdKeep.Dat"))
            self.assertEqual(0, partial)
            decoded = [listing_file.decode(r) for r in data]
            self.assertEqual([], [f for _, f in decoded if f])
            return [fields for fields, _ in decoded]

        original = records(source)
        # What an imported listing holds in a field its file did not give.
        imported = {name: ("" if kind == "s" else 0) for name, _, kind, _ in listing_file.FIELDS}
        imported.update({"SpareText": "0", "InfoBy": "Imported",
                         "Status": listing_file.STATUS_ENTERED})

        def expected(listing, carried):
            """The listing as it comes back: the fields its format carries, the importer's own
            values in the rest."""
            back = dict(imported, RecordNumber=listing["RecordNumber"])
            back.update({k: listing[k] for k in carried})
            return back

        # sbbslist.json loses the fields it has no place for (spare text and number, online
        # storage, hours, pay, system support, ad, Info By), the software's split into name and
        # version (the name comes back as the card shows the software), the place of comment
        # lines (they come back from the first line on), and the number "() -" of a listing
        # added without one.
        sbbs_carries = ("BoardName", "SysopName", "AreaCode", "Exchange", "LastFour",
                        "PhoneText", "City", "State", "Nodes", "MinBaud", "MaxBaud", "BaudText",
                        "SoftwareText", "Networks", "Comment1", "Comment2", "Comment3",
                        "Comment4", "Comment5")
        target = self.folder("from-sbbslist")
        lines = self.import_files(target, sbbs)
        self.assertEqual(sbbs + ": added 4, updated 0, skipped 4, refused 0", lines[0])
        again = records(target)
        self.assertEqual(original[:BUILT_IN], again[:BUILT_IN])
        for listing, back in zip(original[BUILT_IN:], again[BUILT_IN:]):
            want = expected(listing, sbbs_carries)
            want["SoftwareName"] = listing["SoftwareText"]
            if listing["PhoneText"] == "() -":
                want["PhoneText"] = ""
            comments = [listing["Comment%d" % i] for i in range(1, 6) if listing["Comment%d" % i]]
            for i in range(5):
                want["Comment%d" % (i + 1)] = comments[i] if i < len(comments) else ""
            self.assertEqual(want, back, listing["BoardName"])
        after = self.exported(target)
        for name, listing in before.items():
            self.assertEqual((listing["services"], listing["web"], listing["email"]),
                             (after[name]["services"], after[name]["web"], after[name]["email"]),
                             name)

        # syncterm.lst carries the name, the location as its comment, the ways in and the
        # telephone number (an entry of the Modem kind); a listing with neither a way in nor a
        # number has no entry at all, and nothing else comes back.
        target = self.folder("from-syncterm")
        lines = self.import_files(target, lst)
        self.assertEqual(lst + ": added 3, updated 0, skipped 4, refused 0", lines[0])
        again = records(target)
        self.assertEqual(original[:BUILT_IN], again[:BUILT_IN])
        self.assertEqual(BUILT_IN + 3, len(again))
        for listing, back in zip(original[BUILT_IN:BUILT_IN + 3], again[BUILT_IN:]):
            want = expected(listing, ("BoardName", "AreaCode", "Exchange", "LastFour",
                                      "PhoneText", "City", "State"))
            if listing["PhoneText"] == "() -":
                want["PhoneText"] = ""
            self.assertEqual(want, back, listing["BoardName"])
        after = self.exported(target)
        self.assertNotIn("Quiet Corner", after)
        for name in ("Caf\u00e9 \u2592 Harbour", "Numberless Net", "Thames Link"):
            self.assertEqual(before[name]["services"], after[name]["services"], name)
            self.assertEqual(("", ""), (after[name]["web"], after[name]["email"]), name)

    def test_a_number_already_listed_is_refused_unless_it_is_that_listings_own(self):
        folder = self.folder("list")
        head = "bbsName,TelnetAddress,bbsSysop,modem\n"
        # Built-in listing 2's number, typed another way; a new number twice in one file;
        # two boards without one.
        first = self.write("first.csv", head +
                           "Newcomer,new.example.net,,503.555.0142\n"
                           "Fresh One,fresh.example.net,Old Sysop,(614) 555-0100\n"
                           "Fresh Two,two.example.net,,1-614-555-0100\n"
                           "No Number A,a.example.net,,\n"
                           "No Number B,b.example.net,,\n")
        lines = self.import_files(folder, first)
        self.assertEqual(first + ": added 3, updated 0, skipped 0, refused 2", lines[0])
        self.assertIn('  refused "Newcomer": its number (503) 555-0142 is listed already '
                      '(listing 2)', lines)
        self.assertIn('  refused "Fresh Two": its number (614) 555-0100 is that of "Fresh One" '
                      'earlier in this file', lines)
        # The board that has the number is updated with it; another board may not take a
        # listed number, neither as a new board nor by an update.
        second = self.write("second.csv", head +
                            "Fresh One,fresh.example.net,New Sysop,614-555-0100\n"
                            "No Number A,a.example.net,,(785) 555-0163\n"
                            "Third Board,third.example.net,,(614) 555-0100\n")
        lines = self.import_files(folder, second)
        self.assertEqual(second + ": added 0, updated 1, skipped 0, refused 2", lines[0])
        self.assertIn('  refused "No Number A": its number (785) 555-0163 is listed already '
                      '(listing 4)', lines)
        self.assertIn('  refused "Third Board": its number (614) 555-0100 is listed already '
                      '(listing 5)', lines)
        listed = self.exported(folder)
        self.assertEqual(("New Sysop", "(614) 555-0100"),
                         (listed["Fresh One"]["sysop_name"], listed["Fresh One"]["phone"]))
        self.assertEqual(("", ""), (listed["No Number A"]["phone"], listed["No Number B"]["phone"]))
        self.assertEqual(BUILT_IN + 3, len(listed))


if __name__ == "__main__":
    unittest.main()
