#!/usr/bin/env bash
# Quality of the automatic unwrap on the corpus (bench/unwrap_corpus.sh): imports each model's without-UVs
# variant through the real worker into OUT/NAME/, measures the generated sets with tool_unwrap_quality and
# checks them with the worker's own `inspect`. Prints one JSON line per model (also kept in OUT/quality.jsonl)
# and then a table.
#   bench/unwrap_quality.sh [-w WORKER] [-c CORPUS] [-o OUT] [-t SECONDS] [NAME...]
# Defaults: WORKER build/veko-worker, CORPUS build/unwrap-corpus, OUT build/unwrap-quality, a limit of 300 s
# per import (a model over it is listed as DNF). NAMEs pick models of the corpus list; none means all.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
worker="$top/build/veko-worker"
corpus="$top/build/unwrap-corpus"
out="$top/build/unwrap-quality"
limit=300
while getopts "w:c:o:t:" option; do
  case "$option" in
    w) worker=$(realpath "$OPTARG") ;;
    c) corpus=$(realpath "$OPTARG") ;;
    o) out=$(realpath -m "$OPTARG") ;;
    t) limit="$OPTARG" ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
tool="$(dirname "$worker")/bench/tool_unwrap_quality"
[[ -x "$tool" ]] || tool="$top/build/bench/tool_unwrap_quality"
[[ -x "$tool" && -x "$worker" && -f "$corpus/corpus.tsv" ]] || {
  echo "unwrap_quality.sh: needs $worker, $tool and $corpus/corpus.tsv" >&2; exit 2; }
mkdir -p "$out"
results="$out/quality.jsonl"
: >"$results"

wanted() { [[ ${#names[@]} -eq 0 ]] && return 0; local n; for n in "${names[@]}"; do [[ "$n" == "$1" ]] && return 0; done; return 1; }
names=("$@")

while IFS=$'\t' read -r name _ _ _ file mode; do
  wanted "$name" || continue
  dir="$out/$name"
  rm -rf "$dir"
  mkdir -p "$dir"
  start=$(date +%s.%N)
  status=0
  timeout --kill-after=5 "$limit" "$worker" import "$file" quality "$dir" "$mode" >"$dir/import.out" 2>"$dir/import.err" || status=$?
  seconds=$(echo "$(date +%s.%N) - $start" | bc)
  if [[ $status -ne 0 ]]; then
    what=$([[ $status -eq 124 || $status -eq 137 ]] && echo "DNF (over ${limit} s)" || echo "import failed ($status)")
    jq -nc --arg model "$name" --arg what "$what" '{model: $model, failed: $what}' | tee -a "$results"
    continue
  fi
  summary=$(tail -n 1 "$dir/import.out")
  # inspect: every object, each generated material through its generated set.
  jq -c --arg model "$dir/model.json" --arg dir "$dir" '.data | {
      jobId: "quality", modelPath: $model, output: ($dir + "/unused"), cancelPath: ($dir + "/unused.cancel"),
      device: 0, objects: [.objects[].id], materials: [.generatedChannels | keys[] | tonumber],
      channels: .generatedChannels, resolution: 512, samples: 32, distance: 1.0, margin: 0, selfOnly: false,
      ao: false, uv: true, id: false, bits: 8}' <<<"$summary" >"$dir/inspect-job.json"
  "$worker" inspect "$dir/inspect-job.json" quality >"$dir/inspect.out"
  "$tool" "$dir/model.json" --name "$name" |
    jq -c --argjson summary "$summary" --slurpfile inspect <(tail -n 1 "$dir/inspect.out") --arg seconds "$seconds" '
      . + {importSeconds: ($seconds | tonumber | . * 100 | round / 100),
           valid: ([$inspect[0].data[].valid] | all), issueCount: ([$inspect[0].data[].issueCount] | add),
           modelTriangles: $summary.data.triangleCount}' | tee -a "$results"
done <"$corpus/corpus.tsv"

# The table: one row per model.
{
  printf 'model\ttriangles\tcharts\tuvOutside\tatlas\tatlasUse\tareaMean\tareaWorst\tangleMean\tangleWorst\tflipped\tuvDegenerate\tvalid\tissues\treproduced\timport s\n'
  jq -r 'if .failed then [.model, .failed] | @tsv else
         [.model, .triangles, .charts, .uvOutside, .atlas, (.atlasUse * 10000 | round / 100 | tostring + " %"),
          (.areaDistortionMean * 1000 | round / 1000), (.areaDistortionWorst * 1000 | round / 1000),
          (.angleDistortionMean * 1000 | round / 1000), (.angleDistortionWorst * 1000 | round / 1000),
          .flipped, .uvDegenerate, .valid, .issueCount, .reproduced, .importSeconds] | @tsv end' "$results"
} | column -t -s $'\t'
