#!/usr/bin/env bash
# Demo: set-up, build, import the bundled workbench sample, then bake it. Outputs go to out/demo (or the
# folder given as the first argument).
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${VEKO_BUILD_DIR:-$top/build}"
out=$(mkdir -p "${1:-$top/out/demo}" && cd "${1:-$top/out/demo}" && pwd)
worker="$build/veko-worker"

bash "$top/scripts/setup.sh"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target veko-worker

echo "== import: samples/workbench.obj -> $out/import"
rm -rf "$out/import"
"$worker" import "$top/samples/workbench.obj" demo-import "$out/import" | tee "$out/import-events.jsonl"
if ! tail -n 1 "$out/import-events.jsonl" | grep -q '"type":"result"'; then
  echo "demo: the import did not succeed" >&2
  exit 1
fi

# ---- BAKE STEP: to be completed once the bake command exists -----------------------------------------
# Write a job file naming "$out/import/model.json" as modelPath and "$out/bake" as output, select the maps,
# then run:  "$worker" bake "$out/bake-job.json" demo-bake | tee "$out/bake-events.jsonl"
# ---------------------------------------------------------------------------------------------------------

echo
echo "Outputs:"
echo "  model record:   $out/import/model.json"
echo "  preview:        $out/import/preview.bin, $out/import/preview.json"
echo "  import events:  $out/import-events.jsonl"
