#!/usr/bin/env bash
# The README's first command and those that follow it, as a new user meets
# them on a fresh copy of the source tree, in the README's order: the example
# built and run, the runs in build/example/, the install, the inspector.
# Keep it in step with the README's commands.
#   readme_commands.sh SOURCE_DIR VERSION
set -euo pipefail
source=$1
version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/vardo-readme-XXXXXX")
trap 'rm -rf "$work"' EXIT
# The tracked files only, as a clone has them (no build directories).
tar -C "$source" --exclude='./build*' --exclude='./.git' -cf - . | tar -C "$work" -xf -
mkdir "$work/tree-prefix" "$work/home"
cd "$work"
fail() {
  echo "README command failed: $*"
  exit 1
}

# Two commands: the first one.
bash scripts/run-example.sh >run-example.log 2>&1 || { cat run-example.log; fail "bash scripts/run-example.sh"; }

# Running a case, in build/example.
cd build/example
../vardo --help | grep -q '^Usage: vardo' || fail "../vardo --help"
[[ $(../vardo --version) == "vardo $version"$'\r' ]] || fail "../vardo --version"
../vardo >/dev/null || fail "../vardo"

# Installing: back to the top of the checkout, to a prefix of our own.
cd ../..
[[ -f README.md ]] || fail "cd ../.. does not lead to the top of the checkout"
prefix=$work/tree-prefix
cmake --install build --prefix "$prefix" >install.log 2>&1 || { cat install.log; fail "cmake --install build"; }
[[ $("$prefix/bin/vardo" --version) == "vardo $version"$'\r' ]] || fail "installed vardo --version"
[[ -f $prefix/share/man/man1/vardo.1 && -f $prefix/share/man/man1/vardo-inspect.1 ]] || fail "installed pages"

# Looking inside a case, in build/example.
cd build/example
inspect=../inspect/vardo-inspect
"$inspect" dump b.UNF | grep -q '^6 4 2 3$' || fail "vardo-inspect dump b.UNF"
"$inspect" dump --frames nei.unf >/dev/null || fail "vardo-inspect dump --frames nei.unf"
{ mkdir -p old && cp b.UNF old/ && ../vardo >/dev/null; } || fail "mkdir -p old && cp b.UNF old/ && ../vardo"
"$inspect" compare b.UNF old/b.UNF --tolerance 1e-12 >/dev/null || fail "vardo-inspect compare"
"$inspect" check >/dev/null || fail "vardo-inspect check"
"$inspect" check ../../examples/plate >/dev/null || fail "vardo-inspect check ../../examples/plate"
[[ $("$inspect" --version) == "vardo-inspect $version" ]] || fail "vardo-inspect --version"
cd ../..

# Your own case and a suite's step loop: every sh block of that section, as
# written, in its order, from the top of the checkout. The batch file and
# the wine commands need the Windows build: run when it is there.
section=$(awk '/^## Your own case and a suite/ { on = 1; next } /^## / { on = 0 } on' README.md)
blocks=$(printf '%s\n' "$section" | awk '/^```sh$/ { on = 1; n++; next } /^```$/ { on = 0 } on { print > ("block" n ".sh") }
                                         END { print n }')
[[ $blocks -ge 5 ]] || fail "the sh blocks of the README's section on a suite"
for n in $(seq 1 "$blocks"); do
  if grep -q 'wine' "block$n.sh" && [[ ! -f $source/build-windows/vardo.exe ]] ; then
    echo "skipped README block $n: no build-windows/vardo.exe"
    continue
  fi
  if grep -q 'LastTest.log' "block$n.sh"; then
    # The log of the suite's run: this test runs inside it.
    # The log of the suite's run, which is LastTest.log.tmp while this test
    # runs inside it.
    log=$source/build-test/Testing/Temporary/LastTest.log
    [[ -f $log ]] || log=$log.tmp
    if ! grep -q ': Skipped$' "$log" 2>/dev/null; then echo "skipped README block $n: no skipped test in $log"; continue; fi
    mkdir -p build-test/Testing/Temporary && cp "$log" build-test/Testing/Temporary/LastTest.log
  fi
  if [[ -f $source/build-windows/vardo.exe ]]; then mkdir -p build-windows && cp "$source/build-windows/vardo.exe" build-windows/; fi
  HOME=$work/home bash -euo pipefail "block$n.sh" >"block$n.log" 2>&1 || { cat "block$n.sh" "block$n.log"; fail "README block $n"; }
done
grep -q '^step 5: *BMAX = *90.00000 *$' block2.log || { cat block2.log; fail "the step loop's BMAX lines"; }
[[ $(head -1 build/example/steps.csv) == file,equations,bmax,* && -s build/example/steps.svg ]] || fail "summary --svg"
echo "every README command worked"
