"""How long the caller waits after a transfer is complete on the caller's side before the door is
back: an ad upload during an add (the caller's sz, then the entry form's "Which" prompt) and an ad
download from the Continue prompt (the caller's rz, then the Continue prompt again).

The door runs as a BBS starts it (DOOR.SYS, the caller on a pty pair as COM1, no local screen) with
its default Protos.Dat, so the transfer goes door -> compat/dsz -> rz or sz. The caller's lrzsz
runs straight on a raw tty of its own, relayed to the line (harness.Door.run_on_tty), as a
terminal program runs it: it then flushes that tty as it leaves, as on a real caller's line.
Each figure is the seconds from the caller's program ending to the door's next prompt showing;
RUNS rounds of each, printed as JSON with their medians.
Usage: transfer_end_bench.py BUILD_DIR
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

RUNS = 5
AD_BYTES = 200000
ZRINIT = b"**\x18B01"
ZRQINIT = b"**\x18B00"
ANSWERS = ["503", "555", "1234", "New Board", "Sam Sysop", "2", "Salem", "OR", "24 hours",
           "2400", "14400", "100 MB", "FidoNet", "Maximus", "3.0", "IBM"]


def prepared_folder(build):
    folder = tempfile.mkdtemp(prefix="bk-xfer-end-bench-")
    harness.write_config(folder)
    harness.write_door_sys(folder)
    harness.write_color_dat(folder, extended_ansi=0)
    os.mkdir(os.path.join(folder, "ADS"))
    for tool, link in (("dsz", "bbs/protocol/dsz.exe"), ("pkzip", "bbs/utils/pkzip.exe")):
        path = os.path.join(folder, "drive_c", link)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        os.symlink(os.path.join(build, "compat", tool), path)
    return folder


def start(folder):
    door = harness.Door(folder, args=("boardkeep.cfg",), console="none", caller=True)
    harness.wait_for_pause(door, door.caller.screen, timeout=60)
    door.caller.send(" ")
    door.wait_for_caller("Quit to BBS", timeout=60)
    return door


def wait_raw(door, marker, since):
    door.wait_until(lambda: marker in bytes(door.caller.screen.raw[since:]), timeout=60,
                    what=repr(marker), screen=door.caller.screen)


def upload_round(folder, caller_dir, ad, n):
    """One add with an ad upload by the caller's sz; the seconds from sz's end to the form."""
    name = "ad%d.zip" % n
    with open(os.path.join(caller_dir, name), "wb") as f:
        f.write(ad)
    answers = list(ANSWERS)
    answers[2] = "%04d" % n  # a number of its own, so that no add meets a duplicate
    door = start(folder)
    try:
        door.caller.send("A")
        door.wait_for_caller("Area Code", timeout=60)
        door.caller.send("".join(a + "\r" for a in answers) + "N" + "\r" * 5 + "Y")
        door.wait_until(lambda: "YModem-G" in door.caller.screen.text(), timeout=60,
                        what="the protocol choice", screen=door.caller.screen)
        door.caller.send("D")
        door.wait_for_caller("Enter the name of the file", timeout=60)
        mark = len(door.caller.screen.raw)
        door.caller.send(name + "\r")
        wait_raw(door, ZRINIT, mark)
        code, _ = door.run_on_tty(["sz", "-q", name], caller_dir, timeout=120)
        ended = time.monotonic()
        if code != 0:
            raise RuntimeError("sz ended with %d" % code)
        door.wait_for_caller("Which", timeout=120)
        seconds = time.monotonic() - ended
        door.caller.send("X")
        door.wait_for_caller("Save Listing", timeout=60)
        door.caller.send("Y")
        door.wait_for_caller("Quit to BBS", timeout=60)
        door.caller.send("Q")
        door.wait_exit(timeout=60)
        with open(os.path.join(folder, "ADS", name.upper()), "rb") as f:
            if f.read() != ad:
                raise RuntimeError("the uploaded ad arrived incomplete")
        return seconds
    finally:
        door.close()


def download_round(folder, caller_dir, ad):
    """One ad download by the caller's rz from the first listing's card; the seconds from rz's
    end to the Continue prompt."""
    door = start(folder)
    try:
        door.caller.send("B")
        door.wait_for_caller("Continue [", timeout=60)
        mark = len(door.caller.screen.raw)
        door.caller.send("D")
        door.wait_until(lambda: "YModem-G" in door.caller.screen.text(), timeout=60,
                        what="the protocol choice", screen=door.caller.screen)
        door.caller.send("D")
        wait_raw(door, ZRQINIT, mark)
        code, _ = door.run_on_tty(["rz", "-q", "-u", "-y"], caller_dir, timeout=120)
        ended = time.monotonic()
        if code != 0:
            raise RuntimeError("rz ended with %d" % code)
        # The transfer started on a cleared screen: the prompt is the door's, after it.
        door.wait_for_caller("Continue [", timeout=120)
        seconds = time.monotonic() - ended
        door.caller.send("N")
        door.wait_for_caller("Quit to BBS", timeout=60)
        door.caller.send("Q")
        door.wait_exit(timeout=60)
        received = os.path.join(caller_dir, "DOWNLOAD.ZIP")
        with open(received, "rb") as f:
            if f.read() != ad:
                raise RuntimeError("the downloaded ad arrived incomplete")
        os.remove(received)
        return seconds
    finally:
        door.close()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    os.environ["BK_BUILD_DIR"] = build
    folder = prepared_folder(build)
    caller_dir = tempfile.mkdtemp(prefix="bk-xfer-end-bench-caller-")
    try:
        ad = os.urandom(AD_BYTES)
        uploads = [upload_round(folder, caller_dir, ad, n) for n in range(1, RUNS + 1)]
        # The first listing's ad is the download.
        with open(os.path.join(folder, "BrdKeep.Dat"), "r+b") as f:
            record = bytearray(f.read(1325))
            listing = harness.decode_listings(bytes(record))[0]
            listing["AdFile"] = "DOWNLOAD.ZIP"
            f.seek(0)
            f.write(harness.encode_listing(listing))
        with open(os.path.join(folder, "ADS", "DOWNLOAD.ZIP"), "wb") as f:
            f.write(ad)
        downloads = [download_round(folder, caller_dir, ad) for _ in range(RUNS)]
    finally:
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(caller_dir, ignore_errors=True)
    print(json.dumps({
        "ad_bytes": AD_BYTES, "runs": RUNS,
        "upload_end_to_form_s": uploads, "download_end_to_prompt_s": downloads,
        "upload_end_to_form_median_s": statistics.median(uploads),
        "download_end_to_prompt_median_s": statistics.median(downloads),
    }, indent=2))


if __name__ == "__main__":
    main()
