# Shared by the scripts in tools/: where things are, and the steps they have in common.
# Sourced, not run.

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${MORVELANE_BUILD_DIR:-$repo/build}

export WINEPREFIX=${MORVELANE_WINEPREFIX:-$build/wineprefix}
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No .NET or HTML engine installs in a fresh prefix.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree=;mshtml=}

# Stops the script with one line saying what failed and what to do.
fail() {
  echo "tools: $1" >&2
  exit 1
}

configure_and_build() {
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$repo" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=Release >/dev/null ||
      fail "configuring the build in $build failed; see CMake's messages above, or remove $build and try again"
  fi
  cmake --build "$build" -j "${MORVELANE_JOBS:-$(nproc)}" || fail "the build failed; see the compiler's messages above"
}

# Creates the prefix when there is none yet.
ensure_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    { wineboot --init >/dev/null 2>&1 && wineserver -w; } ||
      fail "creating the Wine prefix $WINEPREFIX failed; remove it and try again (tools/setup installs Wine)"
  fi
}

# Registers the built server in the prefix when the DLL changed since its last registration.
ensure_registered() {
  local dll="$build/Morvelane.dll" stamp="$WINEPREFIX/.morvelane-registered"
  [ -f "$dll" ] || fail "$dll is not built yet; run tools/test or tools/example to build it"
  if [ ! -f "$stamp" ] || [ "$dll" -nt "$stamp" ]; then
    wine regsvr32 /s "$(winepath -w "$dll" 2>/dev/null)" ||
      fail "registering $dll in $WINEPREFIX failed; remove the prefix and try again"
    touch "$stamp"
  fi
}

# Registers the outside components built beside the server (the registry access component)
# when their DLLs changed since their last registration.
ensure_components_registered() {
  local dll stamp
  for dll in "$build/KqRegistry.dll"; do
    stamp="$WINEPREFIX/.$(basename "$dll" .dll)-registered"
    [ -f "$dll" ] || fail "$dll is not built yet; run tools/test or tools/example to build it"
    if [ ! -f "$stamp" ] || [ "$dll" -nt "$stamp" ]; then
      wine regsvr32 /s "$(winepath -w "$dll" 2>/dev/null)" ||
        fail "registering $dll in $WINEPREFIX failed; remove the prefix and try again"
      touch "$stamp"
    fi
  done
}

# Registers the example filters (KqListingFilters.dll: its classes and their filter-registry
# entries, for *.txt files and the save format "Listing", and for *.emf and *.wmf files). Always
# registered anew: tests that clean the filter registry remove the entries.
ensure_example_filters_registered() {
  local dll="$build/KqListingFilters.dll"
  [ -f "$dll" ] || fail "$dll is not built yet; run tools/test or tools/example to build it"
  wine regsvr32 /s "$(winepath -w "$dll" 2>/dev/null)" ||
    fail "registering $dll in $WINEPREFIX failed; remove the prefix and try again"
}

# True when a wineserver serves the prefix: it runs in a folder named after the prefix's
# device and inode numbers.
prefix_server_running() {
  local name pid
  name=$(printf 'server-%x-%x' "$(stat -c %d "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")
  for pid in $(pgrep '^wineserver' || true); do
    [ "$(basename "$(readlink "/proc/$pid/cwd" 2>/dev/null)")" = "$name" ] && return 0
  done
  return 1
}

# Keeps a wineserver running for the prefix while the calling script runs, so that each Wine
# process does not start one of its own. A server that is already running (another program of
# the prefix started it) is used as it is and left alone. The one started here lingers for a
# few seconds after its last client, then ends by itself: it is never killed, so programs of
# the prefix that other users started meanwhile go on.
start_wineserver() {
  prefix_server_running && return 0
  if ! wineserver -p5 >/dev/null 2>&1 </dev/null; then
    prefix_server_running ||
      fail "starting a wineserver for $WINEPREFIX failed; check that Wine is installed (tools/setup) and the prefix is usable"
  fi
}
