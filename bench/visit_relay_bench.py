"""The visit's relay against socat relaying the same bytes on the same machine: throughput of a
large stream from a board on the loopback to the caller's pty, and the round trip of one
keystroke through the relay to an echoing board and back.

The door runs as a BBS starts it (DOOR.SYS, the caller on a pty pair as COM1, no local screen),
its card's V connects it to the bench's board; socat runs with its standard input and output on a
raw pty of its own, connected to the same board. The board sends STREAM_BYTES (no 0xFF, which a
telnet relay takes as a command, and no NUL, which it drops after a CR from a board that has not
agreed to binary) once the caller's side asks with "g", and echoes every "k".
RUNS rounds of each; the medians, the ratio and the added latency a keystroke are printed as JSON.
Usage: visit_relay_bench.py BUILD_DIR
"""

import json
import os
import random
import select
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))

import harness  # noqa: E402
from test_visit import LISTING  # noqa: E402

STREAM_BYTES = 64 << 20
RUNS = 5
KEYSTROKES = 500
THROUGHPUT_GOAL = 0.9  # the relay's throughput at least this share of socat's
LATENCY_GOAL_MS = 1.0  # added a keystroke, at most


def stream_block():
    rng = random.Random(1993)
    return bytes(rng.choice(range(1, 255)) for _ in range(1 << 16))


class Board:
    """A board on the loopback for the bench: each connection waits for "g" and then streams, or
    echoes each "k" at once; anything else (a relay's negotiation) is passed over."""

    def __init__(self):
        self.block = stream_block()
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _serve(self, conn):
        with conn:
            while True:
                try:
                    data = conn.recv(4096)
                except OSError:
                    return
                if not data:
                    return
                for byte in data:
                    if byte == ord("k"):
                        conn.sendall(b"k")
                    elif byte == ord("g"):
                        sent = 0
                        while sent < STREAM_BYTES:
                            conn.sendall(self.block)
                            sent += len(self.block)


def receive(fd, count, deadline=120):
    got = 0
    end = time.monotonic() + deadline
    while got < count:
        if time.monotonic() > end or not select.select([fd], [], [], 5)[0]:
            raise SystemExit("only %d of %d bytes arrived" % (got, count))
        got += len(os.read(fd, 1 << 20))


def stream_seconds(fd):
    os.write(fd, b"g")
    start = time.perf_counter()
    receive(fd, STREAM_BYTES)
    return time.perf_counter() - start


def keystroke_ms(fd):
    times = []
    for _ in range(KEYSTROKES):
        start = time.perf_counter()
        os.write(fd, b"k")
        while os.read(fd, 16) != b"k":
            pass
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def door_folder(port):
    folder = tempfile.mkdtemp(prefix="bk-visit-bench-")
    harness.write_config(folder, drop_path=folder)
    harness.write_door_sys(folder, name="BENCH CALLER", minutes=600)
    harness.write_color_dat(folder, extended_ansi=1)
    with open(os.path.join(folder, "BoardKeep.ini"), "w") as f:
        f.write("[internet]\nrows = on\n[visit]\nenabled = on\nallow_private = on\n")
    with open(os.path.join(folder, "BrdKeep.Dat"), "wb") as f:
        f.write(harness.encode_listing(LISTING))
    harness.save_services(folder, [{"record": 1, "telnet": ["127.0.0.1", port]}])
    return folder


def through_door(board, measure):
    folder = door_folder(board.port)
    door = harness.Door(folder, args=("boardkeep.cfg",), console="none", caller=True,
                        env={"BOARDKEEP_CHARSET": "cp437"})
    try:
        harness.wait_for_pause(door, door.caller.screen)
        door.caller.send(" ")
        door.wait_for_caller("Quit to BBS")
        door.caller.send("B")
        door.wait_for_caller("/V/?] : ")
        door.caller.send("V")
        door.wait_for_caller("press Ctrl-] to come back")
        time.sleep(0.5)
        while door.caller.pump(0.2):
            pass
        tty.setraw(door.caller.master)
        return measure(door.caller.master)
    finally:
        door.close()
        subprocess.run(["rm", "-rf", folder])


def through_socat(board, measure):
    master, slave = os.openpty()
    tty.setraw(slave)
    tty.setraw(master)
    proc = subprocess.Popen(["socat", "-", "TCP:127.0.0.1:%d" % board.port],
                            stdin=slave, stdout=slave, stderr=subprocess.DEVNULL)
    os.close(slave)
    try:
        time.sleep(0.3)
        return measure(master)
    finally:
        proc.kill()
        proc.wait()
        os.close(master)


def main():
    os.environ["BK_BUILD_DIR"] = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    board = Board()
    door_s, socat_s, door_ms, socat_ms = [], [], [], []
    for _ in range(RUNS):
        door_s.append(through_door(board, stream_seconds))
        socat_s.append(through_socat(board, stream_seconds))
        door_ms.append(through_door(board, keystroke_ms))
        socat_ms.append(through_socat(board, keystroke_ms))
    mib = STREAM_BYTES / (1 << 20)
    door_rate = mib / statistics.median(door_s)
    socat_rate = mib / statistics.median(socat_s)
    figures = {
        "stream_mib": mib,
        "door_mib_per_s": round(door_rate, 1),
        "socat_mib_per_s": round(socat_rate, 1),
        "throughput_ratio": round(door_rate / socat_rate, 3),
        "throughput_goal": THROUGHPUT_GOAL,
        "door_keystroke_ms": round(statistics.median(door_ms), 3),
        "socat_keystroke_ms": round(statistics.median(socat_ms), 3),
        "added_keystroke_ms": round(statistics.median(door_ms) - statistics.median(socat_ms), 3),
        "latency_goal_ms": LATENCY_GOAL_MS,
    }
    print(json.dumps(figures, indent=2))


if __name__ == "__main__":
    main()
