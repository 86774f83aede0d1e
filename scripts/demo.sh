#!/usr/bin/env bash
# Demo: set-up, build, import the bundled workbench sample, then bake it with the example job
# samples/workbench-job.json. Outputs go to out/demo (or the folder given as the first argument); the raw
# event lines of both commands are kept there as import-events.jsonl and bake-events.jsonl.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${VEKO_BUILD_DIR:-$top/build}"
out=$(mkdir -p "${1:-$top/out/demo}" && cd "${1:-$top/out/demo}" && pwd)
worker="$build/veko-worker"
show="$top/scripts/demo-progress.py"
started=$SECONDS

bash "$top/scripts/setup.sh"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target veko-worker

echo
echo "== import: samples/workbench.obj -> $out/import"
rm -rf "$out/import"
set +e
"$worker" import "$top/samples/workbench.obj" demo-import "$out/import" | python3 "$show" "$out/import-events.jsonl"
status=("${PIPESTATUS[@]}")
set -e
if [ "${status[0]}" -ne 0 ] || [ "${status[1]}" -ne 0 ]; then
  echo "demo: the import did not succeed (see $out/import-events.jsonl)" >&2
  exit 1
fi

# The example job with its three paths pointed into this run's folder; everything else is baked as written.
# The sample names the materials and UV sets that the import of the workbench chooses: check that it still
# does, so the sample cannot drift from the model.
python3 - "$top/samples/workbench-job.json" "$out" <<'PY'
import json, sys
sample, out = sys.argv[1], sys.argv[2]
with open(sample, encoding="utf-8") as f:
    job = json.load(f)
summary = None
with open(f"{out}/import-events.jsonl", encoding="utf-8") as events:
    for line in events:
        event = json.loads(line)
        if event.get("type") == "result":
            summary = event["data"]
chosen = {str(m["id"]): m["selectedChannel"] for m in summary["materials"]}
if job["channels"] != chosen or sorted(job["materials"]) != sorted(int(k) for k in chosen):
    sys.exit(f"demo: {sample} names materials or UV sets {job['channels']} but the import chose {chosen}")
job["modelPath"] = summary["meshPath"]
job["output"] = f"{out}/bake"
job["cancelPath"] = f"{out}/bake.cancel"
with open(f"{out}/bake-job.json", "w", encoding="utf-8") as f:
    json.dump(job, f, ensure_ascii=False, indent=2)
with open(f"{out}/material-names.json", "w", encoding="utf-8") as f:
    json.dump({str(m["id"]): m["name"] for m in summary["materials"]}, f, ensure_ascii=False)
PY

echo
echo "== bake: $out/bake-job.json -> $out/bake"
rm -rf "$out/bake" "$out/bake.cancel"
set +e
"$worker" bake "$out/bake-job.json" demo-bake |
  python3 "$show" "$out/bake-events.jsonl" --names "$out/material-names.json"
status=("${PIPESTATUS[@]}")
set -e
rm -f "$out/material-names.json"
if [ "${status[0]}" -ne 0 ] || [ "${status[1]}" -ne 0 ]; then
  echo "demo: the bake did not succeed (see $out/bake-events.jsonl)" >&2
  exit 1
fi

echo
echo "Outputs in $out:"
echo "  import/model.json          the imported model, read by bake jobs"
echo "  import/preview.{bin,json}  geometry for a 3D preview"
echo "  bake/*.png                 the maps"
echo "  bake/result.json           what was written; also material-colors.json, bake-manifest.json"
echo "  bake-job.json              the job baked: samples/workbench-job.json with its paths set"
echo "  *-events.jsonl             every event line the worker printed (import and bake)"
echo "Demo finished in $((SECONDS - started)) s (set-up and build included)."
