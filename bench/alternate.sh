#!/usr/bin/env bash
# Two or more builds of the program in alternating rounds on one staged copy
# of a cached case, with the job floor taken in the same rounds: wall, user
# and system time of each, as medians with their range. Alternating rounds
# on the same copy give each build the same state of the machine, which a
# set of rounds of one build followed by a set of the other does not.
#
#   bash bench/alternate.sh [--rounds N] [--cpus LIST] [--beside] CASE PROGRAM...
#
# CASE is a case name that run.sh has cached (medium, large, 10m, ...) or a
# case directory. --cpus runs everything on those processors only (taskset;
# "0,1" stands for a two-core workstation). --beside keeps a second job
# running on the same processors through every round: the program itself in
# a loop on a copy of the medium case, as a second stage of a suite would.
# Before each run the two files the run rewrites are put back, so every run
# meets the same inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
source bench/case_tools.sh
cache=${XDG_CACHE_HOME:-$HOME/.cache}/vardo-bench

rounds=5
cpus=
beside=0
while [[ $# -gt 0 ]]; do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --beside) beside=1; shift ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    *) break ;;
  esac
done
[[ $# -ge 2 ]] || { sed -n '2,16p' "$0"; exit 2; }
case_dir=$1; shift
[[ -d $case_dir ]] || case_dir=$(ls -d "$cache/$case_dir"-* 2>/dev/null | head -1)
[[ -n $case_dir && -f $case_dir/case.info ]] || { echo "alternate: no cached case $1 (run bench/run.sh first)" >&2; exit 2; }
programs=()
for p in "$@"; do programs+=("$(realpath "$p")"); done

build=$repo/build-release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVARDO_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target vardo_measure_run vardo_job_floor >/dev/null
measure=$build/bench/vardo_measure_run
job_floor=$build/bench/vardo_job_floor
pin=()
[[ -n $cpus ]] && pin=(taskset -c "$cpus")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vardo-alternate.XXXXXX")
beside_pid=
cleanup() {
  [[ -n $beside_pid ]] && kill "$beside_pid" 2>/dev/null && wait "$beside_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# The staged copy: inputs linked, the rewritten files copied before each run.
stage=$scratch/case
mkdir -p "$stage"
for f in $(input_files "$case_dir"); do [[ $f == COMNEL.DAT ]] || ln "$case_dir/$f" "$stage/$f"; done
(cd "$case_dir" && cat $(input_files "$case_dir") >/dev/null)

if [[ $beside -eq 1 ]]; then
  medium=$(ls -d "$cache"/medium-* 2>/dev/null | head -1)
  [[ -n $medium ]] || { echo "alternate: --beside needs the cached medium case" >&2; exit 2; }
  second=$scratch/second
  mkdir -p "$second"
  for f in $(input_files "$medium"); do [[ $f == COMNEL.DAT ]] || ln "$medium/$f" "$second/$f"; done
  (
    cd "$second"
    while :; do
      cp "$medium/COMNEL.DAT" "$medium/b.UNF" .
      "${pin[@]}" "${programs[0]}" >/dev/null 2>&1 || true
    done
  ) &
  beside_pid=$!
fi

declare -A walls users systems processor
floors=()
for ((round = 1; round <= rounds; ++round)); do
  # Each round starts one build later, so that no build always follows the
  # job floor's writes or always comes first.
  for ((k = 0; k < ${#programs[@]}; ++k)); do
    i=$(((k + round - 1) % ${#programs[@]}))
    cp "$case_dir/COMNEL.DAT" "$case_dir/b.UNF" "$stage/"
    "${pin[@]}" "$measure" --cwd "$stage" --report "$scratch/report" -- "${programs[$i]}" \
      >"$scratch/out" 2>"$scratch/err" </dev/null
    if [[ $(report_value "$scratch/report" exit_status) != 0 ]] || ! grep -q '^  BMAX =' "$scratch/out"; then
      echo "alternate: ${programs[$i]} failed in round $round" >&2; head -5 "$scratch/err" >&2; exit 1
    fi
    walls[$i]+="$(report_value "$scratch/report" wall_s) "
    users[$i]+="$(report_value "$scratch/report" user_s) "
    systems[$i]+="$(report_value "$scratch/report" sys_s) "
    processor[$i]+="$(awk -v u="$(report_value "$scratch/report" user_s)" -v s="$(report_value "$scratch/report" sys_s)" 'BEGIN { print u + s }') "
  done
  outputs=()
  for out in b.UNF COMNEL.DAT; do outputs+=(--output "$stage/$out" "$(stat -c %s "$stage/$out")"); done
  (cd "$case_dir" && "${pin[@]}" "$measure" --report "$scratch/job" -- "$job_floor" "${outputs[@]}" -- $(input_files "$case_dir"))
  floors+=("$(report_value "$scratch/job" wall_s)")
done

# median (min-max) of the numbers on standard input.
span() { stats | awk '{ printf "%.3f (%.3f-%.3f)", $1, $2, $3 }'; }
printf 'machine: %s; cpus %s; %s; %d rounds; case %s\n' "$(cpu_line)" "${cpus:-all}" \
  "$([[ $beside -eq 1 ]] && echo 'a second job beside' || echo 'nothing beside')" "$rounds" "$(basename "$case_dir")"
printf '  job floor  wall %s s\n' "$(printf '%s ' "${floors[@]}" | span)"
for i in "${!programs[@]}"; do
  printf '  %s\n    wall %s s   user %s s   sys %s s   user + sys %s s\n' "${programs[$i]}" \
    "$(span <<<"${walls[$i]}")" "$(span <<<"${users[$i]}")" "$(span <<<"${systems[$i]}")" \
    "$(span <<<"${processor[$i]}")"
done
