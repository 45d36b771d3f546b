"""boardkeep-export end to end: the built tool run on a BrdKeep.Dat written byte by byte, its JSON
read back and compared field by field with the records decoded here, and its page opened in
headless Chromium (through chromedriver) from a temporary folder: the rows, the search box, the
sorting, a screenshot, and no console error at any step. The list of 32767 listings is opened
too; its times (export, first paint, one search) are printed, never asserted.

BK_EXPORT_SCREENSHOT=PATH also saves the screenshot of the sample page there (the README's
picture is made that way)."""

import datetime
import fcntl
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import harness
import listing_file

RUN_TIMEOUT = 120
WAIT = 30

# The fields of the door's seven text searches, which the search box looks through.
SEARCHED = ["AreaCode", "Exchange", "BoardName", "SysopName", "City", "State", "SoftwareName"]


def board(n, **fields):
    listing = {
        "RecordNumber": n, "BoardName": "Board %d" % n, "SysopName": "Sysop %d" % n,
        "AreaCode": "503", "Exchange": "555", "LastFour": "%04d" % n,
        "PhoneText": "(503) 555-%04d" % n, "City": "Astoria", "State": "Oregon", "Nodes": 1,
        "SpareText": "None", "OnlineStorage": "120 MB", "MinBaud": 1200, "MaxBaud": 14400,
        "BaudText": "1200 - 14400", "Hours": "24 Hours", "PayRate": "None", "PayRequired": 0,
        "Support": "IBM", "SoftwareName": "Wildcat", "SoftwareVersion": "4.0",
        "SoftwareText": "Wildcat 4.0", "Networks": "FidoNet", "InfoBy": "Some Caller",
        "Status": listing_file.STATUS_ENTERED, "AdFile": "",
    }
    listing.update(fields)
    return listing


# A small list as callers fill it, with texts that try to become markup or script, CP437
# graphics, a deleted listing that matches the searches, and a Status the door never writes.
SAMPLE = [
    board(1, BoardName="Lighthouse Point BBS", SysopName="Marta Quill", AreaCode="231",
          PhoneText="(231) 555-0190", City="Harbor Springs", State="Michigan", Nodes=2,
          SoftwareName="Beacon", SoftwareVersion="2.10", SoftwareText="Beacon 2.10",
          Comment1="Home of the BoardKeep door.", Status=listing_file.STATUS_BUILT_IN,
          AdFile="LIGHTHSE.ZIP"),
    board(2, BoardName="The Underground", SysopName="Rick Vance", AreaCode="813",
          PhoneText="(813) 555-0002", City="Tampa", State="Florida", Nodes=8, MinBaud=2400,
          MaxBaud=28800, BaudText="2400 - 28800", PayRequired=1, PayRate="$25 a year",
          SoftwareName="PCBoard", SoftwareVersion="15.2", SoftwareText="PCBoard 15.2",
          Networks="FidoNet, RIMEnet", Comment1="Doors, files and the best message bases.",
          Comment3="Ask for a free week."),
    board(3, BoardName="Tampa Gone BBS", City="Tampa", State="Florida", Nodes=1, MinBaud=300,
          MaxBaud=300, Status=listing_file.STATUS_DELETED),
    board(4, BoardName="<script>window.pwned=1</script>", SysopName='Tom & Jerry "TJ"',
          City='"><img src=x onerror=window.pwned=2>', State="O'Hara", Nodes=3,
          Hours="9pm-6am \u2592\u2593\u2588", Networks="<b>NetZero</b>",
          Comment1="\u2554\u2550\u2550\u2557 \x01\x02 \u00bd price & more\x7f",
          Comment2="</td></tr></table><i>broken?</i>", Comment5="' onclick='window.pwned=3",
          AdFile="<u>.ZIP", InfoBy="Caf\u00e9 Caller"),
    board(5, BoardName="TAMPA BAY ONLINE", City="TAMPA", State="FL", AreaCode="727",
          PhoneText="(727) 555-0005", Nodes=4, MinBaud=9600, MaxBaud=14400,
          BaudText="9600 - 14400", SoftwareName="Maximus", SoftwareVersion="3.01",
          SoftwareText="Maximus 3.01", PayRequired=2, PayRate="ignored fee text"),
    board(6, BoardName="Copper Kettle BBS", SysopName="Dale Fennimore", City="Astoria",
          Nodes=2, MinBaud=1200, MaxBaud=16800, BaudText="1200 - 16800",
          Networks="FidoNet, WWIVnet", Comment1="Home brewing and ham radio.",
          AdFile="KETTLE.ZIP"),
    board(7, BoardName="Odd Status Board", City="Zanesville", State="Ohio", Nodes=16,
          MinBaud=300, BaudText="Any speed to 14400",
          SoftwareName="Synchronet", SoftwareText="Synchronet 3.1", Status=7),
]
BOARD_NAME = "Harbour <Lights> & \u2591BBS\u2591"


def export_program():
    path = os.path.join(harness.build_dir(), "tools", "boardkeep-export")
    if not os.access(path, os.X_OK):
        raise AssertionError("boardkeep-export is not built: " + path)
    return path


def run_export(args, cwd):
    return subprocess.run([export_program()] + list(args), cwd=cwd, capture_output=True,
                          timeout=RUN_TIMEOUT)


def write_list(folder, listings, trailing=b""):
    with open(os.path.join(folder, "BrdKeep.Dat"), "wb") as f:
        for listing in listings:
            f.write(listing_file.encode(listing))
        f.write(trailing)


def write_config(folder, board_name):
    with open(os.path.join(folder, "boardkeep.cfg"), "wb") as f:
        f.write(("GAP\r\n.\r\n%s\r\nThe Sysop\r\n0\r\n" % board_name).encode("cp437"))


# The PC's glyphs for bytes 0-31 and 127, which Python's cp437 codec leaves as control codes.
PC_LOW = (" \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a"
          "\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192"
          "\u2190\u221f\u2194\u25b2\u25bc")
GLYPHS = {i: PC_LOW[i] for i in range(32)}
GLYPHS[127] = "\u2302"


def live_records(folder):
    """The live listings of the file, decoded here from its bytes, texts as the screen shows
    them."""
    records, _ = listing_file.read_all(os.path.join(folder, "BrdKeep.Dat"))
    decoded = [listing_file.decode(r)[0] for r in records[:32767]]
    for d in decoded:
        for key, value in d.items():
            if isinstance(value, str):
                d[key] = value.translate(GLYPHS)
    return [d for d in decoded if d["Status"] != listing_file.STATUS_DELETED]


def search_hits(records, text="", least_nodes=0, speed=0):
    """The record numbers the page's search should leave: every blank-separated word in one of
    the searched fields (letter case ignored), Nodes at least the given count, the speed within
    the listing's range."""
    words = text.lower().split()
    hits = []
    for r in records:
        fields = [r[f].lower() for f in SEARCHED]
        if least_nodes > 0 and r["Nodes"] < least_nodes:
            continue
        if speed > 0 and not (r["MinBaud"] <= speed <= r["MaxBaud"]):
            continue
        if all(any(w in f for f in fields) for w in words):
            hits.append(r["RecordNumber"])
    return hits


class ExportCommandTest(unittest.TestCase):
    """The tool's command line and files, without a browser."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="bk-export-")
        self.door = os.path.join(self.tmp, "door")
        os.mkdir(self.door)
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def test_the_json_holds_every_live_listing_field_by_field(self):
        write_list(self.door, SAMPLE, trailing=b"\x05" * 700)
        done = run_export(["--json", "list.json"], cwd=self.door)
        self.assertEqual(0, done.returncode, done.stderr)
        with open(os.path.join(self.door, "list.json"), "rb") as f:
            exported = json.loads(f.read().decode("utf-8"))
        records = live_records(self.door)
        self.assertEqual([1, 2, 4, 5, 6, 7], [r["RecordNumber"] for r in records])
        self.assertEqual(len(records), len(exported))
        texts = {"board_name": "BoardName", "phone": "PhoneText", "area_code": "AreaCode",
                 "exchange": "Exchange", "last_four": "LastFour", "city": "City",
                 "state": "State", "hours": "Hours", "baud_range": "BaudText",
                 "online_storage": "OnlineStorage", "networks": "Networks",
                 "sysop_name": "SysopName", "software": "SoftwareText",
                 "software_name": "SoftwareName", "software_version": "SoftwareVersion",
                 "pay_rate": "PayRate", "support": "Support", "info_by": "InfoBy"}
        numbers = {"record": "RecordNumber", "nodes": "Nodes", "min_baud": "MinBaud",
                   "max_baud": "MaxBaud", "status": "Status"}
        for record, obj in zip(records, exported):
            name = record["BoardName"]
            self.assertEqual(set(texts) | set(numbers) |
                             {"pay_required", "comments", "ad_file", "services", "web",
                              "web_check", "email"},
                             set(obj), name)
            # No services store beside the list: no listing has services.
            self.assertEqual(([], "", None, ""), (obj["services"], obj["web"], obj["web_check"],
                                                  obj["email"]), name)
            for key, field in list(texts.items()) + list(numbers.items()):
                self.assertEqual(record[field], obj[key], "%s: %s" % (name, key))
            self.assertEqual(record["PayRequired"] == 1, obj["pay_required"], name)
            self.assertEqual([record["Comment%d" % i] for i in range(1, 6)], obj["comments"])
            ad = record["AdFile"]
            self.assertEqual(ad if ad and ad.upper() != "NONE" else None, obj["ad_file"], name)

    def test_paths_are_taken_from_where_the_tool_starts(self):
        write_list(self.door, SAMPLE[:2])
        write_config(self.door, "Relative Board")
        done = run_export(["--folder", "door", "--config", "door/boardkeep.cfg",
                           "--json", "out/../list.json", "--html", "web/bbs"], cwd=self.tmp)
        self.assertEqual(0, done.returncode, done.stderr)
        self.assertEqual(b"", done.stdout)
        self.assertTrue(os.path.isfile(os.path.join(self.tmp, "list.json")))
        page = os.path.join(self.tmp, "web", "bbs", "index.html")
        with open(page, encoding="utf-8") as f:
            self.assertIn("<h1>Relative Board &ndash; BBS List</h1>", f.read())
        self.assertEqual(["BrdKeep.Dat", "boardkeep.cfg"], sorted(os.listdir(self.door)))

    def test_a_new_export_replaces_the_old_files_and_leaves_nothing_else(self):
        write_list(self.door, SAMPLE[:1])
        web = os.path.join(self.door, "web")
        os.mkdir(web)
        with open(os.path.join(web, "index.html"), "w") as f:
            f.write("old page")
        old_mask = os.umask(0o022)
        try:
            done = run_export(["--html", "web", "--json", "web/list.json"], cwd=self.door)
        finally:
            os.umask(old_mask)
        self.assertEqual(0, done.returncode, done.stderr)
        self.assertEqual(["index.html", "list.json"], sorted(os.listdir(web)))
        for name in ("index.html", "list.json"):
            self.assertEqual(0o644, os.stat(os.path.join(web, name)).st_mode & 0o777, name)
        with open(os.path.join(web, "index.html"), encoding="utf-8") as f:
            self.assertIn("Lighthouse Point BBS", f.read())

    def test_a_node_holding_the_write_lock_does_not_hold_up_the_export(self):
        write_list(self.door, SAMPLE)
        with open(os.path.join(self.door, "BrdKeep.Dat"), "r+b") as held:
            fcntl.lockf(held, fcntl.LOCK_EX)  # as an add holds it while it saves
            done = run_export(["--json", "list.json"], cwd=self.door)
        self.assertEqual(0, done.returncode, done.stderr)
        with open(os.path.join(self.door, "list.json"), "rb") as f:
            self.assertEqual(6, len(json.loads(f.read())))

    def test_faults_end_with_a_message_and_write_nothing(self):
        cases = [
            ([], 1, "nothing to write"),
            (["--html"], 1, "--html needs a value"),
            (["--bogus", "x"], 1, "unknown option '--bogus'"),
            (["--html", "web"], 2, "BrdKeep.Dat: open error (2)"),
            (["--html", "web", "--config", "missing.cfg"], 2, "missing.cfg: open error (2)"),
            (["--html", "web", "--folder", "nowhere"], 2, "nowhere: chdir error"),
        ]
        for args, code, message in cases:
            with self.subTest(args=args):
                done = run_export(args, cwd=self.door)
                self.assertEqual(code, done.returncode, done.stderr)
                self.assertIn(message, done.stderr.decode())
                self.assertEqual([], os.listdir(self.door))
        done = run_export(["--help"], cwd=self.door)
        self.assertEqual(0, done.returncode)
        self.assertIn(b"--json FILE", done.stdout)


class Browser:
    """One headless Chromium through chromedriver, with the page's console kept."""

    def __init__(self):
        try:
            from selenium import webdriver
            from selenium.webdriver.chrome.service import Service
        except ImportError as e:
            raise AssertionError("python3-selenium is missing (scripts/install-deps.sh): %s" % e)
        driver = shutil.which("chromedriver") or "/usr/bin/chromedriver"
        if not os.access(driver, os.X_OK):
            raise AssertionError("chromedriver is missing (scripts/install-deps.sh)")
        options = webdriver.ChromeOptions()
        for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                    "--window-size=1400,900", "--lang=en-US"):
            options.add_argument(arg)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.driver = webdriver.Chrome(options=options, service=Service(driver))
        self.driver.set_page_load_timeout(300)
        self.driver.set_script_timeout(300)

    def open(self, path):
        self.driver.get("file://" + path)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def console_errors(self):
        return [e for e in self.driver.get_log("browser") if e.get("level") == "SEVERE"]

    def wait_until(self, predicate, what, timeout=WAIT):
        deadline = time.monotonic() + timeout
        while True:
            value = predicate()
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for " + what)
            time.sleep(0.05)

    def visible_records(self):
        return self.js("return Array.from(document.querySelectorAll('#list tbody tr'))"
                       ".filter(r => !r.hidden).map(r => Number(r.cells[0].textContent));")

    def type_into(self, element_id, text):
        """Replaces the field's text as a person would: select all, then type (or delete)."""
        from selenium.webdriver.common.keys import Keys
        field = self.driver.find_element("id", element_id)
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(text if text else Keys.BACKSPACE)

    def click_header(self, label):
        for button in self.driver.find_elements("css selector", "#list thead th button"):
            if button.text == label:
                button.click()
                return
        raise AssertionError("no column " + label)

    def close(self):
        self.driver.quit()


class ExportPageTest(unittest.TestCase):
    """The sample list's page in the browser."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="bk-export-page-")
        write_list(cls.tmp, SAMPLE)
        write_config(cls.tmp, BOARD_NAME)
        cls.before = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
        done = run_export(["--config", "boardkeep.cfg", "--html", "web"], cwd=cls.tmp)
        cls.after = datetime.datetime.now(datetime.timezone.utc)
        if done.returncode != 0:
            raise AssertionError(done.stderr.decode())
        cls.records = live_records(cls.tmp)
        cls.browser = Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        shutil.rmtree(cls.tmp, True)

    def setUp(self):
        self.browser.open(os.path.join(self.tmp, "web", "index.html"))
        self.browser.wait_until(lambda: self.browser.js(
            "return document.readyState === 'complete'"), "the page")
        self.addCleanup(self.check_console)

    def check_console(self):
        self.assertEqual([], self.browser.console_errors())

    def test_every_live_listing_is_a_row_showing_what_was_typed(self):
        rows = self.browser.js(
            "return Array.from(document.querySelectorAll('#list tbody tr')).map("
            "r => Array.from(r.cells).map((c, i) => i === 14 ? c.innerText : c.textContent));")
        self.assertEqual(len(self.records), len(rows))
        for record, cells in zip(self.records, rows):
            pay = record["PayRate"] if record["PayRequired"] == 1 else "Free Access"
            ad = record["AdFile"] if record["AdFile"] and record["AdFile"].upper() != "NONE" \
                else "None!"
            expected = [str(record["RecordNumber"]), record["BoardName"], record["PhoneText"],
                        str(record["Nodes"]), record["City"], record["State"], record["Hours"],
                        record["BaudText"], record["OnlineStorage"], record["Networks"],
                        record["SysopName"], record["SoftwareText"], pay, record["Support"],
                        None, ad, record["InfoBy"], "None!"]
            comments = [record["Comment%d" % i] for i in range(1, 6)
                        if record["Comment%d" % i]] or ["None!"]
            self.assertEqual(comments, cells[14].split("\n"), record["BoardName"])
            cells[14] = None
            self.assertEqual(expected, cells)
        # The hostile texts stayed text: no script of theirs ran and no element of theirs exists.
        self.assertIsNone(self.browser.js("return window.pwned === undefined ? null : 1;"))
        self.assertEqual(2, self.browser.js("return document.scripts.length;"))
        self.assertEqual(0, self.browser.js(
            "return document.querySelectorAll('img, b, i, u, #list table').length;"))

    def test_the_header_names_the_board_and_the_time_of_the_export(self):
        self.assertEqual(BOARD_NAME + " \u2013 BBS List",
                         self.browser.js("return document.querySelector('h1').textContent;"))
        self.assertEqual(BOARD_NAME + " \u2013 BBS List", self.browser.driver.title)
        stamp = self.browser.js("return document.getElementById('exported').dateTime;")
        exported = datetime.datetime.strptime(stamp, "%Y-%m-%dT%H:%M:%SZ").replace(
            tzinfo=datetime.timezone.utc)
        self.assertTrue(self.before <= exported <= self.after, stamp)
        self.assertEqual(str(len(self.records)),
                         self.browser.js("return document.getElementById('total').textContent;"))

    def test_the_search_box_and_the_number_fields_filter_as_one_types(self):
        b = self.browser
        every = [r["RecordNumber"] for r in self.records]
        self.assertEqual(every, b.visible_records())
        cases = [
            ("tamp", "", ""),           # city, upper and lower case; the deleted one stays out
            ("TAMPA bay", "", ""),      # every word somewhere
            ("81", "", ""),             # area code
            ("<script>", "", ""),       # typed markup is searched as text
            ("wildcat astoria", "", ""),
            ("", "4", ""),              # at least four nodes
            ("", "", "2400"),           # within the speed range
            ("tampa", "", "9600"),
            ("no such board", "", ""),
            ("", "", ""),
        ]
        for text, nodes, speed in cases:
            with self.subTest(text=text, nodes=nodes, speed=speed):
                expected = search_hits(self.records, text, int(nodes or 0), int(speed or 0))
                b.type_into("q", text)
                b.type_into("nodes", nodes)
                b.type_into("speed", speed)
                b.wait_until(lambda: b.visible_records() == expected,
                             "rows %s, seeing %s" % (expected, b.visible_records()))
                self.assertEqual("%d of %d listings match" % (len(expected), len(self.records)),
                                 b.js("return document.getElementById('shown').textContent;"))
        self.assertEqual([2, 5], search_hits(self.records, "tamp"))

    def test_columns_sort_both_ways_and_keep_the_filter(self):
        b = self.browser
        nodes = {r["RecordNumber"]: r["Nodes"] for r in self.records}
        b.click_header("Nodes")
        up = sorted(nodes, key=lambda n: (nodes[n], n))
        b.wait_until(lambda: b.visible_records() == up, "rows by nodes")
        b.click_header("Nodes")
        down = sorted(nodes, key=lambda n: (-nodes[n], n))
        b.wait_until(lambda: b.visible_records() == down, "rows by nodes, downwards")
        self.assertEqual("descending", b.js(
            "return document.querySelectorAll('#list thead th')[3].getAttribute('aria-sort');"))
        # Speed ranges by their numbers, whatever their text says.
        speeds = {r["RecordNumber"]: (r["MinBaud"], r["MaxBaud"]) for r in self.records}
        b.click_header("Baud Range")
        by_speed = sorted(sorted(speeds), key=lambda n: speeds[n])
        b.wait_until(lambda: b.visible_records() == by_speed, "rows by speed")
        self.assertEqual(7, by_speed[0])
        # Text columns: letter case ignored, equal texts in record order either way.
        cities = {r["RecordNumber"]: r["City"].lower() for r in self.records}
        b.click_header("City")
        by_city = sorted(sorted(cities), key=lambda n: cities[n])
        b.wait_until(lambda: b.visible_records() == by_city, "rows by city")
        b.click_header("City")
        by_city_down = sorted(sorted(cities), key=lambda n: cities[n], reverse=True)
        b.wait_until(lambda: b.visible_records() == by_city_down, "rows by city, downwards")
        # The filter keeps the order.
        tampa = [n for n in by_city_down if n in search_hits(self.records, "tamp")]
        b.type_into("q", "tamp")
        b.wait_until(lambda: b.visible_records() == tampa, "the filtered rows in order")
        self.assertEqual([2, 5], tampa)

    def test_the_screenshot_shows_the_page(self):
        b = self.browser
        b.js("document.getElementById('q').focus();")
        shot = os.path.join(self.tmp, "export-page.png")
        self.assertTrue(b.driver.save_screenshot(shot))
        with open(shot, "rb") as f:
            data = f.read()
        self.assertEqual(b"\x89PNG\r\n\x1a\n", data[:8])
        width, height = int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")
        self.assertGreaterEqual(width, 800)
        self.assertGreaterEqual(height, 500)
        target = os.environ.get("BK_EXPORT_SCREENSHOT")
        if target:
            shutil.copyfile(shot, target)


class ListSizesPageTest(unittest.TestCase):
    """The ends of the range: a list with no live listing, and 32767 listings, where every row
    is in the page, the first 250 matching rows show, and the search, "Show more" and sorting
    still work on the whole list."""

    def test_a_list_without_live_listings_opens_without_errors(self):
        tmp = tempfile.mkdtemp(prefix="bk-export-empty-")
        self.addCleanup(shutil.rmtree, tmp, True)
        write_list(tmp, [board(1, Status=listing_file.STATUS_DELETED)])
        done = run_export(["--html", "web", "--json", "list.json"], cwd=tmp)
        self.assertEqual(0, done.returncode, done.stderr)
        with open(os.path.join(tmp, "list.json"), "rb") as f:
            self.assertEqual([], json.loads(f.read()))
        b = Browser()
        self.addCleanup(b.close)
        b.open(os.path.join(tmp, "web", "index.html"))
        self.assertEqual("0 of 0 listings match",
                         b.js("return document.getElementById('shown').textContent;"))
        self.assertIn("The list is empty.", b.js("return document.body.textContent;"))
        b.click_header("BBS Name")
        b.type_into("q", "any")
        self.assertEqual([], b.visible_records())
        self.assertEqual([], b.console_errors())

    def test_the_full_list_opens_filters_and_sorts(self):
        tmp = tempfile.mkdtemp(prefix="bk-export-full-")
        self.addCleanup(shutil.rmtree, tmp, True)
        listing_file.write_database(os.path.join(tmp, "BrdKeep.Dat"), 32767)
        started = time.monotonic()
        done = run_export(["--html", "web", "--json", "list.json"], cwd=tmp)
        export_s = time.monotonic() - started
        self.assertEqual(0, done.returncode, done.stderr)
        page = os.path.join(tmp, "web", "index.html")
        b = Browser()
        self.addCleanup(b.close)
        started = time.monotonic()
        b.open(page)
        load_s = time.monotonic() - started
        paint = b.js("var p = performance.getEntriesByName('first-contentful-paint');"
                     "return p.length ? p[0].startTime : null;")
        self.assertEqual(32767, b.js("return document.querySelectorAll('#list tbody tr').length;"))
        self.assertEqual(list(range(1, 251)), b.visible_records())
        self.assertEqual("32767 of 32767 listings match, the first 250 shown",
                         b.js("return document.getElementById('shown').textContent;"))
        b.driver.find_element("id", "more").click()
        b.wait_until(lambda: b.visible_records() == list(range(1, 501)), "500 rows")

        records = [listing_file.bench_listing(n) for n in range(1, 32768)]
        expected = search_hits(records, "number 3276")
        started = time.monotonic()
        b.type_into("q", "number 3276")
        b.wait_until(lambda: b.visible_records() == expected, "the search")
        search_s = time.monotonic() - started
        self.assertTrue(b.js("return document.getElementById('more').hidden;"))

        b.type_into("q", "")
        started = time.monotonic()
        b.click_header("#")
        b.click_header("#")
        b.wait_until(lambda: b.visible_records() == list(range(32767, 32517, -1)),
                     "the last 250 records first")
        sort_s = time.monotonic() - started
        self.assertEqual([], b.console_errors())
        print("\nfull list: %.1f MB page, %.1f MB JSON; export %.2f s; page load %.2f s; "
              "first contentful paint %s ms; search to %d rows %.2f s; two sorts %.2f s"
              % (os.path.getsize(page) / 1e6,
                 os.path.getsize(os.path.join(tmp, "list.json")) / 1e6, export_s, load_s,
                 "%.0f" % paint if paint is not None else "n/a", len(expected), search_s,
                 sort_s), file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
