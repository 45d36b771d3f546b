"""The whole door's search over 32767 listings that all have services, on the caller's pty: from
the Enter that ends the entry to "No Matches Found" read off the pty, for the board-name search
(C) and the address search (J), each beside SQLite's in-process LIKE over the same rows in the
same run (a table of the listings, and the door's own BrdKeep.Svc). The door's read and write
system calls per search come from /proc/PID/io. Medians of RUNS searches, printed as JSON.

Usage: search_pty_bench.py BUILD_DIR
"""

import json
import os
import select
import shutil
import sqlite3
import statistics
import sys
import time

import services_folder

import harness  # noqa: E402  (services_folder put tests/e2e on the path)

RUNS = 15
NO_SUCH_BOARD = "QQQQQQQQQQQ"  # the longest board-name entry, held by no listing
NO_SUCH_HOST = "qqqqqq"  # held by no host
NOTICE = b"No Matches Found"
TIMEOUT = 60


def read_until(fd, wanted, timeout=TIMEOUT):
    """Reads the pty until `wanted` has come; the bytes read."""
    data = bytearray()
    deadline = time.monotonic() + timeout
    while wanted not in data:
        left = deadline - time.monotonic()
        if left <= 0:
            raise RuntimeError("%r not read within %ss; got %r" % (wanted, timeout, data[-300:]))
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            data += os.read(fd, 65536)
    return bytes(data)


def io_counts(pid):
    counts = {}
    with open("/proc/%d/io" % pid) as f:
        for line in f:
            name, value = line.split(":")
            counts[name] = int(value)
    return counts["syscr"], counts["syscw"]


def door_searches(data):
    """{key: ([seconds], [reads], [writes])} for RUNS searches of C and of J that find nothing."""
    folder = data.folder(with_services=True)
    door = harness.Door(folder, args=("boardkeep.cfg",), console="none", caller=True)
    master = door.caller.master
    results = {}
    try:
        door.wait_until(lambda: "pause" in door.caller.screen.text().lower(), what="the title")
        door.caller.send(" ")
        door.wait_for_caller("Quit to BBS")
        os.write(master, b"s")
        read_until(master, b"Quit to Main Menu")
        for key, prompt, entry in (("c", b"board name search", NO_SUCH_BOARD),
                                   ("j", b"address search", NO_SUCH_HOST)):
            times, reads, writes = [], [], []
            for _ in range(RUNS):
                os.write(master, key.encode())
                read_until(master, prompt)
                os.write(master, entry.encode())
                # The echo of the entry has come: the door waits for the next key.
                read_until(master, entry.encode())
                r0, w0 = io_counts(door.proc.pid)
                start = time.monotonic()
                os.write(master, b"\r")
                read_until(master, NOTICE)
                times.append(time.monotonic() - start)
                r1, w1 = io_counts(door.proc.pid)
                reads.append(r1 - r0)
                writes.append(w1 - w0)
                # Past the notice's pause, back at the search menu.
                os.write(master, b" ")
                read_until(master, b"Quit to Main Menu")
            results[key] = (times, reads, writes)
        os.write(master, b"qq")
        code = door.wait_exit(timeout=60)
        if code != 0:
            raise RuntimeError("the door ended with %r" % code)
        return results
    finally:
        door.close()
        shutil.rmtree(folder)


def sqlite_seconds(path, sql, pattern):
    """SQLite's LIKE in this process: RUNS queries, each prepared and stepped to its end."""
    db = sqlite3.connect(path)
    times = []
    for _ in range(RUNS):
        start = time.monotonic()
        rows = db.execute(sql, (pattern,)).fetchall()
        times.append(time.monotonic() - start)
        if rows:
            raise RuntimeError("SQLite found %d rows" % len(rows))
    db.close()
    return times


def main():
    os.environ["BK_BUILD_DIR"] = os.path.abspath(sys.argv[1])
    data = services_folder.Data()
    try:
        door = door_searches(data)
        name_like = sqlite_seconds(
            data.table, "SELECT * FROM listings WHERE BoardName LIKE ?1 ORDER BY RecordNumber",
            "%" + NO_SUCH_BOARD + "%")
        host_like = sqlite_seconds(
            data.store, "SELECT * FROM listing_service WHERE telnet_host LIKE ?1 OR "
            "ssh_host LIKE ?1 OR rlogin_host LIKE ?1 ORDER BY record", "%" + NO_SUCH_HOST + "%")
    finally:
        data.close()

    def ms(times):
        return 1000 * statistics.median(times)

    out = {"listings": services_folder.MAX_LISTINGS, "runs": RUNS}
    for key, name, like in (("c", "name", name_like), ("j", "address", host_like)):
        times, reads, writes = door[key]
        out[name + "_door_ms"] = ms(times)
        out[name + "_door_min_ms"] = 1000 * min(times)
        out[name + "_sqlite_ms"] = ms(like)
        out[name + "_ratio"] = ms(times) / ms(like)
        out[name + "_read_syscalls"] = statistics.median(reads)
        out[name + "_write_syscalls"] = statistics.median(writes)
    json.dump(out, sys.stdout, indent=1)
    print()


if __name__ == "__main__":
    main()
