#!/usr/bin/env bash
# The manual page of vardo-inspect renders with groff's man macros and every
# warning on without a line of output and has the sections of every page;
# an install to a fresh temporary prefix puts the program and the page where
# the shell and man look for them.
#   man_page_and_install_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -euo pipefail
cmake=$1
build=$2
source=$3
page=$source/man/vardo-inspect.1

if ! command -v groff >/dev/null; then
  echo "groff is missing (Debian package groff-base)"
  exit 1
fi
render() { groff -man -ww -z "$@" 2>&1; }
# groff exits 0 even when it warns: only its output tells. Make sure it does
# tell here, on a page with an unknown macro.
if [[ -z $(printf '.TH X 1\n.SH NAME\nx \\- y\n.XX\n' | render) ]]; then
  echo "groff gives no warning for an unknown macro: the lint would see nothing"
  exit 1
fi
warnings=$(render "$page")
if [[ -n $warnings ]]; then
  echo "$warnings"
  exit 1
fi
for section in NAME SYNOPSIS DESCRIPTION FILES ENVIRONMENT "EXIT STATUS" SIGNALS EXAMPLES "SEE ALSO"; do
  if ! grep -q "^\.SH \"\?$section\"\?\$" "$page"; then
    echo "$page: no section $section"
    exit 1
  fi
done

prefix=$(mktemp -d "${TMPDIR:-/tmp}/vardo-inspect-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
status=0
if [[ ! -x $prefix/bin/vardo-inspect ]]; then
  echo "missing: $prefix/bin/vardo-inspect"
  status=1
elif ! "$prefix/bin/vardo-inspect" --help | grep -q '^usage: vardo-inspect'; then
  echo "$prefix/bin/vardo-inspect --help does not print its usage"
  status=1
fi
if ! cmp -s "$prefix/share/man/man1/vardo-inspect.1" "$page"; then
  echo "missing or not the page of the source tree: $prefix/share/man/man1/vardo-inspect.1"
  status=1
fi
exit "$status"
