#!/usr/bin/env bash
# vardo-inspect check against a run on the same case: builds the Release
# program and inspector, then for a number of rounds stages a fresh copy of
# the case, times check on it, then the run, then a floor (cat of every file
# the run reads), and reports medians, ranges and the ratio check / run.
#
#   bash bench/check_speed.sh [--rounds N] CASE_DIR
#
# CASE_DIR is a case made by bench/generate_case.cpp, such as the large case
# that bench/run.sh keeps in its cache (~/.cache/vardo-bench/large-*).
# Exit status: 0 when check took at most twice the run's median time, 3 when
# not, 1 when a run or a check failed.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
rounds=5
case_dir=
while [[ $# -gt 0 ]]; do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) case_dir=$(realpath "$1"); shift ;;
  esac
done
[[ -n $case_dir && -f $case_dir/COMNEL.DAT ]] || { echo "check_speed.sh: give a case directory" >&2; exit 2; }

build=$repo/build-release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVARDO_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target vardo vardo-inspect vardo_measure_run >/dev/null
measure=$build/bench/vardo_measure_run

scratch_root=$(mktemp -d "${TMPDIR:-/tmp}/vardo-check-speed.XXXXXX")
trap 'rm -rf "$scratch_root"' EXIT

# The inputs are hard links (nothing writes them); the two files a run
# rewrites are copies.
stage() {
  local scratch=$1 file
  mkdir -p "$scratch"
  for file in "$case_dir"/*; do
    case $(basename "$file") in
      COMNEL.DAT|b.UNF) cp "$file" "$scratch/" ;;
      *) ln "$file" "$scratch/" ;;
    esac
  done
}
wall() { sed -n 's/^wall_s=//p' "$1"; }
status() { sed -n 's/^exit_status=//p' "$1"; }
stats() {
  sort -g | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.4f %.4f %.4f\n", m, v[1], v[NR] }'
}

inputs=$(cd "$case_dir" && ls COMNEL.DAT TEMP.DAT nei.unf el.unf ./*.unf u.UNF 2>/dev/null | sort -u)
(cd "$case_dir" && cat $inputs >/dev/null)  # page cache warm for all three
checks=() runs=() floors=() failed=0
for ((round = 1; round <= rounds; ++round)); do
  scratch=$scratch_root/$round
  stage "$scratch"
  "$measure" --cwd "$scratch" --report "$scratch_root/check.report" -- "$build/inspect/vardo-inspect" check \
    >"$scratch_root/check.out" 2>&1 </dev/null || true
  "$measure" --cwd "$scratch" --report "$scratch_root/run.report" -- "$build/vardo" \
    >"$scratch_root/run.out" 2>&1 </dev/null || true
  if [[ $(status "$scratch_root/run.report") != 0 || $(status "$scratch_root/check.report") != 0 ]]; then
    echo "round $round: run $(status "$scratch_root/run.report"), check $(status "$scratch_root/check.report")" >&2
    tail -3 "$scratch_root/check.out" >&2
    failed=1
  fi
  (cd "$case_dir" && "$measure" --report "$scratch_root/floor.report" -- cat $inputs >/dev/null)
  checks+=("$(wall "$scratch_root/check.report")")
  runs+=("$(wall "$scratch_root/run.report")")
  floors+=("$(wall "$scratch_root/floor.report")")
  rm -rf "$scratch"
done
read -r -a c < <(printf '%s\n' "${checks[@]}" | stats)
read -r -a r < <(printf '%s\n' "${runs[@]}" | stats)
read -r -a f < <(printf '%s\n' "${floors[@]}" | stats)
echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), kernel $(uname -r)"
echo "case: $case_dir, $rounds rounds"
echo "  check        median ${c[0]} s   range ${c[1]} - ${c[2]} s"
echo "  run          median ${r[0]} s   range ${r[1]} - ${r[2]} s"
echo "  floor (cat)  median ${f[0]} s   range ${f[1]} - ${f[2]} s"
ratio=$(awk -v c="${c[0]}" -v r="${r[0]}" 'BEGIN { printf "%.2f", c / r }')
echo "  check / run  $ratio   check / floor $(awk -v c="${c[0]}" -v f="${f[0]}" 'BEGIN { printf "%.2f", c / f }')"
[[ $failed -eq 0 ]] || exit 1
awk -v x="$ratio" 'BEGIN { exit !(x <= 2.0) }' || { echo "FAIL check takes more than twice the run's time"; exit 3; }
echo "PASS check takes at most twice the run's time"
