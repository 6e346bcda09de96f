#!/usr/bin/env bash
# Runs a Windows program under wine with the settings of the project's wine
# prefix (scripts/windows-env.sh); CTest starts every test program of
# build-windows/ through it, so that ctest works without any setting.
source "$(dirname "$0")/windows-env.sh"
start_wine
# Without address randomization. This wine has no preloader to hold the
# addresses Windows fixes (the shared user data at 0x7ffe0000 among them)
# before the system lays a new process out, so a program started by a test
# program now and then finds one taken and ends before its start is done:
# "failed to map the shared user data: c0000018", and the test sees its
# CreateProcess refused with 1359 (or a run that ends with 0 and says
# nothing). The same layout every time takes the chance away; the setting
# is inherited by every program the test program starts.
exec setarch "$(uname -m)" -R wine "$@"
