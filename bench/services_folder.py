"""The folder the services benchmarks run the door in: 32767 listings (tests/e2e/listing_file's
benchmark list), the Internet rows on, the plain look, and on request BrdKeep.Svc with services for
every listing, each row tied to its listing as the door ties it; and the same listings and services
as SQLite tables that the benchmarks ask LIKE of in-process."""

import os
import shutil
import sqlite3
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))

import harness  # noqa: E402
import listing_file  # noqa: E402

MAX_LISTINGS = 32767
SERVICES_FILE = "BrdKeep.Svc"

# BrdKeep.Svc as the door lays it out (schema version 1): the services of a record, tied to the
# listing they were saved with, and the service checker's findings.
STORE_SCHEMA = """
CREATE TABLE listing_service (
  record      INTEGER PRIMARY KEY,
  tie         INTEGER NOT NULL,
  telnet_host TEXT NOT NULL DEFAULT '',
  telnet_port INTEGER NOT NULL DEFAULT 23,
  ssh_host    TEXT NOT NULL DEFAULT '',
  ssh_port    INTEGER NOT NULL DEFAULT 22,
  rlogin_host TEXT NOT NULL DEFAULT '',
  rlogin_port INTEGER NOT NULL DEFAULT 513,
  web         TEXT NOT NULL DEFAULT '',
  email       TEXT NOT NULL DEFAULT '',
  saved_at    INTEGER NOT NULL
);
CREATE TABLE service_check (
  record          INTEGER NOT NULL,
  tie             INTEGER NOT NULL,
  protocol        TEXT NOT NULL CHECK (protocol IN ('telnet', 'ssh', 'rlogin', 'web')),
  checked_at      INTEGER,
  up              INTEGER,
  reason          TEXT,
  connect_ms      INTEGER,
  answer_screen   BLOB,
  software        TEXT,
  ssh_fingerprint TEXT,
  failure_streak  INTEGER NOT NULL DEFAULT 0,
  last_up         INTEGER,
  PRIMARY KEY (record, tie, protocol)
);
PRAGMA user_version = 1;
"""

FNV_OFFSET = 14695981039346656037
FNV_PRIME = 1099511628211


def listing_tie(listing):
    """The 64-bit tie of a listing as the door computes it (FNV-1a over the board name, the
    telephone number and who entered it, each led by its length's two low bytes), as SQLite's
    signed integer."""
    h = FNV_OFFSET
    for name in ("BoardName", "PhoneText", "InfoBy"):
        text = listing[name].encode("cp437")
        for byte in (len(text) & 0xFF, (len(text) >> 8) & 0xFF) + tuple(text):
            h = ((h ^ byte) * FNV_PRIME) & 0xFFFFFFFFFFFFFFFF
    return h - (1 << 64) if h >= 1 << 63 else h


def services_of(n):
    """Listing n's services: a telnet and an SSH host, a web address and an e-mail."""
    host = "bbs%d.example.net" % n
    return {"telnet_host": host, "telnet_port": 2300 + n % 100, "ssh_host": host,
            "web": "https://%s/" % host, "email": "sysop@" + host}


def write_store(path, count):
    db = sqlite3.connect(path)
    db.execute("PRAGMA journal_mode = WAL")
    db.executescript(STORE_SCHEMA)
    rows = []
    for n in range(1, count + 1):
        s = services_of(n)
        rows.append((n, listing_tie(listing_file.bench_listing(n)), s["telnet_host"],
                     s["telnet_port"], s["ssh_host"], s["web"], s["email"]))
    with db:
        db.executemany("INSERT INTO listing_service (record, tie, telnet_host, telnet_port, "
                       "ssh_host, web, email, saved_at) VALUES (?, ?, ?, ?, ?, ?, ?, 0)", rows)
    db.close()


def write_listing_table(path, count):
    """The benchmark listings as an SQLite table of one column a field."""
    names = [f[0] for f in listing_file.FIELDS]
    db = sqlite3.connect(path)
    db.execute("CREATE TABLE listings (%s)" % ", ".join(
        n + (" INTEGER PRIMARY KEY" if n == "RecordNumber" else "") for n in names))
    rows = []
    for n in range(1, count + 1):
        listing = listing_file.bench_listing(n)
        rows.append([listing.get(f, "" if kind == "s" else 0)
                     for f, _, kind, _ in listing_file.FIELDS])
    with db:
        db.executemany("INSERT INTO listings VALUES (%s)" % ", ".join("?" * len(names)), rows)
    db.close()


class Data:
    """The files every run copies: the listings, the store, the listing table."""

    def __init__(self, count=MAX_LISTINGS):
        self.work = tempfile.mkdtemp(prefix="bk-bench-svc-")
        self.listings = os.path.join(self.work, "BrdKeep.Dat")
        listing_file.write_database(self.listings, count)
        self.store = os.path.join(self.work, SERVICES_FILE)
        write_store(self.store, count)
        self.table = os.path.join(self.work, "listings.db")
        write_listing_table(self.table, count)

    def folder(self, with_services):
        """A new working folder for one door: the listings, the store when asked for."""
        folder = tempfile.mkdtemp(prefix="bk-bench-")
        harness.write_config(folder)
        harness.write_door_sys(folder)
        harness.write_color_dat(folder, extended_ansi=0)
        harness.write_internet_rows(folder, "on")
        shutil.copy(self.listings, os.path.join(folder, "BrdKeep.Dat"))
        if with_services:
            shutil.copy(self.store, os.path.join(folder, SERVICES_FILE))
        return folder

    def close(self):
        shutil.rmtree(self.work)
