"""The folder the services benchmarks run the door in: 32767 listings (tests/e2e/listing_file's
benchmark list), the Internet rows on, the plain look, and on request BrdKeep.Svc with services for
every listing, saved through the store's own code; and the same listings and services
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

def services_of(n):
    """Listing n's services: a telnet and an SSH host, a web address and an e-mail."""
    host = "bbs%d.example.net" % n
    return {"telnet_host": host, "telnet_port": 2300 + n % 100, "ssh_host": host,
            "web": "https://%s/" % host, "email": "sysop@" + host}


def write_store(folder, count):
    """BrdKeep.Svc for the listings of `folder`, saved through the store's own code."""
    services = []
    for n in range(1, count + 1):
        s = services_of(n)
        services.append({"record": n, "telnet": [s["telnet_host"], s["telnet_port"]],
                         "ssh": [s["ssh_host"], 22], "web": s["web"], "email": s["email"]})
    harness.save_services(folder, services)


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
        write_store(self.work, count)
        self.store = os.path.join(self.work, SERVICES_FILE)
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
