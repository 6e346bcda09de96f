#!/usr/bin/env bash
# Builds the fuzz harnesses with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for the given number of seconds.
#   bash scripts/fuzz.sh [seconds per harness] [harness ...]
# Findings land in build-fuzz/findings/<harness>/; a finding that reproduces
# belongs in fuzz/regressions/<harness>/ with the fix.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
harnesses=("$@")
[ ${#harnesses[@]} -gt 0 ] || harnesses=(free_form records description run inspect)
jobs=$(nproc 2>/dev/null || echo 2)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVARDO_FUZZ=ON -DVARDO_SANITIZE=ON >/dev/null
cmake --build build-fuzz -j "$jobs" >/dev/null
status=0
for harness in "${harnesses[@]}"; do
  corpus=$PWD/build-fuzz/corpus/$harness
  findings=$PWD/build-fuzz/findings/$harness
  mkdir -p "$corpus" "$findings"
  cp -n fuzz/corpus/"$harness"/* "$corpus"/ 2>/dev/null || true
  [ -d fuzz/regressions/"$harness" ] && cp -n fuzz/regressions/"$harness"/* "$corpus"/ 2>/dev/null || true
  log=build-fuzz/$harness.log
  echo "== $harness: ${seconds}s"
  # A whole run (also under the inspector harness) leaves its step tables to the end of the process when it
  # fails; that is no leak to report.
  leaks=1
  [ "$harness" = run ] && leaks=0
  [ "$harness" = inspect ] && leaks=0
  if ASAN_OPTIONS=detect_leaks=$leaks:allocator_may_return_null=1 \
     "build-fuzz/fuzz/${harness}_fuzz" "$corpus" -max_total_time="$seconds" \
       -artifact_prefix="$findings/" -detect_leaks=$leaks -timeout=20 >"$log" 2>&1; then
    :
  else
    status=1
    echo "   FINDING: see $log and $findings"
  fi
  grep -E "^#[0-9]+" "$log" | tail -1 | sed 's/^/   /'
done
exit $status
