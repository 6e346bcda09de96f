#!/usr/bin/env bash
# Runs the same generated cases with the Linux build (build-test/vardo) and
# the Windows build (build-windows/vardo.exe, under wine) and compares what
# each left: b.UNF, COMNEL.DAT and every other name in the case directory
# byte for byte, the standard output, the report's message line (with the
# case directory written alike) and the exit status (Linux keeps the low
# eight bits of C0000000 plus the failure's number). Run after
# scripts/test.sh and scripts/build-windows.sh.
#
#   bash scripts/cross-build.sh [--seed S] [--count N] [--keep]
#
# The seed is printed; the same seed and count give the same cases, so a
# difference can be replayed. --keep leaves the cases and results in place.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-env.sh

seed=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
count=400
keep=0
while (($#)); do
  case $1 in
    --seed) seed=$2; shift 2 ;;
    --count) count=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "usage: bash scripts/cross-build.sh [--seed S] [--count N] [--keep]" >&2; exit 2 ;;
  esac
done

linux_build=$PWD/build-test
windows_build=$PWD/build-windows
for needed in "$linux_build/vardo" "$linux_build/tests/tools/cross_cases" "$linux_build/tests/tools/cross_runner" \
              "$windows_build/vardo.exe" "$windows_build/tests/tools/cross_runner.exe"; do
  [[ -x $needed || -f $needed ]] || { echo "cross-build: $needed is missing; build both first" >&2; exit 2; }
done

# A short directory, so that the cases with long names stay within what a
# program under wine can start in.
work=$(mktemp -d /tmp/vardo-cross-XXXXXX)
if ((keep)); then
  echo "cross-build: cases and results kept in $work"
else
  trap 'rm -rf "$work"' EXIT
fi

windows_name() {
  local name="Z:$1"
  printf '%s' "${name//\//\\}"
}

echo "cross-build: seed $seed, $count cases (replay: bash scripts/cross-build.sh --seed $seed --count $count --keep)"
start=$SECONDS
"$linux_build/tests/tools/cross_cases" generate "$work" "$seed" "$count"
mkdir -p "$work/lnx-results" "$work/win-results"

start_wine
# Both sides at once, one runner each. A run that asks for more memory than
# a small case needs is refused on both: the sanitizers' allocator returns
# no memory past 2 GiB, and the Windows runs share an address-space limit
# with wine.
ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=2048:detect_leaks=0 \
  "$linux_build/tests/tools/cross_runner" "$linux_build/vardo" "$work/lnx.list" "$work/lnx-results" &
linux_runner=$!
(
  ulimit -v 8000000
  # Without address randomization, as the suite's programs (scripts/wine-run.sh).
  setarch "$(uname -m)" -R wine "$windows_build/tests/tools/cross_runner.exe" "$(windows_name "$windows_build/vardo.exe")" \
       "$(windows_name "$work/win.list")" "$(windows_name "$work/win-results")" </dev/null
) &
windows_runner=$!
wait "$linux_runner"
wait "$windows_runner"

status=0
"$linux_build/tests/tools/cross_cases" compare "$work" || status=$?
echo "cross-build: took $((SECONDS - start)) s"
exit "$status"
