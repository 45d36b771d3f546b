"""Servers on the loopback for the service checker to visit, each a context manager listening on a
port the system chooses (127.0.0.1 unless another loopback address is given): boards that refuse,
that never answer, that trickle, that negotiate forever, that flood, that hang up at once; a small
telnet board that names its software; a web server; and OpenSSH's sshd with a host key made for the
test. Each counts the connections it accepted (`accepts`), so a test can tell that nothing
connected. They only ever listen on 127.0.0.0/8."""

import http.server
import itertools
import os
import re
import select
import shutil
import socket
import subprocess
import tempfile
import threading
import time

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
ECHO, SGA, TTYPE, NAWS = 1, 3, 24, 31

SSHD = "/usr/sbin/sshd"
SSH_KEYGEN = shutil.which("ssh-keygen") or "/usr/bin/ssh-keygen"
START_TIMEOUT = 20


def _check_loopback(host):
    if not host.startswith("127."):
        raise ValueError("loopback servers listen on 127.0.0.0/8 only, not " + host)


class Refusing:
    """A port that refuses: bound, so that no one else takes it, but never listening, so every
    connection is answered with a reset."""

    def __init__(self, host="127.0.0.1"):
        _check_loopback(host)
        self._sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._sock.bind((host, 0))
        self.host, self.port = self._sock.getsockname()
        self.accepts = 0

    def close(self):
        self._sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class _Listener:
    """Accepts on a loopback port and runs `serve(conn)` in a thread a connection; close() ends
    every connection and thread."""

    def __init__(self, host="127.0.0.1", backlog=128):
        _check_loopback(host)
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.bind((host, 0))
        self._listener.listen(backlog)
        self.host, self.port = self._listener.getsockname()
        self.accepts = 0
        self.stopping = threading.Event()
        self._lock = threading.Lock()
        self._conns = []
        self._threads = []
        self._acceptor = threading.Thread(target=self._accept, daemon=True)
        self._acceptor.start()

    def _accept(self):
        while not self.stopping.is_set():
            try:
                conn, _ = self._listener.accept()
            except OSError:
                return
            with self._lock:
                if self.stopping.is_set():
                    conn.close()
                    return
                self.accepts += 1
                self._conns.append(conn)
                thread = threading.Thread(target=self._run, args=(conn,), daemon=True)
                self._threads.append(thread)
            thread.start()

    def _run(self, conn):
        try:
            self.serve(conn)
        except OSError:
            pass  # the checker hung up, or close() did
        finally:
            try:
                conn.close()
            except OSError:
                pass

    def serve(self, conn):
        raise NotImplementedError

    def wait(self, seconds):
        """Sleeps up to `seconds`; False once the server is closing."""
        return not self.stopping.wait(seconds)

    def close(self):
        self.stopping.set()
        try:
            self._listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self._listener.close()
        self._acceptor.join(5)
        with self._lock:
            conns, threads = list(self._conns), list(self._threads)
        for conn in conns:
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        for thread in threads:
            thread.join(5)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def _drain(conn):
    """Reads and drops whatever the peer sent, without waiting; False when it hung up."""
    while select.select([conn], [], [], 0)[0]:
        if not conn.recv(4096):
            return False
    return True


class Silent(_Listener):
    """Accepts and never sends a byte; holds the connection until the peer hangs up."""

    def serve(self, conn):
        while self.wait(0.05):
            if not _drain(conn):
                return


class Trickle(_Listener):
    """Sends one byte a second, forever."""

    def serve(self, conn):
        while True:
            conn.sendall(b".")
            if not _drain(conn) or not self.wait(1.0):
                return


class EndlessNegotiation(_Listener):
    """Telnet option negotiation without end and never a byte of data: IAC WILL and IAC DO for
    one option after another, whatever the peer answers."""

    def serve(self, conn):
        for option in itertools.cycle(range(256)):
            conn.sendall(bytes([IAC, WILL, option, IAC, DO, option]))
            if not _drain(conn) or not self.wait(0.005):
                return


class Flood(_Listener):
    """Sends `size` bytes of text (10 MB by default) and hangs up."""

    def __init__(self, size=10 * 1024 * 1024, host="127.0.0.1"):
        self.size = size
        super().__init__(host)

    def serve(self, conn):
        line = b"All work and no play makes a huge answer screen. " * 20 + b"\r\n"
        left = self.size
        while left > 0 and not self.stopping.is_set():
            chunk = line[:left]
            conn.sendall(chunk)
            left -= len(chunk)


class ClosesAtOnce(_Listener):
    """Accepts and hangs up before sending anything."""

    def serve(self, conn):
        pass


class TelnetBanner(_Listener):
    """A small telnet board: it offers to echo and to suppress go-ahead, answers what the peer
    asks (yes to those two, no to anything else), then sends a banner naming its software and a
    login prompt, and waits. `received` holds every byte each connection sent it."""

    def __init__(self, banner=None, host="127.0.0.1"):
        self.banner = banner or (b"\r\nSynchronet BBS for Linux  Version 3.20\r\n"
                                 b"Copyright 2026 The Loopback Sysop\r\n\r\n"
                                 b"Welcome to the Tiny Loopback Board!\r\n\r\nlogin: ")
        self.received = []
        super().__init__(host)

    def serve(self, conn):
        got = bytearray()
        self.received.append(got)
        conn.sendall(bytes([IAC, WILL, ECHO, IAC, WILL, SGA, IAC, DO, TTYPE, IAC, DO, NAWS]))
        answered = set()
        sent_banner = False
        deadline = time.monotonic() + 0.5
        pending = b""
        while not self.stopping.is_set():
            if not sent_banner and time.monotonic() >= deadline:
                conn.sendall(self.banner)
                sent_banner = True
            ready = select.select([conn], [], [], 0.05)[0]
            if not ready:
                continue
            data = conn.recv(4096)
            if not data:
                return
            got.extend(data)
            pending += data
            # Answers each request once: yes to the options offered, no to all others.
            while True:
                at = pending.find(bytes([IAC]))
                if at < 0 or at + 2 >= len(pending):
                    pending = pending[at:] if at >= 0 else b""
                    break
                verb, option = pending[at + 1], pending[at + 2]
                pending = pending[at + 3:]
                if verb not in (DO, DONT, WILL, WONT) or (verb, option) in answered:
                    continue
                answered.add((verb, option))
                if verb == DO and option not in (ECHO, SGA):
                    conn.sendall(bytes([IAC, WONT, option]))
                elif verb == WILL and option not in (TTYPE, NAWS):
                    conn.sendall(bytes([IAC, DONT, option]))


def without_negotiation(data):
    """The bytes a telnet peer sent once its commands (IAC verb option, IAC SB ... IAC SE and
    two-byte ones) are taken out: what it typed."""
    data = re.sub(rb"\xff\xfa.*?\xff\xf0", b"", bytes(data), flags=re.S)
    data = re.sub(rb"\xff[\xfb-\xfe].", b"", data, flags=re.S)
    return re.sub(rb"\xff[\xf0-\xfa]", b"", data)


class WebServer:
    """http.server on a loopback port answering every HEAD and GET with `status`. `requests`
    counts them; `url` is its address."""

    def __init__(self, status=200, host="127.0.0.1"):
        _check_loopback(host)
        owner = self
        self.requests = 0

        class Handler(http.server.BaseHTTPRequestHandler):
            def answer(self, body):
                owner.requests += 1
                text = b"<html><body>Status %d</body></html>\n" % status
                self.send_response(status)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(text)))
                self.end_headers()
                if body:
                    self.wfile.write(text)

            def do_HEAD(self):
                self.answer(False)

            def do_GET(self):
                self.answer(True)

            def log_message(self, *args):
                pass

        self._server = http.server.ThreadingHTTPServer((host, 0), Handler)
        self._server.daemon_threads = True
        self.host, self.port = self._server.server_address[:2]
        self.url = "http://%s:%d/" % (self.host, self.port)
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    @property
    def accepts(self):
        return self.requests

    def close(self):
        self._server.shutdown()
        self._server.server_close()
        self._thread.join(5)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class SshdUnavailable(Exception):
    """sshd cannot run here; the message says why."""


def _free_port(host):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind((host, 0))
        return s.getsockname()[1]


class Sshd:
    """OpenSSH's sshd as a child of the test on a free loopback port, with an ed25519 host key made
    for it in a temporary folder and no way to log in. `fingerprint` is the key's as
    `ssh-keygen -lf` prints it; replace_host_key() restarts it on the same port with a new key.
    `accepts` counts the connections its log names. Raises SshdUnavailable when sshd is missing or
    its privilege separation folder cannot be made."""

    def __init__(self, host="127.0.0.1"):
        _check_loopback(host)
        if not os.access(SSHD, os.X_OK):
            raise SshdUnavailable(SSHD + " is missing (openssh-server, scripts/install-deps.sh)")
        if not os.path.isdir("/run/sshd"):
            if os.geteuid() != 0:
                raise SshdUnavailable("sshd needs /run/sshd, which only root can make here")
            os.makedirs("/run/sshd", 0o755, exist_ok=True)
        self._tmp = tempfile.TemporaryDirectory(prefix="bk-sshd-")
        self.folder = self._tmp.name
        self.host = host
        self.port = _free_port(host)
        self.key = os.path.join(self.folder, "host_ed25519_key")
        self.config = os.path.join(self.folder, "sshd_config")
        with open(self.config, "w") as f:
            f.write("\n".join([
                "Port %d" % self.port, "ListenAddress %s" % host, "HostKey " + self.key,
                "PidFile " + os.path.join(self.folder, "sshd.pid"), "UsePAM no", "StrictModes no",
                "PasswordAuthentication no", "PubkeyAuthentication no",
                "KbdInteractiveAuthentication no", "AuthorizedKeysFile none",
                "PermitRootLogin no", "LogLevel VERBOSE", ""]))
        self.log = []
        self.earlier_log = []
        self._earlier_accepts = 0
        self._process = None
        self._reader = None
        self._make_key()
        self._start()

    def _make_key(self):
        for path in (self.key, self.key + ".pub"):
            if os.path.exists(path):
                os.remove(path)
        subprocess.run([SSH_KEYGEN, "-q", "-t", "ed25519", "-N", "", "-C", "loopback test",
                        "-f", self.key], check=True, capture_output=True, timeout=30)
        listed = subprocess.run([SSH_KEYGEN, "-lf", self.key + ".pub"], check=True,
                                capture_output=True, text=True, timeout=30).stdout
        self.fingerprint = listed.split()[1]

    def _start(self):
        self._process = subprocess.Popen([SSHD, "-D", "-e", "-f", self.config],
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.PIPE, text=True)
        log = []
        self.log = log
        listening = threading.Event()

        def read(stream):
            for line in stream:
                log.append(line.rstrip("\n"))
                if line.startswith("Server listening on"):
                    listening.set()

        self._reader = threading.Thread(target=read, args=(self._process.stderr,), daemon=True)
        self._reader.start()
        deadline = time.monotonic() + START_TIMEOUT
        while not listening.wait(0.05):
            if self._process.poll() is not None or time.monotonic() > deadline:
                self._stop()
                raise SshdUnavailable("sshd did not start: " + " | ".join(log))

    def _stop(self):
        if self._process is not None and self._process.poll() is None:
            self._process.terminate()
            try:
                self._process.wait(10)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
        if self._reader is not None:
            self._reader.join(5)
            self._process.stderr.close()
            self._reader = None
        self._earlier_accepts += self._count(self.log)
        self.earlier_log, self.log = self.earlier_log + self.log, []

    @staticmethod
    def _count(log):
        return sum(1 for line in list(log) if line.startswith("Connection from "))

    @property
    def accepts(self):
        return self._earlier_accepts + self._count(self.log)

    def replace_host_key(self):
        self._stop()
        self._make_key()
        self._start()

    def close(self):
        self._stop()
        self._process = None
        self._tmp.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
