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

# Every connection type: Telnet, SSH, RLogin, none (SyncTERM dials SSH), one the list does not
# keep, and an address that carries its port.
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

# Several services (one protocol the list does not keep), several sysops (the first counts),
# a description, nodes, and an IPv6 literal.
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
            ("syncterm.lst", SYNCTERM_LST, "added 2, updated 0, skipped 0, refused 1",
             ['refused entry 21: connection type "Modem" is not Telnet, SSH or RLogin']),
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

        sbbs = self.exported(self.folder("sbbslist.json.d"))
        stone = sbbs["Stone Circle"]
        self.assertEqual(("Ivy Hart", "ivy@stone.example.org", "https://stone.example.org", 4),
                         (stone["sysop_name"], stone["email"], stone["web"], stone["nodes"]))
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
        # Dial Only and the built-in listings have no services and so no section.
        self.assertFalse([s for s in ini.sections() if "Dial Only" in s or "Copper" in s])

        with open(sbbs, encoding="utf-8") as f:
            boards = {b["name"]: b for b in json.load(f)}
        stone = boards["Stone Circle"]
        self.assertEqual([{"protocol": "Telnet", "address": "stone.example.org", "port": 23},
                          {"protocol": "SSH", "address": "stone.example.org", "port": 22}],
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

        # sbbslist.json carries every field the import fills but the telephone number.
        self.import_files(self.folder("from-sbbslist"), sbbs)
        again = self.exported(self.folder("from-sbbslist"))
        phone = ("phone", "area_code", "exchange", "last_four")
        self.assertEqual(sorted(listed), sorted(again))
        for name, listing in listed.items():
            if listing["info_by"] != "Imported":
                continue
            self.assertEqual({k: v for k, v in listing.items() if k not in phone},
                             {k: v for k, v in again[name].items() if k not in phone}, name)

        # syncterm.lst carries the names, locations and services of the boards that have any.
        folder = self.folder("from-syncterm")
        self.import_files(folder, lst)
        again = self.exported(folder)
        keys = ("city", "state", "services", "info_by")
        with_services = {n: l for n, l in listed.items() if l["services"]}
        self.assertEqual(sorted(with_services), sorted(n for n, l in again.items()
                                                       if l["services"]))
        for name, listing in with_services.items():
            self.assertEqual([listing[k] for k in keys], [again[name][k] for k in keys], name)


if __name__ == "__main__":
    unittest.main()
