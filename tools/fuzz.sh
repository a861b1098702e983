#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers) and runs
# each for MIRVAK_FUZZ_SECONDS (default 30; 0 skips), all at once, and prints each target's
# executions and rate. New inputs go to build-fuzz/,
# never into the repository; a crash leaves its input in build-fuzz/artifacts/ and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${MIRVAK_FUZZ_SECONDS:-30}"
[ "$seconds" != 0 ] || { echo "fuzz: skipped (MIRVAK_FUZZ_SECONDS=0)"; exit 0; }
targets=(rom zip ips settings state spc7110 cheats)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMIRVAK_FRONTEND=OFF -DMIRVAK_FUZZ=ON -DMIRVAK_SANITIZE="address;undefined;fuzzer-no-link" \
  -DCMAKE_CXX_FLAGS= >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}"
for list in tests/fuzz/coverage_ignore.txt tests/fuzz/sanitize_ignore.txt; do
  tests/fuzz/check_ignore.sh "$list" "${targets[@]/#/build-fuzz/bin/fuzz_}"
done
mkdir -p build-fuzz/artifacts
# Absolute paths: libFuzzer reads the seed files as it runs them, after a target may have
# changed the working directory.
root="$(pwd)"
# The targets' scratch files, gone when the run ends.
export TMPDIR="$root/build-fuzz/tmp"
mkdir -p "$TMPDIR"
trap 'rm -rf "$TMPDIR"' EXIT
pids=()
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t"
  # Inputs that run fast are mutated more often (slow ones still are): a few multi-megabyte
  # images or frame-long DMA runs must not set the pace of the whole run.
  # Leaks are not checked while fuzzing, so libFuzzer need not run an input a second time when
  # its allocations and frees differ (the state target's change of cartridge).
  ASAN_OPTIONS=detect_leaks=0 build-fuzz/bin/fuzz_$t -max_total_time="$seconds" -timeout=10 \
    -detect_leaks=0 \
    -entropic_scale_per_exec_time=1 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$root/build-fuzz/artifacts/$t-" \
    "$root/build-fuzz/corpus/$t" "$root/tests/fuzz/corpus/$t" "$root/tests/fuzz/regressions/$t" \
    >"build-fuzz/fuzz_$t.log" 2>&1 &
  pids+=($!)
done
status=0
# libFuzzer's closing statistics: executions and executions per second.
stat() { sed -n "s/^stat::$1: *//p" "build-fuzz/fuzz_$2.log" | tail -n 1; }
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  if wait "${pids[$i]}"; then
    echo "fuzz $t: no crash in ${seconds}s, $(stat number_of_executed_units "$t") executions," \
      "$(stat average_exec_per_sec "$t") per second"
  else
    echo "fuzz ${targets[$i]}: FAILED (see build-fuzz/fuzz_${targets[$i]}.log; inputs in build-fuzz/artifacts/)"
    tail -n 30 "build-fuzz/fuzz_${targets[$i]}.log"
    status=1
  fi
done
exit $status
