#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan, coverage in every library) and runs each one
# for a bounded time, all at once, then prints executions, corpus growth and findings.
# Usage: fuzz/run.sh [SECONDS]      (default 60 a target)
# Environment: FUZZ_BUILD (build folder, default build-fuzz), FUZZ_TARGETS (names, default all).
# The inputs in fuzz/corpus/<target>/ are read, never written: what a run finds goes to
# FUZZ_BUILD/fuzz-work/<target>/ (corpus, crash and timeout inputs, the log).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-${FUZZ_SECONDS:-60}}
build=${FUZZ_BUILD:-build-fuzz}

targets=${FUZZ_TARGETS:-$(ls fuzz/*_fuzz.cc | sed 's|fuzz/\(.*\)_fuzz.cc|\1|')}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBK_FUZZ=ON -DBK_BENCH=OFF >/dev/null
cmake --build "$build" --target $(for t in $targets; do echo "${t}_fuzz"; done)

work="$build/fuzz-work"
pids=()
for t in $targets; do
  mkdir -p "$work/$t/corpus" "$work/$t/findings"
  "$build/fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/$t/findings/" \
    "$work/$t/corpus" "fuzz/corpus/$t" >"$work/$t/log" 2>&1 &
  pids+=($!)
done
failed=0
i=0
for t in $targets; do
  wait "${pids[$i]}" || failed=1
  i=$((i + 1))
done

printf '%-14s %12s %10s %8s  %s\n' target executions exec/s corpus result
for t in $targets; do
  log="$work/$t/log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  corpus=$(ls "$work/$t/corpus" | wc -l)
  findings=$(ls "$work/$t/findings" | wc -l)
  result=clean
  [ "$findings" -gt 0 ] && result="FOUND $findings: $(ls "$work/$t/findings" | tr '\n' ' ')"
  printf '%-14s %12s %10s %8s  %s\n' "$t" "${execs:-?}" "${rate:-?}" "$corpus" "$result"
done
if [ "$failed" -ne 0 ]; then
  echo "a target stopped on a finding; its log: $work/<target>/log" >&2
  exit 1
fi
