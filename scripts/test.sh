#!/usr/bin/env bash
# Installs what is missing, checks the layer rule of the includes and the
# format of the sources, builds, and runs every test: first the normal build,
# then the build with AddressSanitizer and UndefinedBehaviorSanitizer.
# "scripts/test.sh default" or "scripts/test.sh asan" runs one of them only.
# "scripts/test.sh --tsan" is the ThreadSanitizer sweep instead: the rooms
# with threads, three runs (not part of the test command; see the README).
#
# The tests that run real Wine (label "wine") run once, in the default build:
# they spend their time waiting for Wine, so they run beside the other tests
# in a ctest of their own instead of taking its places. The asan build leaves
# them out. Each phase says how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
phase_start=$SECONDS
phase() {
  echo "== $1"
  phase_start=$SECONDS
}
phase_done() { echo "== $1 took $((SECONDS - phase_start)) s"; }

phase "packages"
scripts/deps.sh
phase_done "packages"
export QT_QPA_PLATFORM=offscreen
cores=$(nproc)

# The rooms whose code runs threads, for the ThreadSanitizer sweep.
tsan_programs=(hivescrub_session_tests hivescrub_walker_tests hivescrub_first_run_tests
               core_workers_tests core_start_tests forms_wizard_tests forms_initial_setup_tests
               forms_hive_scrub_form_tests software_uninstall_tests platform_system_tests)
if [ "${1:-}" = "--tsan" ]; then
  phase "tsan: configure and build"
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan --target "${tsan_programs[@]}"
  phase_done "tsan: build"
  labels="^($(IFS='|'; echo "${tsan_programs[*]}"))\$"
  failed=0
  for run in 1 2 3; do
    phase "tsan: run $run"
    log=build/tsan/tsan-run-$run.log
    ctest --preset tsan -j "$cores" -L "$labels" >"$log" 2>&1 || failed=1
    grep -E 'tests passed|tests failed' "$log" || true
    races=$(grep -c 'WARNING: ThreadSanitizer' "$log" || true)
    echo "race reports: $races (log: $log)"
    ((races == 0)) || failed=1
    grep -E '^\s+[0-9]+ - ' "$log" || true
    phase_done "tsan: run $run"
  done
  echo "== the sweep took $((SECONDS - started)) s on $cores cores"
  exit $failed
fi

phase "layer rule and format"
python3 scripts/check_includes.py
scripts/check_format.sh
phase_done "layer rule and format"
# The two builds take about 12 GB together; say so before a full disk stops
# the build half-way with a less telling error.
free_kb=$(df -Pk . | awk 'NR == 2 { print $4 }')
echo "== free disk: $((free_kb / 1024 / 1024)) GB"
((free_kb > 12 * 1024 * 1024)) || echo "warning: the default and asan builds need about 12 GB; less is free"
if command -v ccache >/dev/null; then ccache --zero-stats >/dev/null; fi
presets=("$@")
((${#presets[@]})) || presets=(default asan)
status=0
for preset in "${presets[@]}"; do
  phase "$preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  phase_done "$preset: build"
  phase "$preset: test"
  # A build made without the Wine tests (the sanitizer presets) runs its few
  # Wine-labelled tests in the one ctest: they skip there, saying why.
  wine_built=1
  grep -q '^VEXLO_WINE_TESTS:BOOL=OFF' "build/$preset/CMakeCache.txt" && wine_built=0
  if ((wine_built)) && ctest --preset "$preset" -N -L '^wine$' | grep -q 'Total Tests: [1-9]'; then
    # The Wine tests wait on Wine's server and windows most of their time:
    # they overlap in a ctest of their own (as many as Wine keeps up with),
    # while the other tests take every core.
    wine_jobs=$((cores < 4 ? 4 : cores))
    ((wine_jobs <= 8)) || wine_jobs=8
    wine_log=build/$preset/wine-tests.log
    main_log=build/$preset/tests.log
    ctest --preset "$preset" -j "$wine_jobs" -L '^wine$' >"$wine_log" 2>&1 &
    wine_pid=$!
    main_status=0
    ctest --preset "$preset" -j "$cores" -LE '^wine$' 2>&1 | tee "$main_log" || main_status=1
    ((main_status == 0)) || status=1
    wine_status=0
    wait "$wine_pid" || wine_status=1
    echo "== $preset: the Wine tests (ran beside the others):"
    if ((wine_status)); then
      cat "$wine_log"
      status=1
    else
      grep -E 'tests passed|tests failed|Total Test time|Skipped|Not Run' "$wine_log" || true
    fi
    # The run's closing lines are the summary of the whole preset.
    echo "== $preset: the other tests (above):"
    grep -E 'tests passed|tests failed|Total Test time' "$main_log" || true
  else
    ctest --preset "$preset" -j "$cores" || status=1
  fi
  phase_done "$preset: test"
  ((status == 0)) || break
done
if command -v ccache >/dev/null; then
  ccache --show-stats | grep -E '^ *(Hits|Misses):' || true
fi
echo "== everything took $((SECONDS - started)) s on $cores cores"
exit $status
