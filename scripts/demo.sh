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

# Bake every material of every object, with the UV set the import chose for each, at 1024².
python3 - "$out" <<'PY'
import json, sys
out = sys.argv[1]
summary = None
with open(f"{out}/import-events.jsonl", encoding="utf-8") as events:
    for line in events:
        event = json.loads(line)
        if event["type"] == "result":
            summary = event["data"]
job = {
    "jobId": "demo-bake",
    "modelPath": summary["meshPath"],
    "output": f"{out}/bake",
    "cancelPath": f"{out}/bake.cancel",
    "device": 0,
    "objects": [o["id"] for o in summary["objects"]],
    "materials": [m["id"] for m in summary["materials"]],
    "channels": {str(m["id"]): m["selectedChannel"] for m in summary["materials"]},
    "resolution": 1024,
    "samples": 64,
    "distance": 1.0,
    "margin": 8,
    "selfOnly": False,
    "ao": True,
    "uv": True,
    "id": True,
    "normal": True,
    "worldNormal": True,
    "position": True,
    "thickness": True,
    "curvature": True,
    "bits": 8,
}
with open(f"{out}/bake-job.json", "w", encoding="utf-8") as f:
    json.dump(job, f, ensure_ascii=False)
PY

echo "== bake: $out/bake-job.json -> $out/bake"
rm -rf "$out/bake"
"$worker" bake "$out/bake-job.json" demo-bake | tee "$out/bake-events.jsonl" | cut -c1-160
if ! tail -n 1 "$out/bake-events.jsonl" | grep -q '"type":"result"'; then
  echo "demo: the bake did not succeed" >&2
  exit 1
fi

echo
echo "Outputs:"
echo "  model record:   $out/import/model.json"
echo "  preview:        $out/import/preview.bin, $out/import/preview.json"
echo "  import events:  $out/import-events.jsonl"
echo "  maps:           $out/bake/*.png"
echo "  bake records:   $out/bake/result.json, $out/bake/material-colors.json, $out/bake/bake-manifest.json"
echo "  bake events:    $out/bake-events.jsonl"
