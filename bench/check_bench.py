"""Figures of boardkeep-check on the loopback, printed as JSON:

- 1,000 services (up telnet boards, refusing ports, silent listeners and trickling ones, a
  quarter each, every one on an address of its own in 127.0.0.0/8) checked in one run, against a
  serial check of the same services with netcat reading each one's first bytes under the same
  bound (`timeout T nc -w T HOST PORT`). The serial check of all 1,000 takes many minutes, so by
  default it runs on an even sample of each kind and is scaled to the whole (each service's cost
  is its own); --full-serial runs it on all of them. A connect-only serial pass (`nc -z -w T`)
  over all 1,000 is given beside it.
- One silent service alone, and one trickling service alone: what the run costs beside its bound.
- The peak memory (RSS) of a run over 32,767 listings, each with a telnet service, nearly all on
  ports that refuse.

Usage: check_bench.py BUILD_DIR [--full-serial]
Times are whole-process wall times. Nothing but 127.0.0.0/8 is ever contacted."""

import asyncio
import json
import os
import resource
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))

import listing_file  # noqa: E402

BOUND = 2  # the checker's --timeout and the serial check's bound, seconds
SERVICES = 1000
KINDS = ("up", "refused", "silent", "trickle")
SAMPLE_PER_KIND = 10
ALONE_BOUND = 3
BIG_LISTINGS = 32767
BIG_UP_EVERY = 100  # one listing in this many points at a board that answers
RUN_TIMEOUT = 1800  # a hang guard

IAC, WILL, DO = 255, 251, 253
BANNER = (bytes([IAC, WILL, 1, IAC, WILL, 3, IAC, DO, 24]) +
          b"\r\nLoopback Bench Board\r\nRunning Mystic BBS v1.12 A48\r\n\r\nlogin: ")


def loopback_host(n):
    """The n-th address (from 0) of 127.0.0.0/8 past 127.0.0.255, one a service."""
    return "127.%d.%d.%d" % (1 + n // 62500, (n // 250) % 250, 1 + n % 250)


class Boards:
    """The bench's servers on one asyncio loop in a thread of their own: `add(kind, host)` gives
    a port. A refusing port is a socket bound without listening."""

    def __init__(self):
        self.loop = asyncio.new_event_loop()
        self._servers = []
        self._refusing = []
        self._thread = threading.Thread(target=self.loop.run_forever, daemon=True)
        self._thread.start()

    def add(self, kind, host):
        if kind == "refused":
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.bind((host, 0))
            self._refusing.append(s)
            return s.getsockname()[1]
        handler = {"up": self._up, "silent": self._silent, "trickle": self._trickle}[kind]
        server = asyncio.run_coroutine_threadsafe(
            asyncio.start_server(handler, host, 0, backlog=64), self.loop).result()
        self._servers.append(server)
        return server.sockets[0].getsockname()[1]

    @staticmethod
    async def _until_closed(reader):
        while await reader.read(4096):
            pass

    async def _up(self, reader, writer):
        try:
            writer.write(BANNER)
            await writer.drain()
            await self._until_closed(reader)
        except OSError:
            pass
        finally:
            writer.close()

    async def _silent(self, reader, writer):
        try:
            await self._until_closed(reader)
        except OSError:
            pass
        finally:
            writer.close()

    async def _trickle(self, reader, writer):
        closed = asyncio.ensure_future(self._until_closed(reader))
        try:
            while not closed.done():
                writer.write(b".")
                await writer.drain()
                await asyncio.wait([closed], timeout=1.0)
        except OSError:
            pass
        finally:
            closed.cancel()
            writer.close()

    def close(self):
        async def stop():
            for server in self._servers:
                server.close()
        asyncio.run_coroutine_threadsafe(stop(), self.loop).result()
        self.loop.call_soon_threadsafe(self.loop.stop)
        self._thread.join(10)
        for s in self._refusing:
            s.close()


def lay_out(folder, services, fixture):
    """BrdKeep.Dat with one listing a service, each listing's telnet service, and the setting
    that lets the checker reach the loopback."""
    listing_file.write_database(os.path.join(folder, "BrdKeep.Dat"), len(services))
    entries = [{"record": n + 1, "telnet": [host, port]} for n, (host, port) in enumerate(services)]
    subprocess.run([fixture, folder], input=json.dumps({"services": entries}).encode(),
                   check=True, timeout=RUN_TIMEOUT)
    with open(os.path.join(folder, "BoardKeep.ini"), "w") as f:
        f.write("[check]\nallow_private = on\n")


def measured_check(program, folder, bound):
    """One run in a child of its own: its wall time, its own peak RSS (read by waiting for it with
    wait4) and its summary line."""
    start = time.monotonic()
    child = subprocess.Popen([program, "--folder", folder, "--timeout", str(bound)],
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    guard = threading.Timer(RUN_TIMEOUT, child.kill)  # a hang guard, never a measure
    guard.start()
    out = b""
    while True:
        chunk = child.stdout.read(65536)
        if not chunk:
            break
        out += chunk
    _, status, usage = os.wait4(child.pid, 0)
    guard.cancel()
    child.returncode = os.waitstatus_to_exitcode(status)
    wall = time.monotonic() - start
    if child.returncode != 0:
        raise SystemExit("boardkeep-check ended with %d" % child.returncode)
    return {"wall_s": wall, "peak_rss_kib": usage.ru_maxrss, "summary": out.decode().strip()}


def serial_seconds(services, bound, connect_only=False):
    """netcat over the services one after another, each under the bound: reading what the board
    sends until it is idle for the bound (a trickle never is: `timeout` ends it), or with -z only
    connecting."""
    start = time.monotonic()
    for host, port in services:
        if connect_only:
            command = ["nc", "-z", "-w", str(bound), host, str(port)]
        else:
            command = ["timeout", str(bound), "nc", "-w", str(bound), host, str(port)]
        subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=bound + 30)
    return time.monotonic() - start


def main():
    build = os.path.abspath(sys.argv[1])
    full_serial = "--full-serial" in sys.argv[2:]
    program = os.path.join(build, "tools", "boardkeep-check")
    fixture = os.path.join(build, "tests", "services_fixture")
    if not os.access(program, os.X_OK):
        json.dump({"skipped": "boardkeep-check is not built: " + program}, sys.stdout)
        print()
        return
    for tool in ("nc", "timeout"):
        if shutil.which(tool) is None:
            raise SystemExit(tool + " is missing (netcat-openbsd, scripts/install-deps.sh)")
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

    result = {"services": SERVICES, "bound_s": BOUND}
    boards = Boards()
    tmp = tempfile.mkdtemp(prefix="bk-bench-check-")
    try:
        # 1,000 services, the kinds interleaved so that each run meets them mixed.
        kinds = [KINDS[n % len(KINDS)] for n in range(SERVICES)]
        services = []
        for n, kind in enumerate(kinds):
            host = loopback_host(n)
            services.append((host, boards.add(kind, host)))
        mixed = os.path.join(tmp, "mixed")
        os.mkdir(mixed)
        lay_out(mixed, services, fixture)
        run = measured_check(program, mixed, BOUND)
        result["check_s"] = run["wall_s"]
        result["check_summary"] = run["summary"]

        if full_serial:
            result["serial_s"] = serial_seconds(services, BOUND)
            result["serial_sampled"] = SERVICES
        else:
            by_kind = {k: [s for s, kk in zip(services, kinds) if kk == k] for k in KINDS}
            total = 0.0
            for k in KINDS:
                sample = by_kind[k][:SAMPLE_PER_KIND]
                total += serial_seconds(sample, BOUND) * len(by_kind[k]) / len(sample)
            result["serial_s"] = total
            result["serial_sampled"] = SAMPLE_PER_KIND * len(KINDS)
        result["serial_connect_only_s"] = serial_seconds(services, BOUND, connect_only=True)
        result["ratio"] = result["serial_s"] / result["check_s"]

        # One slow board alone: its bound, and what the run adds to it.
        for n, kind in enumerate(("silent", "trickle")):
            folder = os.path.join(tmp, kind)
            os.mkdir(folder)
            host = loopback_host(SERVICES + n)
            lay_out(folder, [(host, boards.add(kind, host))], fixture)
            alone = measured_check(program, folder, ALONE_BOUND)
            result[kind + "_alone"] = {"bound_s": ALONE_BOUND, "wall_s": alone["wall_s"],
                                       "summary": alone["summary"]}

        # The whole list: one listing in BIG_UP_EVERY answers, the rest refuse, spread over
        # the addresses of 127.0.0.0/8 as above.
        # A port bound without listening on 127.0.0.1 cannot also be listened on by a wildcard
        # socket, so on the other loopback addresses it refuses too.
        refusing_port = boards.add("refused", "127.0.0.1")
        big = []
        for n in range(BIG_LISTINGS):
            host = loopback_host(SERVICES + 10 + n)
            big.append((host, boards.add("up", host) if n % BIG_UP_EVERY == 0 else refusing_port))
        folder = os.path.join(tmp, "big")
        os.mkdir(folder)
        lay_out(folder, big, fixture)
        whole = measured_check(program, folder, BOUND)
        result["big"] = {"listings": BIG_LISTINGS, "wall_s": whole["wall_s"],
                         "peak_rss_kib": whole["peak_rss_kib"], "summary": whole["summary"],
                         "store_bytes": os.path.getsize(os.path.join(folder, "BrdKeep.Svc"))}
    finally:
        boards.close()
        shutil.rmtree(tmp, True)
    json.dump(result, sys.stdout)
    print()


if __name__ == "__main__":
    main()
