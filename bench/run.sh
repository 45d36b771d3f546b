#!/usr/bin/env bash
# Runs every benchmark of a build (the Google Benchmark binaries and the whole-process script)
# and prints one table of the figures and their ratios. Builds nothing: `make bench` has
# (a build configured with -DBK_BENCH=ON).
# Usage: bench/run.sh BUILD_DIR     Results (JSON and logs) stay in BUILD_DIR/bench-results.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
out="$build/bench-results"
mkdir -p "$out"
if ! compgen -G "$build/bench/*_bench" >/dev/null; then
  echo "no benchmark in $build/bench: configure with -DBK_BENCH=ON (make bench does)" >&2
  exit 1
fi

for bin in "$build"/bench/*_bench; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin")
  echo "running $name" >&2
  "$bin" --benchmark_out="$out/$name.json" --benchmark_out_format=json >"$out/$name.log" 2>&1 ||
    { echo "$name failed; see $out/$name.log" >&2; exit 1; }
done
echo "running the whole-process figures" >&2
/usr/bin/python3 "$here/whole_process.py" "$build" >"$out/whole_process.json"
echo "running the search on a pty and the services' footprint" >&2
/usr/bin/python3 "$here/search_pty_bench.py" "$build" >"$out/search_pty.json"
/usr/bin/python3 "$here/services_footprint_bench.py" "$build" >"$out/services_footprint.json"
rm -f "$out/transfer.json"
echo "running the transfer figures" >&2
/usr/bin/python3 "$here/transfer_bench.py" "$build" >"$out/transfer.json.part" 2>"$out/transfer.log" ||
  { echo "transfer_bench.py failed; see $out/transfer.log" >&2; exit 1; }
mv "$out/transfer.json.part" "$out/transfer.json"
echo "running the transfer-end figures" >&2
/usr/bin/python3 "$here/transfer_end_bench.py" "$build" >"$out/transfer_end.json"
rm -f "$out/web_export.json"
echo "running the web export figures" >&2
/usr/bin/python3 "$here/web_export_bench.py" "$build" >"$out/web_export.json"
rm -f "$out/directory_import.json"
echo "running the directory import figures" >&2
/usr/bin/python3 "$here/directory_import_bench.py" "$build" >"$out/directory_import.json"
rm -f "$out/check.json"
echo "running the service checker figures" >&2
/usr/bin/python3 "$here/check_bench.py" "$build" >"$out/check.json.part" 2>"$out/check.log" ||
  { echo "check_bench.py failed; see $out/check.log" >&2; exit 1; }
mv "$out/check.json.part" "$out/check.json"
rm -f "$out/visit_relay.json"
echo "running the visit relay figures" >&2
/usr/bin/python3 "$here/visit_relay_bench.py" "$build" >"$out/visit_relay.json"

/usr/bin/python3 "$here/table.py" "$out"
