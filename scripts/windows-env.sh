# Sourced by the scripts that run Windows programs under wine: one wine prefix
# in the cache, a quiet wine, no crash debugger, and the wine server kept up
# so that each program starts in a fraction of a second.
VARDO_WINDOWS_CACHE=${VARDO_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vardo-windows}
export WINEPREFIX=${WINEPREFIX:-$VARDO_WINDOWS_CACHE/wine}
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko install prompt when the prefix is made, no menu entries.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml,winemenubuilder.exe=d}
unset DISPLAY

start_wine() {
  mkdir -p "$VARDO_WINDOWS_CACHE"
  if [[ ! -f $WINEPREFIX/.vardo-ready ]]; then
    echo "build-windows: making the wine prefix $WINEPREFIX" >&2
    wineboot --init </dev/null >/dev/null 2>&1 || true
    wineserver -w
    # A program that crashes ends with its exception code at once; no
    # debugger is started and no dialog waits for an answer.
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
         /v Debugger /d '' /f >/dev/null 2>&1
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
         /v Auto /d 1 /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
         >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.vardo-ready"
  fi
  # The server stays up between the tests' programs, and ends by itself a
  # minute after the last one (one already running is used as it is; the
  # call fails at once then). A new server's background programs start
  # with the first program: they are started here, holding no stream of
  # the caller's, so that nothing waits for them to close it.
  if wineserver -p60 </dev/null >/dev/null 2>&1; then
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  fi
}
