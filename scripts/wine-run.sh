#!/usr/bin/env bash
# Runs a Windows program under wine with the settings of the project's wine
# prefix (scripts/windows-env.sh); CTest starts every test program of
# build-windows/ through it, so that ctest works without any setting.
source "$(dirname "$0")/windows-env.sh"
start_wine
exec wine "$@"
