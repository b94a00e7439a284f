# Shared helpers for the run and test scripts (sourced, not run).
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

phase_start() { PHASE_NAME="$1"; PHASE_T0=$(date +%s); echo "== $PHASE_NAME"; }
phase_end()   { echo "== $PHASE_NAME took $(( $(date +%s) - PHASE_T0 )) s"; }

# configure_and_build BUILD_DIR [cmake args...]
configure_and_build() {
  local dir="$1"; shift
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
    # Paths relative to the checkout: a fresh clone elsewhere reuses the cache.
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ROOT}"
  fi
  phase_start "configure ($dir)"
  cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" "${launcher[@]}" "$@"
  phase_end
  phase_start "build ($dir)"
  # ITK and VTK translation units are memory-hungry: cap jobs at cores and at ~2 GiB each.
  local cores mem_jobs jobs
  cores=$(nproc)
  mem_jobs=$(( $(awk '/MemAvailable/ {print $2}' /proc/meminfo) / 2097152 ))
  [ "$mem_jobs" -ge 1 ] || mem_jobs=1
  jobs=$(( cores < mem_jobs ? cores : mem_jobs ))
  jobs=${QV_BUILD_JOBS:-$jobs}
  # QV_BUILD_TARGETS: build only these (space separated), not everything.
  local targets=()
  [ -z "${QV_BUILD_TARGETS:-}" ] || read -r -a targets <<<"--target $QV_BUILD_TARGETS"
  cmake --build "$ROOT/$dir" -j "$jobs" ${targets[@]+"${targets[@]}"}
  phase_end
}
