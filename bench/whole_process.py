"""Whole-process figures of the built door, each the median of several runs, printed as JSON:
start-up to the title screen (an empty folder, and a 32767-listing database), and the peak
resident memory of a session that browses and searches the 32767 listings.

The door runs as a BBS starts it: DOOR.SYS, the caller on a pty pair as COM1, no local screen.
Usage: whole_process.py BUILD_DIR
"""

import json
import os
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))

import harness  # noqa: E402
import listing_file  # noqa: E402

MAX_LISTINGS = 32767
RUNS = 5


def prepared_folder(database):
    folder = tempfile.mkdtemp(prefix="bk-bench-")
    harness.write_config(folder)
    harness.write_door_sys(folder)
    harness.write_color_dat(folder, extended_ansi=0)  # the plain look: menus as text lines
    if database:
        shutil.copy(database, os.path.join(folder, "BrdKeep.Dat"))
    return folder


def pause_shown(door):
    return "pause" in door.caller.screen.text().lower()


def startup_seconds(database):
    """Seconds from starting the door to its title screen with the pause prompt under it."""
    folder = prepared_folder(database)
    start = time.monotonic()
    door = harness.Door(folder, args=("boardkeep.cfg",), console="none", caller=True)
    try:
        door.wait_until(lambda: pause_shown(door), what="the title")
        return time.monotonic() - start
    finally:
        door.close()
        shutil.rmtree(folder)


def peak_rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError("no VmHWM for %d" % pid)


def session_peak_rss(database):
    """The door's peak resident set (KiB) after browsing 20 cards and a board-name search that
    reads all the listings; the door then quits with exit code 0."""
    folder = prepared_folder(database)
    door = harness.Door(folder, args=("boardkeep.cfg",), console="none", caller=True)
    screen = door.caller.screen
    try:
        door.wait_until(lambda: pause_shown(door), what="the title")
        door.caller.send(" ")
        door.wait_for_caller("Quit to BBS")
        door.caller.send("b")
        for n in range(1, 21):
            door.wait_for_caller("Board number %d" % n)
            door.wait_for_caller("Continue")
            door.caller.send("y" if n < 20 else "n")
        door.wait_for_caller("Quit to BBS")
        door.caller.send("s")
        door.wait_for_caller("Quit to Main Menu")
        door.caller.send("c")
        door.wait_for_caller("board name search")
        door.caller.send("QQQQQQQQQQQ\r")
        door.wait_until(lambda: pause_shown(door), timeout=120, what="the no-match notice")
        rss = peak_rss_kib(door.proc.pid)
        door.caller.send(" ")
        door.wait_for_caller("Quit to Main Menu")
        door.caller.send("q")
        door.wait_for_caller("Quit to BBS")
        door.caller.send("q")
        code = door.wait_exit(timeout=60)
        if code != 0:
            raise RuntimeError("the door ended with %r:\n%s" % (code, screen.dump()))
        return rss
    finally:
        door.close()
        shutil.rmtree(folder)


def main():
    os.environ["BK_BUILD_DIR"] = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="bk-bench-db-")
    try:
        database = os.path.join(work, "BrdKeep.Dat")
        listing_file.write_database(database, MAX_LISTINGS)
        empty = [startup_seconds(None) for _ in range(RUNS)]
        full = [startup_seconds(database) for _ in range(RUNS)]
        rss = [session_peak_rss(database) for _ in range(3)]
        json.dump({
            "startup_empty_ms": 1000 * statistics.median(empty),
            "startup_full_ms": 1000 * statistics.median(full),
            "session_peak_rss_kib": statistics.median(rss),
            "runs": RUNS,
        }, sys.stdout)
        print()
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
