#!/usr/bin/env bash
# Whole-run benchmark: builds the Release program and the case generator,
# generates the cases once into a cache outside the repository, then runs the
# program on fresh scratch copies of each case for a number of rounds, next
# to two floors measured in the same rounds, and reports wall time, memory
# and the targets, with the processor and kernel they were taken on:
#   cat:       every input file the run reads, into /dev/null;
#   job floor: the same reads, then the bytes of the run's outputs (b.UNF,
#              COMNEL.DAT, as large as the run left them) written into new
#              files and synced to disk (bench/job_floor.cpp): the least a
#              program that does this job and keeps its outputs through a
#              power loss must pay. The targets are on this floor.
#
#   bash bench/run.sh [--rounds N] [--cache DIR] [--program PATH] [--fresh]
#                     [small] [medium] [large] [sparse] [10m] [spreadN]
#                     [sweep] [record]
#
# Without case names it runs small, medium, large and sparse (1M element
# records of which nei.unf names 5%). 10m is the case of 10 million nodes
# (5.5 GB of input). spreadN is the medium case with its element numbers N
# times apart (el.unf holds holes between them; its floor leaves el.unf
# out); sweep runs spread1 to spread1000. "record" runs the
# element record micro-benchmark (vardo_bench) on the medium case.
# --program measures another build of the program in place of the Release
# build made here (to compare two builds on the same cases).
# --fresh meets the inputs as a run inside the suite does, just written:
# each round copies the case into a new directory and syncs it before the
# clock starts; the floor is then the same cat on that copy.
# Exit status: 0 when every run succeeded and every target passed, 1 when a
# run failed (exit status not 0, or no "  BMAX =" line), 3 when a target
# failed.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
source bench/case_tools.sh

rounds=5
cache=${XDG_CACHE_HOME:-$HOME/.cache}/vardo-bench
chosen=()
program=
fresh=0
while [[ $# -gt 0 ]]; do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --cache) cache=$2; shift 2 ;;
    --program) program=$(realpath "$2"); shift 2 ;;
    --fresh) fresh=1; shift ;;
    small|medium|large|sparse|10m|record) chosen+=("$1"); shift ;;
    spread[1-9]*) [[ $1 =~ ^spread[1-9][0-9]*$ ]] || { echo "run.sh: bad case $1" >&2; exit 2; }
      chosen+=("$1"); shift ;;
    sweep) chosen+=(spread1 spread2 spread5 spread10 spread20 spread50 spread100 spread150 spread200
                    spread250 spread500 spread1000); shift ;;
    -h|--help) sed -n '2,26p' "$0"; exit 0 ;;
    *) echo "run.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[[ ${#chosen[@]} -gt 0 ]] || chosen=(small medium large sparse)
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "run.sh: --rounds wants a positive integer" >&2; exit 2; }

# --- build -------------------------------------------------------------------
build=$repo/build-release
targets=(vardo vardo_generate_case vardo_measure_run vardo_job_floor)
for name in "${chosen[@]}"; do [[ $name == record ]] && targets+=(vardo_bench); done
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVARDO_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target "${targets[@]}"
program=${program:-$build/vardo}
generator=$build/bench/vardo_generate_case
measure=$build/bench/vardo_measure_run
job_floor=$build/bench/vardo_job_floor

# --- cases -------------------------------------------------------------------
# name: nodes elements value-nodes; shared: 3 dof, 8 slots, 5% fixed, step 7.
case_flags() {
  local common="--dof 3 --slots 8 --fixed-fraction 0.05 --seed 1 --load-step 7"
  case $1 in
    small) echo "--nodes 1000 --elements 1500 --value-nodes 10 $common" ;;
    medium) echo "--nodes 100000 --elements 150000 --value-nodes 1000 $common" ;;
    large) echo "--nodes 1000000 --elements 1500000 --value-nodes 10000 $common" ;;
    sparse) echo "--nodes 100000 --elements 1000000 --named-fraction 0.05 --value-nodes 1000 $common" ;;
    10m) echo "--nodes 10000000 --elements 15000000 --value-nodes 100000 $common" ;;
    spread*) echo "--nodes 100000 --elements 150000 --value-nodes 1000 --spread ${1#spread} $common" ;;
  esac
}

generator_hash=$(sha256sum bench/generate_case.cpp | cut -c1-64)

# Generates the case once; prints its directory.
ensure_case() {
  local name=$1 flags key dir
  flags=$(case_flags "$name")
  key=$(printf '%s\n%s\n' "$flags" "$generator_hash" | sha256sum | cut -c1-16)
  dir=$cache/$name-$key
  if [[ ! -f $dir/.complete ]]; then
    mkdir -p "$cache"
    # Cases of an older generator or other flags are of no further use.
    find "$cache" -maxdepth 1 -name "$name-*" ! -name "$name-$key" -exec rm -rf {} + 2>/dev/null || true
    rm -rf "$dir" "$dir.partial"
    mkdir -p "$dir.partial"
    echo "generating $name case into $dir" >&2
    # shellcheck disable=SC2086
    "$generator" --out "$dir.partial" $flags >&2
    touch "$dir.partial/.complete"
    mv "$dir.partial" "$dir"
  fi
  echo "$dir"
}

# Files the floor reads: all of them, but for a spread case whose el.unf
# is mostly holes (the floor is then what the other files cost).
floor_files() {
  local dir=$1
  if [[ $(basename "$dir") == spread* ]]; then input_files "$dir" | grep -vx el.unf
  else input_files "$dir"; fi
}

# Size and modification time of the cached inputs, to catch a run that
# writes through a hard link into the cache.
fingerprint() { (cd "$1" && stat -c '%n %s %Y' $(input_files "$1")); }

# A fresh directory holding the case: the two files the run rewrites are real
# copies, the read-only inputs are reflinks where the file system has them and
# hard links otherwise.
stage_case() {
  local dir=$1 scratch=$2 file
  for file in $(input_files "$dir"); do
    [[ $file == COMNEL.DAT ]] && continue
    # A failed clone leaves an empty file behind.
    cp --reflink=always "$dir/$file" "$scratch/$file" 2>/dev/null ||
      { rm -f "$scratch/$file"; ln "$dir/$file" "$scratch/$file"; }
  done
  cp "$dir/COMNEL.DAT" "$dir/b.UNF" "$scratch/"
}

# A fresh directory holding real copies of every file, written back to the
# disk before the run: the inputs as the previous stage has just left them.
stage_fresh_case() {
  local dir=$1 scratch=$2 file
  for file in $(input_files "$dir") b.UNF; do cp "$dir/$file" "$scratch/$file"; done
  sync "$scratch"/*
}

machine=$(cpu_line)

scratch_root=$(mktemp -d "${TMPDIR:-/tmp}/vardo-bench.XXXXXX")
trap 'rm -rf "$scratch_root"' EXIT

run_failed=0
target_failed=0

bench_case() {
  local name=$1 dir files floor_list nodes dof slots eq values tables
  dir=$(ensure_case "$name")
  files=$(input_files "$dir")
  floor_list=$(floor_files "$dir")
  nodes=$(info "$dir" nodes); dof=$(info "$dir" dof); slots=$(info "$dir" slots)
  eq=$(info "$dir" equationCount); values=$(info "$dir" valueLineCount)
  local before
  before=$(fingerprint "$dir")
  # Warm the page cache so that program and floor both read from memory.
  (cd "$dir" && cat $floor_list >/dev/null)

  local walls=() floors=() jobs=() rss=() private=() round
  for ((round = 1; round <= rounds; ++round)); do
    local scratch=$scratch_root/$name-$round
    mkdir -p "$scratch"
    if [[ $fresh -eq 1 ]]; then stage_fresh_case "$dir" "$scratch"; else stage_case "$dir" "$scratch"; fi
    "$measure" --cwd "$scratch" --report "$scratch_root/run.report" -- "$program" \
      >"$scratch_root/run.out" 2>"$scratch_root/run.err" </dev/null
    local status
    status=$(report_value "$scratch_root/run.report" exit_status)
    if [[ $status != 0 ]] || ! grep -q '^  BMAX =' "$scratch_root/run.out"; then
      echo "$name round $round: FAILED RUN (exit status $status, signal $(report_value "$scratch_root/run.report" signal))" >&2
      head -5 "$scratch_root/run.out" "$scratch_root/run.err" >&2
      run_failed=1
    fi
    [[ $round -eq 1 ]] && tr -d '\r' <"$scratch_root/run.out" | grep '^  BMAX =' | sed "s/^/  $name: /" || true
    walls+=("$(report_value "$scratch_root/run.report" wall_s)")
    rss+=("$(report_value "$scratch_root/run.report" maxrss_kib)")
    private+=("$(report_value "$scratch_root/run.report" peak_private_kib)")
    # The floor: the same cat on the copy the run met (fresh) or on the
    # cached case.
    local floor_dir=$dir
    [[ $fresh -eq 1 ]] && floor_dir=$scratch
    (cd "$floor_dir" && "$measure" --report "$scratch_root/floor.report" -- cat $floor_list >/dev/null)
    floors+=("$(report_value "$scratch_root/floor.report" wall_s)")
    # The job floor: the same reads, then the outputs' bytes as this run
    # left them written beside them into new files and synced.
    local outputs=() out
    for out in b.UNF COMNEL.DAT; do outputs+=(--output "$scratch/$out" "$(stat -c %s "$scratch/$out")"); done
    (cd "$floor_dir" && "$measure" --report "$scratch_root/job.report" -- "$job_floor" "${outputs[@]}" -- $floor_list)
    [[ $(report_value "$scratch_root/job.report" exit_status) == 0 ]] || { echo "$name: job floor failed" >&2; run_failed=1; }
    jobs+=("$(report_value "$scratch_root/job.report" wall_s)")
    rm -rf "$scratch"
  done
  if [[ $(fingerprint "$dir") != "$before" ]]; then
    echo "$name: the cached inputs changed during the runs; removing the case" >&2
    rm -rf "$dir"
    run_failed=1
  fi

  local wall floor job
  read -r -a wall < <(printf '%s\n' "${walls[@]}" | stats)
  read -r -a floor < <(printf '%s\n' "${floors[@]}" | stats)
  read -r -a job < <(printf '%s\n' "${jobs[@]}" | stats)
  local peak_rss peak_private
  peak_rss=$(printf '%s\n' "${rss[@]}" | sort -n | tail -1)
  peak_private=$(printf '%s\n' "${private[@]}" | sort -n | tail -1)
  # Tables the run holds: nodeElements, nodeLoads, rhs, the displacements of
  # the nodes with values, nodeCodes, nodeValues, the numbering per node and
  # the element table (dof products of 8 bytes per record named).
  local named
  named=$(awk -v e="$(info "$dir" elements)" -v f="$(info "$dir" namedFraction)" 'BEGIN { printf "%d", e * f }')
  tables=$((nodes * slots * 4 + nodes * dof * 4 + eq * 8 + nodes * dof * 4 + nodes * dof * 4 + nodes * 4))
  tables=$((tables + values * dof * 8 + named * dof * 8))

  awk -v name="$name" -v rounds="$rounds" -v nodes="$nodes" -v tables="$tables" \
    -v wm="${wall[0]}" -v wl="${wall[1]}" -v wh="${wall[2]}" \
    -v fm="${floor[0]}" -v fl="${floor[1]}" -v fh="${floor[2]}" \
    -v jm="${job[0]}" -v jl="${job[1]}" -v jh="${job[2]}" -v machine="$machine" \
    -v rss="$peak_rss" -v priv="$peak_private" -v bytes="$(cd "$dir" && du -cb --apparent-size $files | tail -1 | cut -f1)" -v fresh="$fresh" 'BEGIN {
    mib = 1048576
    printf "%s: %d nodes, %d rounds, %.1f MiB of input%s\n", name, nodes, rounds, bytes / mib, fresh ? ", fresh copies" : ""
    printf "  machine       %s\n", machine
    printf "  wall          median %.4f s   range %.4f - %.4f s\n", wm, wl, wh
    printf "  job floor     median %.4f s   range %.4f - %.4f s\n", jm, jl, jh
    printf "  floor (cat)   median %.4f s   range %.4f - %.4f s\n", fm, fl, fh
    printf "  wall / job floor  %.2f\n", (jm > 0 ? wm / jm : 0)
    printf "  wall / cat        %.2f\n", (fm > 0 ? wm / fm : 0)
    printf "  per node      %.3f us\n", wm / nodes * 1e6
    printf "  max RSS       %.1f MiB\n", rss * 1024 / mib
    printf "  peak private  %.1f MiB\n", priv * 1024 / mib
    printf "  tables        %.1f MiB\n", tables / mib
  }'
  # Targets: the medium, large and 10m cases within 3 x the job floor of
  # the same rounds; for the large case memory within the tables (no input file
  # mapped: max RSS is what a job scheduler meters).
  local verdict=
  if [[ $name == medium || $name == large || $name == 10m ]]; then
    verdict=$(awk -v wm="${wall[0]}" -v jm="${job[0]}" 'BEGIN {
      printf "%s wall <= 3 x job floor (%.4f s <= %.4f s)\n", (wm <= 3 * jm) ? "PASS" : "FAIL", wm, 3 * jm }')
  fi
  if [[ $name == large || $name == 10m ]]; then
    verdict+=$'\n'$(awk -v priv="$peak_private" -v rss="$peak_rss" -v tables="$tables" 'BEGIN {
      mib = 1048576
      p = 1.25 * tables + 64 * mib
      r = 1.5 * tables + 64 * mib
      printf "%s peak private <= 1.25 x tables + 64 MiB (%.1f MiB <= %.1f MiB)\n", (priv * 1024 <= p) ? "PASS" : "FAIL", priv * 1024 / mib, p / mib
      printf "%s max RSS <= 1.5 x tables + 64 MiB (%.1f MiB <= %.1f MiB)\n", (rss * 1024 <= r) ? "PASS" : "FAIL", rss * 1024 / mib, r / mib
    }')
  fi
  if [[ -n $verdict ]]; then
    echo "$verdict" | sed 's/^/  /'
    grep -q FAIL <<<"$verdict" && target_failed=1
  fi
  return 0
}

for name in "${chosen[@]}"; do
  case $name in
    record)
      dir=$(ensure_case medium)
      VARDO_BENCH_CASE=$dir "$build/bench/vardo_bench" --benchmark_filter=ElementRecord
      ;;
    *) bench_case "$name" ;;
  esac
done

[[ $run_failed -eq 0 ]] || exit 1
[[ $target_failed -eq 0 ]] || exit 3
exit 0
