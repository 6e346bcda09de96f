#!/usr/bin/env bash
# Lints one manual page: it must render with groff's man macros and every
# warning on without a single line of output, have the sections every page
# has, and name this build's version in its header.
#   man_page_lint.sh PAGE VERSION
set -euo pipefail
page=$1
version=$2
if ! command -v groff >/dev/null; then
  echo "groff is missing (Debian package groff-base; scripts/test.sh installs it)"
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
header=$(grep -m1 '^\.TH ' "$page" || true)
if [[ $header != *"\"vardo $version\""* ]]; then
  echo "$page: the .TH line does not name \"vardo $version\": $header"
  exit 1
fi
