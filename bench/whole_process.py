"""Whole-process figures of the built door, each the median of several runs, printed as JSON:
start-up to the title screen (an empty folder, and a 32767-listing database); 100 art main
menus read off the caller's pty by a plain reader, against `cat` of the same bytes into a pty
read the same way, with the door's write system calls per menu (typed ahead as L, which draws
the menu again at once, and as '?', which first echoes "Show Menu" and waits the 250 ms every
echoed choice waits); the browse's first card over 32767 listings; and the peak resident memory
of a session that browses and searches the 32767 listings.

The door runs as a BBS starts it: DOOR.SYS, the caller on a pty pair as COM1, no local screen.
Usage: whole_process.py BUILD_DIR
"""

import json
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))

import harness  # noqa: E402
import listing_file  # noqa: E402

MAX_LISTINGS = 32767
RUNS = 5
MENUS = 100
MENU_RUNS = 5
ECHO_PAUSE_MS = 250  # after each echoed menu choice


def prepared_folder(database, extended_ansi=0):
    folder = tempfile.mkdtemp(prefix="bk-bench-")
    harness.write_config(folder)
    harness.write_door_sys(folder)
    # 0: the plain look (menus as text lines); 1: the art look.
    harness.write_color_dat(folder, extended_ansi=extended_ansi)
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


def write_syscalls(pid):
    """The write system calls a process has made (the kernel's count in /proc/PID/io)."""
    with open("/proc/%d/io" % pid) as f:
        for line in f:
            if line.startswith("syscw:"):
                return int(line.split()[1])
    raise RuntimeError("no syscw for %d" % pid)


def read_until(fd, done, timeout, quiet=None):
    """Reads fd into a byte string until done(data) holds, or (with quiet) until nothing has
    come for that many seconds; raises when timeout passes first."""
    data = bytearray()
    deadline = time.monotonic() + timeout
    while not (done and done(data)):
        left = deadline - time.monotonic()
        if left <= 0:
            raise RuntimeError("%d bytes read, the rest not within %ss" % (len(data), timeout))
        ready, _, _ = select.select([fd], [], [], min(left, quiet or left))
        if not ready:
            if quiet:
                break
            continue
        chunk = os.read(fd, 65536)
        if not chunk:
            break
        data += chunk
    return bytes(data)


def cat_seconds(data):
    """`cat` of data from a file into a raw pty, until its far side has read every byte."""
    master, slave = os.openpty()
    tty.setraw(slave)
    with tempfile.NamedTemporaryFile(prefix="bk-bench-cat-") as f:
        f.write(data)
        f.flush()
        start = time.monotonic()
        cat = subprocess.Popen(["cat", f.name], stdout=slave)
        got = read_until(master, lambda d: len(d) >= len(data), 60)
        elapsed = time.monotonic() - start
        cat.wait()
    os.close(slave)
    os.close(master)
    if got != data:
        raise RuntimeError("cat's bytes differ from the door's")
    return elapsed


def main_menus(key):
    """(door seconds, cat seconds, door write system calls per menu) for MENUS art main menus
    redrawn with key typed ahead, read by a plain reader of the caller's pty."""
    folder = prepared_folder(None, extended_ansi=1)
    door = harness.Door(folder, args=("boardkeep.cfg",), console="none", caller=True)
    try:
        door.wait_until(lambda: pause_shown(door), what="the title")
        door.caller.send(" ")
        door.wait_for_caller("Quit to BBS")
        master = door.caller.master
        read_until(master, None, 30, quiet=0.5)
        # One redraw shows what a menu ends with; the typed-ahead ones are counted by it.
        door.caller.send(key)
        one = read_until(master, None, 30, quiet=0.5)
        end = one[-32:]
        per_menu = one.count(end)
        before = write_syscalls(door.proc.pid)
        start = time.monotonic()
        door.caller.send(key * MENUS)
        menus = read_until(master, lambda d: d.count(end) >= MENUS * per_menu, 300)
        door_seconds = time.monotonic() - start
        writes = write_syscalls(door.proc.pid) - before
        return door_seconds, cat_seconds(menus), writes / MENUS
    finally:
        door.close()
        shutil.rmtree(folder)


def browse_first_card_seconds(database):
    """Seconds from B at the main menu to the first card with its Continue prompt."""
    folder = prepared_folder(database)
    door = harness.Door(folder, args=("boardkeep.cfg",), console="none", caller=True)
    try:
        door.wait_until(lambda: pause_shown(door), what="the title")
        door.caller.send(" ")
        door.wait_for_caller("Quit to BBS")
        start = time.monotonic()
        door.caller.send("b")
        door.wait_until(lambda: "Board number 1" in door.caller.screen.text()
                        and "Continue" in door.caller.screen.text(), what="the first card")
        return time.monotonic() - start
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
        menus = [main_menus("L") for _ in range(MENU_RUNS)]
        echoed = main_menus("?")
        browse = [browse_first_card_seconds(database) for _ in range(RUNS)]
        rss = [session_peak_rss(database) for _ in range(3)]
        json.dump({
            "startup_empty_ms": 1000 * statistics.median(empty),
            "startup_full_ms": 1000 * statistics.median(full),
            "menus": MENUS,
            "menus_door_ms": 1000 * statistics.median(m[0] for m in menus),
            "menus_cat_ms": 1000 * statistics.median(m[1] for m in menus),
            "menus_write_syscalls_per_menu": statistics.median(m[2] for m in menus),
            "echoed_menus_door_ms": 1000 * echoed[0],
            "echoed_menus_cat_ms": 1000 * echoed[1],
            "echoed_menus_write_syscalls_per_menu": echoed[2],
            "echo_pause_ms": ECHO_PAUSE_MS,
            "browse_first_card_ms": 1000 * statistics.median(browse),
            "session_peak_rss_kib": statistics.median(rss),
            "runs": RUNS,
            "menu_runs": MENU_RUNS,
        }, sys.stdout)
        print()
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
