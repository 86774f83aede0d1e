#!/usr/bin/env bash
# Set-up, configure, build and run every test. Exits non-zero on any failure.
#   VEKO_BUILD_TYPE=Debug scripts/test.sh   the same with the debug checks on (in build-debug/ unless
#                                           VEKO_BUILD_DIR names a folder); Release by default.
#   VEKO_SANITIZE=address,undefined scripts/test.sh
#                                           the same built with AddressSanitizer (with its leak check) and
#                                           UndefinedBehaviorSanitizer, or one of them, into a folder of its
#                                           own (build-sanitize/, build-debug-sanitize/ with Debug, unless
#                                           VEKO_BUILD_DIR names one); any sanitizer report fails the run.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
type="${VEKO_BUILD_TYPE:-Release}"
case "$type" in
  Release) default_build="$top/build" ;;
  Debug) default_build="$top/build-debug" ;;
  *) echo "test.sh: VEKO_BUILD_TYPE must be Release or Debug, not '$type'" >&2; exit 2 ;;
esac
sanitize="${VEKO_SANITIZE:-}"
if [ -n "$sanitize" ]; then
  if ! [[ "$sanitize" =~ ^(address|undefined)(,(address|undefined))*$ ]]; then
    echo "test.sh: VEKO_SANITIZE must list address and/or undefined, separated by commas, not '$sanitize'" >&2
    exit 2
  fi
  default_build="$default_build-sanitize"
fi
build="${VEKO_BUILD_DIR:-$default_build}"

bash "$top/scripts/setup.sh"
if [ -z "$sanitize" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type"
else
  # Every report ends its process with exit code 86, which no test expects, so the test fails. Reports go to
  # files in $reports too, checked after the tests: that catches one in a worker run whose test looks only at
  # the output. (UndefinedBehaviorSanitizer writes to standard error instead when it runs beside
  # AddressSanitizer, each runtime keeping its own report file.)
  flags="-fsanitize=$sanitize -fno-sanitize-recover=all -fno-omit-frame-pointer"
  reports="$build/sanitizer-reports"
  rm -rf "$reports"
  mkdir -p "$reports"
  export ASAN_OPTIONS="detect_leaks=1:exitcode=86:log_path=$reports/report${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  export UBSAN_OPTIONS="print_stacktrace=1:exitcode=86:log_path=$reports/report${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
  # The benchmarks run no test, and the Release build already compiles them.
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DVEKO_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags"
fi
cmake --build "$build" --parallel "$(nproc)"
cd "$build"
status=0
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 || status=$?
if [ -n "$sanitize" ] && [ -n "$(ls -A "$reports")" ]; then
  for report in "$reports"/*; do
    echo "== $report"
    cat "$report"
  done
  echo "test.sh: the sanitizers reported the faults above" >&2
  exit 1
fi
exit "$status"
