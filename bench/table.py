"""Prints the benchmark table from the JSON results that bench/run.sh left in a folder."""

import glob
import json
import os
import sys


def load(folder):
    runs = {}
    for path in glob.glob(os.path.join(folder, "*_bench.json")):
        with open(path) as f:
            for b in json.load(f)["benchmarks"]:
                if b.get("error_occurred"):
                    raise SystemExit("%s: %s" % (b["name"], b.get("error_message")))
                runs[b["run_name"].split("/")[0]] = b
    with open(os.path.join(folder, "whole_process.json")) as f:
        whole = json.load(f)
    return runs, whole


def ms(b):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["real_time"] * scale


def main():
    runs, whole = load(sys.argv[1])
    door_search, door_scan = runs["BM_DoorSearchNoMatch"], runs["BM_DoorScanNoMatch"]
    sqlite = runs["BM_SqliteLikeNoMatch"]
    door_out, cat_out = runs["BM_DoorWriteToPty"], runs["BM_CatToPty"]
    export = runs["BM_ExportList"]
    rows = [
        ("No-match board-name search, 32767 listings: door search (ms)", "%.1f" % ms(door_search),
         "SQLite LIKE (ms)", "%.2f" % ms(sqlite), "%.1f x" % (ms(door_search) / ms(sqlite))),
        ("  the door's per-record scan alone (ms)", "%.1f" % ms(door_scan),
         "SQLite LIKE (ms)", "%.2f" % ms(sqlite), "%.1f x" % (ms(door_scan) / ms(sqlite))),
        ("Remote output through a pty: door (MB/s)",
         "%.2f" % (door_out["bytes_per_second"] / 1e6), "cat (MB/s)",
         "%.1f" % (cat_out["bytes_per_second"] / 1e6),
         "%.1f x slower" % (cat_out["bytes_per_second"] / door_out["bytes_per_second"])),
        ("  CPU per byte: door (ns)", "%.1f" % door_out["cpu_ns_per_byte"], "cat (ns)",
         "%.2f" % cat_out["cpu_ns_per_byte"],
         "%.0f x" % (door_out["cpu_ns_per_byte"] / cat_out["cpu_ns_per_byte"])),
        ("Start-up to the title: empty folder (ms)", "%.1f" % whole["startup_empty_ms"],
         "32767 listings (ms)", "%.1f" % whole["startup_full_ms"],
         "%.2f x" % (whole["startup_full_ms"] / whole["startup_empty_ms"])),
        ("Bkeep.Lst export of 32767 listings (ms)", "%.0f" % ms(export), "list size (MB)",
         "%.1f" % (export["list_bytes"] / 1e6), "%.0f MB/s" % (export["bytes_per_second"] / 1e6)),
        ("Peak RSS, browse 20 cards + whole-list search (KiB)",
         "%d" % whole["session_peak_rss_kib"], "", "", ""),
    ]
    transfer = os.path.join(sys.argv[1], "transfer.json")
    if os.path.exists(transfer):
        with open(transfer) as f:
            t = json.load(f)
        rows.append(("ZModem send of the list's archive: through the door (MB/s)",
                     "%.2f" % (t["door_bytes_per_s"] / 1e6), "sz direct (MB/s)",
                     "%.2f" % (t["direct_bytes_per_s"] / 1e6), "%.2f x" % t["door_over_direct"]))
    widths = [max(len(r[i]) for r in rows) for i in range(5)]
    print("Benchmarks on %d cores (in-process: Google Benchmark's mean per iteration;"
          " whole-process: median of %d runs)" % (os.cpu_count(), whole["runs"]))
    for r in rows:
        print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
    print()
    print("Every in-process benchmark (real time):")
    for name in sorted(runs):
        print("  %-34s %12.3f ms" % (name, ms(runs[name])))
    sys.stdout.flush()


if __name__ == "__main__":
    main()
