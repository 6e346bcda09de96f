#!/usr/bin/env bash
# Runs a Windows program under wine with the settings of the project's wine
# prefix (scripts/windows-env.sh); CTest starts every test program of
# build-windows/ through it, so that ctest works without any setting.
source "$(dirname "$0")/windows-env.sh"
wineserver -p60 2>/dev/null  # kept up between the tests (fails at once when up)
exec wine "$@"
