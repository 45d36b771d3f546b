"""Whole-process figures of boardkeep-export over a list of 32767 listings, each the median of
several runs, printed as JSON: the page alone, the JSON alone and both in one run, with the
sizes of what they write. Usage: web_export_bench.py BUILD_DIR
"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))

import listing_file  # noqa: E402

LISTINGS = 32767
RUNS = 5


def median_ms(program, args, folder):
    times = []
    for _ in range(RUNS):
        start = time.monotonic()
        subprocess.run([program] + args, cwd=folder, check=True, timeout=300,
                       stdout=subprocess.DEVNULL)
        times.append((time.monotonic() - start) * 1000)
    return statistics.median(times)


def main():
    program = os.path.join(os.path.abspath(sys.argv[1]), "tools", "boardkeep-export")
    folder = tempfile.mkdtemp(prefix="bk-bench-export-")
    try:
        listing_file.write_database(os.path.join(folder, "BrdKeep.Dat"), LISTINGS)
        result = {
            "listings": LISTINGS,
            "runs": RUNS,
            "html_ms": median_ms(program, ["--html", "web"], folder),
            "json_ms": median_ms(program, ["--json", "list.json"], folder),
            "both_ms": median_ms(program, ["--html", "web", "--json", "list.json"], folder),
            "html_bytes": os.path.getsize(os.path.join(folder, "web", "index.html")),
            "json_bytes": os.path.getsize(os.path.join(folder, "list.json")),
        }
    finally:
        shutil.rmtree(folder, True)
    json.dump(result, sys.stdout)
    print()


if __name__ == "__main__":
    main()
