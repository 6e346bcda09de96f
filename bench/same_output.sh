#!/usr/bin/env bash
# Checks that two builds of the program give the same outputs, byte for
# byte, on the benchmark cases: b.UNF, COMNEL.DAT and the standard output.
# The order of the assembly's floating-point operations is part of the
# result, so every change made for speed is checked against a reference
# build (for example one made from main) before it is kept.
#
#   bash bench/same_output.sh REFERENCE_PROGRAM [PROGRAM] [small] [medium] [large] [sparse]
#                             [10m] [spreadN]
#
# PROGRAM defaults to the Release build in build-release/ (built here);
# without case names every case is checked. The cases come from the
# cache that run.sh fills (run it once first). Exit status 0 when every
# output is identical, 1 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/vardo-bench

[[ $# -ge 1 ]] || { sed -n '2,14p' "$0"; exit 2; }
reference=$(realpath "$1"); shift
program=
is_case() { [[ $1 =~ ^(small|medium|large|sparse|10m|spread[1-9][0-9]*)$ ]]; }
if [[ $# -gt 0 ]] && ! is_case "$1"; then
  program=$(realpath "$1"); shift
fi
if [[ -z $program ]]; then
  cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DVARDO_BENCH=ON >/dev/null
  cmake --build build-release -j2 --target vardo >/dev/null
  program=$repo/build-release/vardo
fi
cases=("$@")
[[ ${#cases[@]} -gt 0 ]] || cases=(small medium large sparse)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vardo-same.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Runs one program on a fresh copy of the case; the outputs stay in $2.
run_in() {
  local dir=$1 out=$2 prog=$3 file
  mkdir -p "$out"
  for file in "$dir"/*; do
    case $(basename "$file") in
      COMNEL.DAT|b.UNF) cp "$file" "$out/" ;;
      case.info) ;;
      *) ln "$file" "$out/" 2>/dev/null || cp "$file" "$out/" ;;
    esac
  done
  (cd "$out" && "$prog" >stdout.txt 2>stderr.txt) || echo "exit status $? in $out" >&2
}

status=0
for name in "${cases[@]}"; do
  dir=$(find "$cache" -maxdepth 1 -type d -name "$name-*" ! -name '*.partial' | head -1)
  if [[ -z $dir || ! -f $dir/.complete ]]; then
    echo "$name: no cached case (run bash bench/run.sh $name first)" >&2
    status=1
    continue
  fi
  run_in "$dir" "$scratch/$name-reference" "$reference"
  run_in "$dir" "$scratch/$name-program" "$program"
  for file in b.UNF COMNEL.DAT stdout.txt; do
    if cmp -s "$scratch/$name-reference/$file" "$scratch/$name-program/$file"; then
      echo "$name: $file identical"
    else
      echo "$name: $file DIFFERS"
      status=1
    fi
  done
  rm -rf "$scratch/$name-reference" "$scratch/$name-program"
done
exit $status
