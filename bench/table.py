"""Prints the benchmark table from the JSON results that bench/run.sh left in a folder: each
figure beside what it is measured against, with the ratio and, where there is one, the goal."""

import glob
import json
import os
import sys

MENU_GOAL = 3.0  # the door's 100 main menus at most this many times cat's time
SEARCH_GOAL = 1.0  # the no-match search at most SQLite LIKE's time (and within 3x at worst)
PEAK_RSS_GOAL_KIB = 8 * 1024
WHOLE_SEARCH_GOAL = 2.0  # the whole door's search on a pty at most twice SQLite LIKE's time
SERVICES_COST_GOAL = 1.1  # start-up and memory with services within 10% of those without
CHECK_GOAL = 20.0  # boardkeep-check at least this many times faster than a serial nc check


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


def against_goal(ratio, goal):
    return "%.2f x (goal <= %g: %s)" % (ratio, goal, "met" if ratio <= goal else "NOT met")


class Table:
    def __init__(self, runs):
        self.runs = runs
        self.rows = []
        self.missing = []

    def bench(self, name):
        """The run of a Google Benchmark, or None (noted as missing) when it did not run."""
        run = self.runs.get(name)
        if run is None and name not in self.missing:
            self.missing.append(name)
        return run

    def add(self, label, value="", against_label="", against="", ratio=""):
        self.rows.append((label, value, against_label, against, ratio))

    def print(self, heading):
        widths = [max(len(r[i]) for r in self.rows) for i in range(5)]
        print(heading)
        for r in self.rows:
            print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
        for name in self.missing:
            print("  (not measured: %s did not run)" % name)


def output_rows(t, whole):
    menus = whole["menus"]
    door, cat = t.bench("BM_MainMenusToPty"), t.bench("BM_CatMainMenusToPty")
    if door and cat:
        t.add("%d art main menus to a pty reader, in-process: door (ms)" % menus,
              "%.2f" % ms(door), "cat of the same bytes (ms)", "%.2f" % ms(cat),
              against_goal(ms(door) / ms(cat), MENU_GOAL))
    t.add("  whole process, L typed ahead (drawn again at once): door (ms)",
          "%.1f" % whole["menus_door_ms"], "cat (ms)", "%.2f" % whole["menus_cat_ms"],
          against_goal(whole["menus_door_ms"] / whole["menus_cat_ms"], MENU_GOAL))
    pauses = menus * whole["echo_pause_ms"]
    echoed = whole["echoed_menus_door_ms"]
    t.add("  whole process, '?' typed ahead: door (ms)", "%.0f" % echoed,
          "of it the %d echo pauses (ms)" % menus, "%d" % pauses,
          "%.1f ms besides the pauses; cat %.2f ms" % (echoed - pauses,
                                                        whole["echoed_menus_cat_ms"]))
    if door:
        t.add("Writes per art main menu: to the line (in-process)",
              "%.0f" % door["line_writes_per_screen"], "write system calls",
              "%.0f" % door["write_syscalls_per_screen"],
              "whole process: %.0f system calls a menu" % whole["menus_write_syscalls_per_menu"])
    piece, screen = t.bench("BM_DoorWriteToPtyPerPiece"), t.bench("BM_DoorWriteToPty")
    stream_cat = t.bench("BM_CatToPty")
    if piece and screen:
        t.add("Card screens to a pty, writes a screen: one a DoorWrite (unbuffered)",
              "%.0f" % piece["line_writes_per_screen"], "flushed at the key wait",
              "%.0f" % screen["line_writes_per_screen"],
              "%.0f x fewer (%.0f and %.0f system calls)" % (
                  piece["line_writes_per_screen"] / screen["line_writes_per_screen"],
                  piece["write_syscalls_per_screen"], screen["write_syscalls_per_screen"]))
        t.add("  time for the stream: unbuffered (ms)", "%.1f" % ms(piece),
              "flushed at the key wait (ms)", "%.1f" % ms(screen),
              "%.1f x faster" % (ms(piece) / ms(screen)))
    if screen and stream_cat:
        t.add("  flushed at the key wait (ms)", "%.1f" % ms(screen), "cat (ms)",
              "%.2f" % ms(stream_cat), "%.2f x" % (ms(screen) / ms(stream_cat)))
        t.add("  CPU per byte: door (ns)", "%.1f" % screen["cpu_ns_per_byte"], "cat (ns)",
              "%.2f" % stream_cat["cpu_ns_per_byte"],
              "%.0f x" % (screen["cpu_ns_per_byte"] / stream_cat["cpu_ns_per_byte"]))


def charset_rows(t):
    """The UTF-8 caller's output beside the code page 437 caller's, per byte of door output."""
    def ns_per_byte(b):
        return 1e9 / b["bytes_per_second"]

    for label, name in (("Art screen through DoorWrite, per byte: CP437 caller (ns)",
                         "BM_RemoteArtScreen"),
                        ("  the translation alone, per byte: CP437 pass-through (ns)",
                         "BM_CallerBytes")):
        cp437, utf8 = t.bench(name + "Cp437"), t.bench(name + "Utf8")
        if cp437 and utf8:
            t.add(label, "%.2f" % ns_per_byte(cp437), "UTF-8 caller (ns)",
                  "%.2f" % ns_per_byte(utf8), "%+.2f ns a byte" % (
                      ns_per_byte(utf8) - ns_per_byte(cp437)))


def listing_rows(t, whole):
    door_search, door_scan = t.bench("BM_DoorSearchNoMatch"), t.bench("BM_DoorScanNoMatch")
    sqlite = t.bench("BM_SqliteLikeNoMatch")
    if door_search and sqlite:
        t.add("No-match board-name search, 32767 listings: door search (ms)",
              "%.2f" % ms(door_search), "SQLite LIKE, same run (ms)", "%.2f" % ms(sqlite),
              against_goal(ms(door_search) / ms(sqlite), SEARCH_GOAL))
    if door_scan and sqlite:
        t.add("  the door's scan alone (ms)", "%.2f" % ms(door_scan), "SQLite LIKE (ms)",
              "%.2f" % ms(sqlite), "%.2f x" % (ms(door_scan) / ms(sqlite)))
    services, host_scan = t.bench("BM_ReadAllServices"), t.bench("BM_HostContainsScan")
    host_like = t.bench("BM_SqliteHostLike")
    if services:
        t.add("BrdKeep.Svc bulk read, 32767 listings' services (ms)", "%.2f" % ms(services))
    if host_scan and host_like:
        t.add("  the address search's read, a host contains X, no match (ms)", "%.2f" % ms(host_scan),
              "SQLite LIKE on the table (ms)", "%.2f" % ms(host_like),
              "%.2f x" % (ms(host_scan) / ms(host_like)))
    export = t.bench("BM_ExportList")
    if export:
        t.add("Bkeep.Lst export of 32767 listings (ms)", "%.0f" % ms(export), "list size (MB)",
              "%.1f" % (export["list_bytes"] / 1e6),
              "%.0f MB/s" % (export["bytes_per_second"] / 1e6))
    first_card = t.bench("BM_BrowseFirstCard")
    t.add("Browse's first card, 32767 listings: whole process (ms)",
          "%.1f" % whole["browse_first_card_ms"],
          "in-process (ms)" if first_card else "",
          "%.3f" % ms(first_card) if first_card else "",
          "%.1f ms besides the %d ms echo pause" % (
              whole["browse_first_card_ms"] - whole["echo_pause_ms"], whole["echo_pause_ms"]))
    t.add("Start-up to the title: empty folder (ms)", "%.1f" % whole["startup_empty_ms"],
          "32767 listings (ms)", "%.1f" % whole["startup_full_ms"],
          "%.2f x" % (whole["startup_full_ms"] / whole["startup_empty_ms"]))
    rss = whole["session_peak_rss_kib"]
    t.add("Peak RSS, browse 20 cards + whole-list search, 32767 listings (KiB)", "%d" % rss,
          "goal: under (KiB)", "%d" % PEAK_RSS_GOAL_KIB,
          "%s" % ("met" if rss < PEAK_RSS_GOAL_KIB else "NOT met"))


def services_rows(t, folder):
    """The whole door's searches on a pty beside SQLite's LIKE, and what services cost the door
    besides (start-up and memory with every listing's services, against none)."""
    pty = os.path.join(folder, "search_pty.json")
    if os.path.exists(pty):
        with open(pty) as f:
            p = json.load(f)
        for name, label in (("name", "board-name"), ("address", "address")):
            t.add("Whole door, Enter to \"No Matches Found\" on a pty, %s search (ms)" % label,
                  "%.2f" % p[name + "_door_ms"], "SQLite LIKE in-process, same run (ms)",
                  "%.2f" % p[name + "_sqlite_ms"],
                  against_goal(p[name + "_ratio"], WHOLE_SEARCH_GOAL))
            t.add("  system calls of the door for it: reads, writes",
                  "%d, %d" % (p[name + "_read_syscalls"], p[name + "_write_syscalls"]))
    else:
        t.missing.append("search_pty_bench.py")
    footprint = os.path.join(folder, "services_footprint.json")
    if os.path.exists(footprint):
        with open(footprint) as f:
            s = json.load(f)
        for what, label, unit in (
                ("startup_%s_ms", "Start-up to the title, 32767 listings", "ms"),
                ("startup_cpu_%s_ms", "  of it the door's processor time", "ms"),
                ("startup_rss_%s_kib", "  peak RSS at the title", "KiB"),
                ("session_rss_%s_kib", "Peak RSS, 20 cards + name and address searches", "KiB"),
                ("session_anon_%s_kib", "  the door's private memory at the end", "KiB")):
            ratio = s[what % "with"] / s[what % "without"]
            t.add("%s: every listing with services (%s)" % (label, unit),
                  "%.1f" % s[what % "with"], "without (%s)" % unit, "%.1f" % s[what % "without"],
                  against_goal(ratio, SERVICES_COST_GOAL))
    else:
        t.missing.append("services_footprint_bench.py")


def check_rows(t, path):
    """boardkeep-check against a serial netcat check, a slow board alone, and the whole list's
    memory."""
    if not os.path.exists(path):
        t.missing.append("check_bench.py")
        return
    with open(path) as f:
        c = json.load(f)
    if "skipped" in c:
        t.missing.append("check_bench.py (%s)" % c["skipped"])
        return
    ratio = c["ratio"]
    sampled = "" if c["serial_sampled"] == c["services"] else (
        ", scaled from %d of them" % c["serial_sampled"])
    t.add("boardkeep-check of %d loopback services, %d s bound (s)" % (c["services"], c["bound_s"]),
          "%.1f" % c["check_s"], "serial timeout+nc -w reading each (s%s)" % sampled,
          "%.0f" % c["serial_s"], "%.1f x faster (goal >= %g: %s)" % (
              ratio, CHECK_GOAL, "met" if ratio >= CHECK_GOAL else "NOT met"))
    t.add("  serial nc -z over all of them, connecting only (s)",
          "%.1f" % c["serial_connect_only_s"])
    for kind in ("silent", "trickle"):
        alone = c[kind + "_alone"]
        t.add("One %s service alone: the run (s)" % kind, "%.2f" % alone["wall_s"],
              "its bound (s)", "%d" % alone["bound_s"],
              "%+.2f s beside the bound" % (alone["wall_s"] - alone["bound_s"]))
    big = c["big"]
    t.add("boardkeep-check of %d listings, nearly all refusing: peak RSS (MiB)" % big["listings"],
          "%.1f" % (big["peak_rss_kib"] / 1024), "the run (s)", "%.1f" % big["wall_s"],
          "store %.1f MB" % (big["store_bytes"] / 1e6))


def main():
    folder = sys.argv[1]
    runs, whole = load(folder)
    t = Table(runs)
    output_rows(t, whole)
    charset_rows(t)
    listing_rows(t, whole)
    services_rows(t, folder)
    transfer = os.path.join(folder, "transfer.json")
    if os.path.exists(transfer):
        with open(transfer) as f:
            tr = json.load(f)
        t.add("ZModem send of the list's archive (%.1f MB): through the door (MB/s)"
              % (tr["archive_bytes"] / 1e6),
              "%.2f" % (tr["door_bytes_per_s"] / 1e6), "sz direct (MB/s)",
              "%.2f" % (tr["direct_bytes_per_s"] / 1e6),
              "%.2f x sz's time (median of %d)" % (tr["door_over_direct"], tr["runs"]))
    else:
        t.missing.append("transfer_bench.py")
    web = os.path.join(folder, "web_export.json")
    if os.path.exists(web):
        with open(web) as f:
            w = json.load(f)
        t.add("boardkeep-export of %d listings, page and JSON: whole process (ms)" % w["listings"],
              "%.0f" % w["both_ms"], "page alone / JSON alone (ms)",
              "%.0f / %.0f" % (w["html_ms"], w["json_ms"]),
              "page %.1f MB, JSON %.1f MB" % (w["html_bytes"] / 1e6, w["json_bytes"] / 1e6))
    imported = os.path.join(folder, "directory_import.json")
    if os.path.exists(imported):
        with open(imported) as f:
            d = json.load(f)
        t.add("boardkeep-import of a bbslist.csv of %d boards into a new list (ms)" % d["boards"],
              "%.0f" % d["add_ms"], "the same file again, all matched (ms)",
              "%.0f" % d["again_ms"], "median of %d runs" % d["runs"])
    check_rows(t, os.path.join(folder, "check.json"))
    visit = os.path.join(folder, "visit_relay.json")
    if os.path.exists(visit):
        with open(visit) as f:
            v = json.load(f)
        t.add("A visit's relay, board to caller's pty, %d MiB (MiB/s)" % v["stream_mib"],
              "%.1f" % v["door_mib_per_s"], "socat relaying the same (MiB/s)",
              "%.1f" % v["socat_mib_per_s"], "%.2f x socat's rate (goal >= %.1f)"
              % (v["throughput_ratio"], v["throughput_goal"]))
        t.add("A visit's keystroke round trip to an echoing board (ms)",
              "%.3f" % v["door_keystroke_ms"], "socat (ms)", "%.3f" % v["socat_keystroke_ms"],
              "%+.3f ms added (goal < %.1f)" % (v["added_keystroke_ms"], v["latency_goal_ms"]))
    else:
        t.missing.append("visit_relay_bench.py")
    t.print("Benchmarks on %d cores (in-process: Google Benchmark's mean per iteration;"
            " whole-process: median of %d runs, %d for the L menus, one '?' run)"
            % (os.cpu_count(), whole["runs"], whole["menu_runs"]))
    print()
    print("Every in-process benchmark (real time):")
    for name in sorted(runs):
        print("  %-34s %12.3f ms" % (name, ms(runs[name])))
    sys.stdout.flush()


if __name__ == "__main__":
    main()
