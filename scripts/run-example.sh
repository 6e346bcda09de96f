#!/usr/bin/env bash
# Builds build/vardo (and build/inspect/vardo-inspect) and runs vardo on a copy of examples/plate in the one
# scratch directory build/example/ (a run rewrites COMNEL.DAT and b.UNF, so
# never on the files in the repository). Each call starts from a fresh copy
# in that same place, so runs do not pile up.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
echo "== configuring build/ (Release)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
# Both programs, so that the install that the README gives next finds
# everything it installs.
echo "== building build/vardo and build/inspect/vardo-inspect (the first build takes a few minutes)"
cmake --build build -j "$jobs" --target vardo vardo-inspect
scratch="$PWD/build/example"
rm -rf "$scratch"
mkdir -p "$scratch"
cp -p examples/plate/* "$scratch"/
echo "== running build/vardo in $scratch"
status=0
(cd "$scratch" && ../vardo) || status=$?
echo "== exit status $status"
echo "== b.UNF (one record of real64 values):"
od -A d -t d4 -N 4 "$scratch/b.UNF" | head -1
od -A d -j 4 -t f8 -w8 -v "$scratch/b.UNF" | sed '$d' | sed '$d'
echo "== rewritten COMNEL.DAT is in $scratch/COMNEL.DAT"
exit "$status"
