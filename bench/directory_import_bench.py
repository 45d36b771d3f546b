"""Whole-process figures of boardkeep-import: a bbslist.csv of 10,000 boards, each with a telnet
and an SSH service, imported into a new list (every board added), and the same file imported
again (every board matched and found the same). Each the median of several runs in fresh
folders, printed as JSON. Usage: directory_import_bench.py BUILD_DIR
"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BOARDS = 10000
RUNS = 3
HEADER = "bbsName,bbsSysop,TelnetAddress,bbsPort,sshPort,webAddress,location,modem,software\n"


def guide_csv(path):
    with open(path, "w", encoding="utf-8") as f:
        f.write(HEADER)
        for n in range(1, BOARDS + 1):
            f.write('Bench Board %d,Sysop %d,bbs%d.example.net,23,22,https://bbs%d.example.net/,'
                    '"Town %d, OH",(614) 555-%04d,Benchware\n' % (n, n, n, n, n % 97, n % 10000))


def timed(program, args):
    start = time.monotonic()
    subprocess.run([program] + args, check=True, timeout=600, stdout=subprocess.DEVNULL)
    return (time.monotonic() - start) * 1000


def main():
    program = os.path.join(os.path.abspath(sys.argv[1]), "tools", "boardkeep-import")
    tmp = tempfile.mkdtemp(prefix="bk-bench-import-")
    try:
        csv = os.path.join(tmp, "bbslist.csv")
        guide_csv(csv)
        first, again = [], []
        for run in range(RUNS):
            folder = os.path.join(tmp, "list%d" % run)
            os.mkdir(folder)
            first.append(timed(program, ["--folder", folder, csv]))
            again.append(timed(program, ["--folder", folder, csv]))
        result = {"boards": BOARDS, "runs": RUNS, "csv_bytes": os.path.getsize(csv),
                  "add_ms": statistics.median(first), "again_ms": statistics.median(again)}
    finally:
        shutil.rmtree(tmp, True)
    json.dump(result, sys.stdout)
    print()


if __name__ == "__main__":
    main()
