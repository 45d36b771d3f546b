"""ZModem throughput of bbslist.zip (the list of a 32767-listing database) sent through the door,
against sz run directly on the same pty, in one run: the cost of the door's hand-over.

The door runs as a BBS starts it (DOOR.SYS, the caller on a pty pair as COM1, no local screen)
with its default Protos.Dat, so the send goes door -> compat/dsz -> sz. On the caller's side a
real rz receives through the same relay both times. Each transfer is timed from rz's start (once
the sender's first ZModem header is on the line) to the sender's ZFIN, the end of the file's data;
the door's export and zip time is not in it. Each
round runs one session of the door and then sz on the same pty once the door has ended; RUNS
rounds, and the medians and their ratio are printed as JSON. The door packs and sends the list in
a folder of its own that it removes afterwards, so sz sends a copy of the archive the caller got
from the door: the same bytes both times.
Usage: transfer_bench.py BUILD_DIR
"""

import filecmp
import json
import os
import random
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))

import harness  # noqa: E402
import listing_file  # noqa: E402

MAX_LISTINGS = 32767
RUNS = 7
ZRQINIT = b"**\x18B00"
ZFIN = b"**\x18B08"


def write_varied_database(path, count, seed=1993):
    """The benchmark list with texts that vary from listing to listing, so that its archive is
    megabytes, not the few hundred kilobytes repeated texts shrink to."""
    rng = random.Random(seed)
    letters = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"

    def text(n):
        return "".join(rng.choice(letters) for _ in range(n))

    with open(path, "wb") as f:
        for n in range(1, count + 1):
            listing = listing_file.bench_listing(n)
            listing.update({"BoardName": text(40), "SysopName": text(20), "City": text(16),
                            "Networks": text(30), "Comment1": text(60), "Comment2": text(60)})
            f.write(listing_file.encode(listing))


def prepared_folder(build, database):
    folder = tempfile.mkdtemp(prefix="bk-xfer-bench-")
    harness.write_config(folder)
    harness.write_door_sys(folder)
    harness.write_color_dat(folder, extended_ansi=0)
    shutil.copy(database, os.path.join(folder, "BrdKeep.Dat"))
    os.mkdir(os.path.join(folder, "ADS"))
    for tool, link in (("dsz", "bbs/protocol/dsz.exe"), ("pkzip", "bbs/utils/pkzip.exe")):
        path = os.path.join(folder, "drive_c", link)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        os.symlink(os.path.join(build, "compat", tool), path)
    return folder


def relay_to_rz(door, caller_dir):
    """rz on the caller's side, its bytes relayed to and from the line as the e2e tests do it.
    Returns the seconds from rz's start to the sender's ZFIN, which ends the file's data: rz's
    wait for the sender's last "OO" afterwards is not part of the throughput (lrzsz's sz on a
    pty sometimes loses it when it resets the line on leaving, and rz then waits 30 seconds)."""
    proc = subprocess.Popen(["rz", "-y"], cwd=caller_dir, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    line, out = door.caller.master, proc.stdout.fileno()
    start = time.monotonic()
    tail = b""
    finished = None
    try:
        while proc.poll() is None or finished is None:
            if time.monotonic() - start > 600:
                raise RuntimeError("the transfer did not end")
            if finished is not None and time.monotonic() - finished > 1:
                break
            ready, _, _ = select.select([line, out], [], [], 0.05)
            if line in ready:
                data = os.read(line, 65536)
                if finished is None and ZFIN in tail[-8:] + data:
                    finished = time.monotonic()
                tail = data[-32:]
                try:
                    proc.stdin.write(data)
                    proc.stdin.flush()
                except BrokenPipeError:
                    pass
            if out in ready:
                data = os.read(out, 65536)
                if data:
                    os.write(line, data)
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.wait()
        for pipe in (proc.stdin, proc.stdout):
            try:
                pipe.close()
            except OSError:
                pass
    return finished - start


def receive(door, since, caller_dir):
    """Waits for the sender's first header after `since`, then times the transfer."""
    door.wait_until(lambda: ZRQINIT in bytes(door.caller.screen.raw[since:]), timeout=300,
                    what="the sender", screen=door.caller.screen)
    return relay_to_rz(door, caller_dir)


def through_the_door(door, caller_dir):
    mark = len(door.caller.screen.raw)
    door.caller.send("X")
    door.wait_until(lambda: "YModem-G" in door.caller.screen.text(), timeout=300,
                    what="the protocol choice", screen=door.caller.screen)
    door.caller.send("D")
    seconds = receive(door, mark, caller_dir)
    door.wait_for_caller("Quit to BBS", timeout=60)
    return seconds


def sz_directly(door, archive, caller_dir):
    """sz on the door's line, the slave of the same pty pair, once the door has ended."""
    mark = len(door.caller.screen.raw)
    with open(door.caller.slave_path, "r+b", buffering=0) as slave:
        sender = subprocess.Popen(["sz", "-q", archive], stdin=slave, stdout=slave,
                                  stderr=subprocess.DEVNULL)
        try:
            return receive(door, mark, caller_dir)
        finally:
            sender.wait(timeout=60)


def check_archive(path, listings):
    """The received bbslist.zip is whole: its one member Bkeep.Lst reads back with a good CRC and
    holds every listing."""
    with zipfile.ZipFile(path) as archive:
        if [m.filename.lower() for m in archive.infolist()] != ["bkeep.lst"]:
            raise RuntimeError("bbslist.zip holds %r" % archive.namelist())
        text = archive.read(archive.infolist()[0])
    found = text.count(b"BBSName        : ")
    if found != listings:
        raise RuntimeError("Bkeep.Lst lists %d boards, not %d" % (found, listings))


def one_round(folder, caller_dir, archive):
    """One transfer through the door, then one by sz directly on the same pty of a copy of what
    the door sent (kept at `archive`): seconds each."""
    door = harness.Door(folder, args=("boardkeep.cfg",), console="none", caller=True)
    try:
        harness.wait_for_pause(door, door.caller.screen, timeout=120)
        door.caller.send(" ")
        door.wait_for_caller("Quit to BBS", timeout=60)
        through = through_the_door(door, caller_dir)
        received = os.path.join(caller_dir, "bbslist.zip")
        try:
            check_archive(received, MAX_LISTINGS)
        except (zipfile.BadZipFile, OSError) as e:
            raise RuntimeError("the door's transfer arrived incomplete: %s" % e)
        # The download's own folder (BK and six characters) is gone, and nothing of it is left
        # in the working folder.
        leftovers = [n for n in os.listdir(folder) if n.upper().endswith(".ZIP")
                     or n.upper() == "BKEEP.LST"
                     or (len(n) == 8 and n.upper().startswith("BK")
                         and os.path.isdir(os.path.join(folder, n)))]
        if leftovers:
            raise RuntimeError("the download left %r in the working folder" % leftovers)
        shutil.move(received, archive)
        door.caller.send("Q")
        if door.wait_exit(timeout=60) != 0:
            raise RuntimeError("the door did not end cleanly")
        direct = sz_directly(door, archive, caller_dir)
        if not filecmp.cmp(received, archive, shallow=False):
            raise RuntimeError("the direct transfer arrived incomplete")
        os.remove(received)
        return through, direct, os.path.getsize(archive)
    finally:
        door.close()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    os.environ["BK_BUILD_DIR"] = build
    work = tempfile.mkdtemp(prefix="bk-xfer-bench-db-")
    folder = caller_dir = None
    try:
        database = os.path.join(work, "BrdKeep.Dat")
        write_varied_database(database, MAX_LISTINGS)
        folder = prepared_folder(build, database)
        caller_dir = tempfile.mkdtemp(prefix="bk-xfer-bench-caller-")
        archive = os.path.join(work, "bbslist.zip")
        door_runs, direct_runs = [], []
        for _ in range(RUNS):
            through, direct, size = one_round(folder, caller_dir, archive)
            door_runs.append(through)
            direct_runs.append(direct)
    finally:
        for path in (work, folder, caller_dir):
            if path:
                shutil.rmtree(path, ignore_errors=True)
    through, direct = statistics.median(door_runs), statistics.median(direct_runs)
    print(json.dumps({
        "listings": MAX_LISTINGS, "archive_bytes": size, "runs": RUNS,
        "door_seconds": door_runs, "direct_seconds": direct_runs,
        "door_median_s": through, "direct_median_s": direct,
        "door_bytes_per_s": size / through, "direct_bytes_per_s": size / direct,
        "door_over_direct": through / direct,
    }, indent=2))


if __name__ == "__main__":
    main()
