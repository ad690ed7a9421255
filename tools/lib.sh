# Shared by the scripts in tools/: where things are, and the steps they have in common.
# Sourced, not run.

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${MORVELANE_BUILD_DIR:-$repo/build}

export WINEPREFIX=${MORVELANE_WINEPREFIX:-$build/wineprefix}
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No .NET or HTML engine installs in a fresh prefix.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree=;mshtml=}

configure_and_build() {
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$repo" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$build" -j "$(nproc)"
}

# Creates the prefix when there is none yet.
ensure_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot --init >/dev/null 2>&1
    wineserver -w
  fi
}

# Registers the built server in the prefix when the DLL changed since its last registration.
ensure_registered() {
  local dll="$build/Morvelane.dll" stamp="$WINEPREFIX/.morvelane-registered"
  [ -f "$dll" ] || { echo "tools: $dll is not built yet" >&2; return 1; }
  if [ ! -f "$stamp" ] || [ "$dll" -nt "$stamp" ]; then
    wine regsvr32 /s "$(winepath -w "$dll" 2>/dev/null)" || { echo "tools: regsvr32 failed" >&2; return 1; }
    touch "$stamp"
  fi
}

# Keeps one wineserver running for the prefix until the calling script ends.
start_wineserver() {
  wineserver -p >/dev/null 2>&1 </dev/null
  trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
}
