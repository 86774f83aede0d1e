#!/usr/bin/env bash
# Set-up, configure, build and run every test. Exits non-zero on any failure.
#   VEKO_BUILD_TYPE=Debug scripts/test.sh   the same with the debug checks on (in build-debug/ unless
#                                           VEKO_BUILD_DIR names a folder); Release by default.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
type="${VEKO_BUILD_TYPE:-Release}"
case "$type" in
  Release) default_build="$top/build" ;;
  Debug) default_build="$top/build-debug" ;;
  *) echo "test.sh: VEKO_BUILD_TYPE must be Release or Debug, not '$type'" >&2; exit 2 ;;
esac
build="${VEKO_BUILD_DIR:-$default_build}"

bash "$top/scripts/setup.sh"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type"
cmake --build "$build" --parallel "$(nproc)"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
