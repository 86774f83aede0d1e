#!/usr/bin/env bash
# Stage times and peak memory of a 4096², 16-bit, margin-16 bake of uv, id, normal, worldNormal and position
# for one material carrying a generated 1M-triangle model, run RUNS times (default 5) in fresh processes.
#   bench/bake_stages.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${1:-$top/build}"
work="${2:-${TMPDIR:-/tmp}/veko-bake-stages}"
runs="${RUNS:-5}"

cmake --build "$build" --target tool_generate_model tool_bake_stages >/dev/null
if [[ ! -f "$work/model.json" ]]; then
  "$build/bench/tool_generate_model" --triangles 1000000 --materials 1 --out "$work"
fi
for ((i = 1; i <= runs; i++)); do
  echo "== run $i"
  rm -rf "$work/out"
  "$build/bench/tool_bake_stages" --model "$work/model.json" --out "$work/out"
done
