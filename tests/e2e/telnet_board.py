"""A board on the loopback that callers reach by telnet: a listener that starts a copy of the door
for each connection, on that connection (BOARDKEEP_LINE=telnet:N), as a Linux BBS hands a caller's
socket to a door. Its node folder is absolute and laid out as a sysop sets it up, with one listing.
The service checker reaches it as a telnet board; a visit from another door reaches it as a caller.
"""
import os
import socket
import subprocess
import tempfile
import threading

import harness
from harness import encode_listing, write_color_dat, write_config, write_door_sys, write_internet_rows

BOARD_LISTING = {"RecordNumber": 1, "BoardName": "Loopback Lighthouse", "SysopName": "Lena Keeper",
                 "PhoneText": "(813) 555-7000", "City": "Tampa", "State": "FL",
                 "InfoBy": "Lena Keeper", "Status": 1}


def board_environment(extra=None):
    env = dict(os.environ)
    env.update({"TERM": "xterm-256color", "LC_ALL": "C.UTF-8", "LANG": "C.UTF-8"})
    for name in ("BOARDKEEP_CONSOLE", "BOARDKEEP_LINE", "BOARDKEEP_LOG"):
        env.pop(name, None)
    for n in range(1, 5):
        env["BOARDKEEP_COM%d" % n] = "/nonexistent/ttyS%d" % (n - 1)
    env.update(extra or {})
    return env


class TelnetBoard:
    """Listens on 127.0.0.1 (port chosen by the system); every connection gets a door of its own,
    which speaks telnet on it. `doors` are the doors started so far; close() ends them all."""

    def __init__(self, caller_name="VISITING CALLER", minutes=60, env=None):
        self._tmp = tempfile.TemporaryDirectory(prefix="bk-telnet-board-")
        self.folder = self._tmp.name
        write_config(self.folder, bbs_type="GAP", drop_path=self.folder)
        write_door_sys(self.folder, name=caller_name, port="COM1", speed=0, minutes=minutes)
        write_color_dat(self.folder, extended_ansi=1)
        write_internet_rows(self.folder, "off")
        with open(os.path.join(self.folder, "BrdKeep.Dat"), "wb") as f:
            f.write(encode_listing(BOARD_LISTING))
        self._env = board_environment(env)
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(8)
        self.host, self.port = self._listener.getsockname()
        self.doors = []
        self._lock = threading.Lock()
        self._closing = False
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        while True:
            try:
                conn, _ = self._listener.accept()
            except OSError:
                return
            with self._lock:
                if self._closing:
                    conn.close()
                    return
                handle = conn.fileno()
                door = subprocess.Popen(
                    [harness.door_program(), os.path.join(self.folder, "boardkeep.cfg")],
                    cwd=self.folder, env=dict(self._env, BOARDKEEP_LINE="telnet:%d" % handle),
                    pass_fds=(handle,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL, start_new_session=True)
                conn.close()  # the door holds the connection now
                self.doors.append(door)

    def close(self):
        with self._lock:
            self._closing = True
        try:
            self._listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self._listener.close()
        self._thread.join(5)
        for door in self.doors:
            if door.poll() is None:
                door.kill()
            door.wait()
        self._tmp.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
