#!/usr/bin/env bash
# Installs the build to a fresh temporary prefix and checks that the program
# and the inspector and every manual page land where the shell and man look for them.
#   install_check.sh CMAKE BUILD_DIR SOURCE_DIR VERSION PAGE...
set -euo pipefail
cmake=$1
build=$2
source=$3
version=$4
shift 4
prefix=$(mktemp -d "${TMPDIR:-/tmp}/vardo-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
status=0
if [[ ! -x $prefix/bin/vardo ]]; then
  echo "missing: $prefix/bin/vardo"
  status=1
elif [[ $("$prefix/bin/vardo" --version) != "vardo $version"$'\r' ]]; then
  echo "$prefix/bin/vardo --version does not print vardo $version"
  status=1
fi
if [[ ! -x $prefix/bin/vardo-inspect ]]; then
  echo "missing: $prefix/bin/vardo-inspect"
  status=1
elif ! "$prefix/bin/vardo-inspect" --help | grep -q '^usage: vardo-inspect'; then
  echo "$prefix/bin/vardo-inspect --help does not print its usage"
  status=1
fi
for page in "$@"; do
  installed=$prefix/share/man/man1/$(basename "$page")
  if ! cmp -s "$installed" "$source/$page"; then
    echo "missing or not the page of the source tree: $installed"
    status=1
  fi
done
exit "$status"
