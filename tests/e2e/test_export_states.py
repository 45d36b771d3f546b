"""boardkeep-export with the service checker's findings: services and findings saved into
BrdKeep.Svc through the store's own writes (harness.save_services), the tool run on them,
its JSON read back with Python's json and its page with html.parser: each service's state, last
check, connect time, software, reason and SSH host key; a finding made for an address the listing
no longer names; a banner's hostile bytes; and --hide-down leaving out the boards found down."""

import datetime
import html.parser
import json
import os
import shutil
import tempfile
import unittest

import harness
from test_web_export import board, run_export, write_list

CHECKED = 1798257600  # 2026-12-26 04:00 UTC
DAY = 86400


def iso(seconds):
    return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc).strftime(
        "%Y-%m-%dT%H:%M:%SZ")


def shown(seconds):
    return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc).strftime(
        "%Y-%m-%d %H:%M UTC")


def up(record, protocol, host, port=0, **fields):
    check = {"record": record, "protocol": protocol, "host": host, "port": port,
             "checked_at": CHECKED, "up": True, "connect_ms": 7, "last_up": CHECKED}
    check.update(fields)
    return check


def down(record, protocol, host, port=0, reason="refused", **fields):
    check = {"record": record, "protocol": protocol, "host": host, "port": port,
             "checked_at": CHECKED, "up": False, "reason": reason, "connect_ms": -1,
             "failure_streak": 3, "down_since": CHECKED - 2 * DAY, "last_up": CHECKED - 3 * DAY}
    check.update(fields)
    return check


HOSTILE_BANNER = "\x1b[31mEvil\x07 <b>BBS</b>\x9b6n \u00e9"

SERVICES = [
    # Up by telnet and SSH (a new host key), rlogin never checked, the web site down.
    {"record": 1, "telnet": ["bbs.one.example", 2323], "ssh": ["bbs.one.example", 2222],
     "rlogin": ["bbs.one.example", 513], "web": "https://one.example/"},
    # Every way in down; its web site up.
    {"record": 2, "telnet": ["two.example", 23], "ssh": ["two.example", 22],
     "web": "http://two.example/"},
    # Down by telnet, SSH not checked yet.
    {"record": 4, "telnet": ["four.example", 23], "ssh": ["four.example", 22]},
    # Telnet moved since its check: the finding says nothing about the new port.
    {"record": 5, "telnet": ["five.example", 23]},
    # Its banner held control bytes and markup.
    {"record": 6, "telnet": ["six.example", 23]},
]
CHECKS = [
    up(1, "telnet", "bbs.one.example", 2323, software="Mystic BBS v1.12 A48", connect_ms=15),
    up(1, "ssh", "bbs.one.example", 2222, software="OpenSSH_9.2p1",
       fingerprint="SHA256:uNiVztksCsDhcc0u9e8BujQXVUpKZIDTMczCvj3tD2s", fingerprint_changed=True,
       connect_ms=0),
    down(1, "web", "https://one.example/", reason="HTTP 503", connect_ms=40),
    down(2, "telnet", "two.example", 23),
    down(2, "ssh", "two.example", 22, reason="timed out"),
    up(2, "web", "http://two.example/"),
    down(4, "telnet", "four.example", 23, reason="no such host", last_up=0),
    down(5, "telnet", "five.example", 23),
    up(6, "telnet", "six.example", 23, software=HOSTILE_BANNER),
]


class PageRows(html.parser.HTMLParser):
    """The page's table rows by record number, each a list of its cells' texts and state lines
    ((classes, text) of each span of class "st"), and the texts of the header's spans by id."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows = {}
        self.ids = {}
        self._cells = None
        self._state = None
        self._span_id = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "tr" and "data-q" in attrs:
            self._cells = []
        elif tag == "td" and self._cells is not None:
            self._cells.append({"text": "", "states": []})
        elif tag == "span" and "st" in (attrs.get("class") or "").split():
            self._state = [attrs["class"].split(), ""]
        elif tag == "span" and attrs.get("id"):
            self._span_id = [attrs["id"], ""]

    def handle_endtag(self, tag):
        if tag == "span" and self._state is not None:
            self._cells[-1]["states"].append((self._state[0], self._state[1]))
            self._state = None
        elif tag == "span" and self._span_id is not None:
            self.ids[self._span_id[0]] = self._span_id[1]
            self._span_id = None
        elif tag == "tr" and self._cells is not None:
            self.rows[int(self._cells[0]["text"])] = self._cells
            self._cells = None

    def handle_data(self, data):
        if self._state is not None:
            self._state[1] += data
        if self._cells:
            self._cells[-1]["text"] += data
        if self._span_id is not None:
            self._span_id[1] += data


def read_page(path):
    parser = PageRows()
    with open(path, encoding="utf-8") as f:
        parser.feed(f.read())
    parser.close()
    return parser


class ExportStatesTest(unittest.TestCase):

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="bk-export-states-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        write_list(self.tmp, [board(n) for n in range(1, 8)])
        harness.save_services(self.tmp, SERVICES, CHECKS)
        # The sysop moves board 5 to another port after its check.
        harness.save_services(self.tmp, [dict(SERVICES[3], telnet=["five.example", 2323])])

    def export(self, *args):
        done = run_export(list(args), cwd=self.tmp)
        self.assertEqual(0, done.returncode, done.stderr)
        self.assertEqual(b"", done.stdout)

    def test_the_json_gives_each_service_what_the_checker_found(self):
        self.export("--json", "list.json")
        with open(os.path.join(self.tmp, "list.json"), "rb") as f:
            exported = {o["record"]: o for o in json.loads(f.read().decode("utf-8"))}
        unchecked = {"state": "unchecked", "checked": None, "last_up": None, "connect_ms": None}

        def service(protocol, host, port, **fields):
            entry = {"protocol": protocol, "host": host, "port": port}
            entry.update(fields)
            return entry

        self.assertEqual([
            service("telnet", "bbs.one.example", 2323, state="up", checked=iso(CHECKED),
                    last_up=iso(CHECKED), connect_ms=15, software="Mystic BBS v1.12 A48"),
            service("ssh", "bbs.one.example", 2222, state="up", checked=iso(CHECKED),
                    last_up=iso(CHECKED), connect_ms=0, software="OpenSSH_9.2p1",
                    fingerprint="SHA256:uNiVztksCsDhcc0u9e8BujQXVUpKZIDTMczCvj3tD2s",
                    fingerprint_changed=True),
            service("rlogin", "bbs.one.example", 513, **unchecked),
        ], exported[1]["services"])
        self.assertEqual("https://one.example/", exported[1]["web"])
        self.assertEqual({"state": "down", "checked": iso(CHECKED), "last_up": iso(CHECKED - 3 * DAY),
                          "connect_ms": 40, "reason": "HTTP 503"}, exported[1]["web_check"])

        down_since_seen = {"state": "down", "checked": iso(CHECKED),
                           "last_up": iso(CHECKED - 3 * DAY), "connect_ms": None}
        self.assertEqual([
            service("telnet", "two.example", 23, reason="refused", **down_since_seen),
            service("ssh", "two.example", 22, reason="timed out", fingerprint=None,
                    fingerprint_changed=False, **down_since_seen),
        ], exported[2]["services"])
        self.assertEqual("up", exported[2]["web_check"]["state"])

        self.assertEqual([
            service("telnet", "four.example", 23, state="down", checked=iso(CHECKED),
                    last_up=None, connect_ms=None, reason="no such host"),
            service("ssh", "four.example", 22, fingerprint=None, fingerprint_changed=False,
                    **unchecked),
        ], exported[4]["services"])
        self.assertIsNone(exported[4]["web_check"])
        self.assertEqual([service("telnet", "five.example", 2323, **unchecked)],
                         exported[5]["services"])
        # Control characters (C0 and C1) are gone; the text and its markup stay as text.
        self.assertEqual("[31mEvil <b>BBS</b>6n \u00e9", exported[6]["services"][0]["software"])
        for record in (3, 7):
            self.assertEqual(([], None), (exported[record]["services"],
                                          exported[record]["web_check"]))

    def test_the_page_shows_each_services_state_and_hides_the_boards_found_down(self):
        self.export("--html", "web")
        page = read_page(os.path.join(self.tmp, "web", "index.html"))
        self.assertEqual(list(range(1, 8)), sorted(page.rows))
        self.assertEqual("7", page.ids["total"])
        self.assertNotIn("down", page.ids)

        def states(record):
            return [(classes[-1], text) for classes, text in page.rows[record][-1]["states"]]

        checked = ", checked " + shown(CHECKED)
        since = "down since " + shown(CHECKED - 2 * DAY)
        self.assertEqual([("up", "up" + checked), ("up", "up" + checked),
                          ("unchecked", "not checked"),
                          ("down", since + ": HTTP 503" + checked)], states(1))
        self.assertEqual([("down", since + ": refused" + checked),
                          ("down", since + ": timed out" + checked),
                          ("up", "up" + checked)], states(2))
        self.assertEqual([("down", since + ": no such host" + checked),
                          ("unchecked", "not checked")], states(4))
        self.assertEqual([("unchecked", "not checked")], states(5))
        self.assertEqual([], states(3))
        self.assertIn("telnet bbs.one.example:2323", page.rows[1][-1]["text"])

        # Board 2's every way in is down; board 4 has one never checked, board 5's finding is
        # for an old address, board 3 has no services: only board 2 goes.
        self.export("--html", "web", "--hide-down")
        page = read_page(os.path.join(self.tmp, "web", "index.html"))
        self.assertEqual([1, 3, 4, 5, 6, 7], sorted(page.rows))
        self.assertEqual(("6", "1"), (page.ids["total"], page.ids["down"]))

    def test_hide_down_is_refused_without_a_page(self):
        done = run_export(["--json", "list.json", "--hide-down"], cwd=self.tmp)
        self.assertEqual(1, done.returncode)
        self.assertIn("--hide-down is for the page: give --html DIR", done.stderr.decode())
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "list.json")))


if __name__ == "__main__":
    unittest.main()
