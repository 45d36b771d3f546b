"""What services cost the door that is not a search: start-up to the title screen and the peak
resident memory (VmHWM) there, and the peak after a session, for 32767 listings without
BrdKeep.Svc and for the same listings with services for every one of them (the Internet rows on in
both). The session browses 20 cards (checking that the services show on them when there are
some), then searches by board name and by address, neither finding anything; its peak is given
with the door's private (anonymous) memory at its end, since the shared libraries' code pages the
door has run count in the peak too. Medians, as JSON.

Usage: services_footprint_bench.py BUILD_DIR
"""

import json
import os
import shutil
import statistics
import sys
import time

import services_folder

import harness  # noqa: E402  (services_folder put tests/e2e on the path)

STARTS = 7
SESSIONS = 3
CARDS = 20


def status_kib(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError("no %s for %d" % (field, pid))


def peak_rss_kib(pid):
    return status_kib(pid, "VmHWM")


def cpu_ms(pid):
    """The processor time the process's threads have run, in ms (the scheduler's own count, to
    the nanosecond)."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
            total += int(f.read().split()[0])
    return total / 1e6


def pause_shown(door):
    return "pause" in door.caller.screen.text().lower()


def start_door(folder):
    return harness.Door(folder, args=("boardkeep.cfg",), console="none", caller=True)


def startup(data, with_services):
    """(seconds from starting the door to its title screen, the door's processor time by then in
    ms, VmHWM there in KiB). The wall time holds the door's wait for the caller's terminal to
    answer its ANSI probe, which the processor time leaves out."""
    folder = data.folder(with_services)
    start = time.monotonic()
    door = start_door(folder)
    try:
        door.wait_until(lambda: pause_shown(door), what="the title")
        return time.monotonic() - start, cpu_ms(door.proc.pid), peak_rss_kib(door.proc.pid)
    finally:
        door.close()
        shutil.rmtree(folder)


def session_peak(data, with_services):
    """(VmHWM, RssAnon) in KiB after the browse and both searches: the peak of all the door's
    resident pages, the shared libraries' code among them, and its own private memory at the
    end. The door then quits with 0."""
    folder = data.folder(with_services)
    door = start_door(folder)
    screen = door.caller.screen
    try:
        door.wait_until(lambda: pause_shown(door), what="the title")
        door.caller.send(" ")
        door.wait_for_caller("Quit to BBS")
        door.caller.send("b")
        for n in range(1, CARDS + 1):
            door.wait_for_caller("Board number %d" % n)
            door.wait_for_caller("Continue")
            host = "bbs%d.example.net" % n
            if with_services and host not in screen.text():
                raise RuntimeError("card %d shows no services:\n%s" % (n, screen.dump()))
            door.caller.send("y" if n < CARDS else "n")
        door.wait_for_caller("Quit to BBS")
        door.caller.send("s")
        for key, prompt, entry in (("c", "board name search", "QQQQQQQQQQQ"),
                                   ("j", "address search", "qqqqqq")):
            door.wait_for_caller("Quit to Main Menu")
            door.caller.send(key)
            door.wait_for_caller(prompt)
            door.caller.send(entry + "\r")
            door.wait_for_caller("No Matches Found")
            door.wait_until(lambda: pause_shown(door), what="the no-match notice's pause")
            door.caller.send(" ")
        door.wait_for_caller("Quit to Main Menu")
        rss = peak_rss_kib(door.proc.pid), status_kib(door.proc.pid, "RssAnon")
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
    data = services_folder.Data()
    out = {"listings": services_folder.MAX_LISTINGS, "starts": STARTS, "sessions": SESSIONS}
    try:
        for label, with_services in (("without", False), ("with", True)):
            starts = [startup(data, with_services) for _ in range(STARTS)]
            out["startup_%s_ms" % label] = 1000 * statistics.median(s[0] for s in starts)
            out["startup_cpu_%s_ms" % label] = statistics.median(s[1] for s in starts)
            out["startup_rss_%s_kib" % label] = statistics.median(s[2] for s in starts)
            sessions = [session_peak(data, with_services) for _ in range(SESSIONS)]
            out["session_rss_%s_kib" % label] = statistics.median(s[0] for s in sessions)
            out["session_anon_%s_kib" % label] = statistics.median(s[1] for s in sessions)
    finally:
        data.close()
    for what in ("startup_%s_ms", "startup_cpu_%s_ms", "startup_rss_%s_kib",
                 "session_rss_%s_kib", "session_anon_%s_kib"):
        out[(what % "ratio").replace("_ratio_ms", "_ratio").replace("_ratio_kib", "_ratio")] = (
            out[what % "with"] / out[what % "without"])
    json.dump(out, sys.stdout, indent=1)
    print()


if __name__ == "__main__":
    main()
