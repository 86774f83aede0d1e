#!/usr/bin/env bash
# Import time of the corpus (bench/unwrap_corpus.sh) through the real worker, without UVs (the unwrap runs)
# and with them (it does not), pinned to 4 and to 8 CPUs with taskset. Prints one row per model and CPU count:
# the median wall time of each variant, their ratio, the peak resident memory of each, the 1-minute load
# average before the row, and whether the model.json written without UVs came out byte-identical on every
# CPU count (the unwrap must not depend on it). Rows are also kept in OUT/curve.tsv.
#   bench/unwrap_curve.sh [-w WORKER] [-c CORPUS] [-o OUT] [-t SECONDS] [-r REPEATS] [-p "4:0-3 8:0-7"] [NAME...]
# Defaults: WORKER build/veko-worker, CORPUS build/unwrap-corpus, OUT build/unwrap-curve, 300 s per import (a
# run over it is DNF, and the variant is not repeated), 1 repeat, the CPU sets shown. NAMEs pick models.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
worker="$top/build/veko-worker"
corpus="$top/build/unwrap-corpus"
out="$top/build/unwrap-curve"
limit=300
repeats=1
cpu_sets="4:0-3 8:0-7"
while getopts "w:c:o:t:r:p:" option; do
  case "$option" in
    w) worker=$(realpath "$OPTARG") ;;
    c) corpus=$(realpath "$OPTARG") ;;
    o) out=$(realpath -m "$OPTARG") ;;
    t) limit="$OPTARG" ;;
    r) repeats="$OPTARG" ;;
    p) cpu_sets="$OPTARG" ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[[ -x "$worker" && -f "$corpus/corpus.tsv" ]] || { echo "unwrap_curve.sh: needs $worker and $corpus/corpus.tsv" >&2; exit 2; }
names=("$@")
wanted() { [[ ${#names[@]} -eq 0 ]] && return 0; local n; for n in "${names[@]}"; do [[ "$n" == "$1" ]] && return 0; done; return 1; }
mkdir -p "$out"
table="$out/curve.tsv"
printf 'model\ttriangles\tcpus\twithout s\twith s\tratio\twithout MB\twith MB\tload1\tsame UVs\n' | tee "$table"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# run CPUS FILE MODE DIR: one import; prints "seconds peak_kB", or "DNF" / "FAIL".
run() {
  local cpus=$1 file=$2 mode=$3 dir=$4 status=0
  rm -rf "$dir"
  taskset -c "$cpus" /usr/bin/time -f '%e %M' -o "$dir.time" \
    timeout -s KILL "$limit" "$worker" import "$file" curve "$dir" "$mode" >"$dir.out" 2>"$dir.err" || status=$?
  if [[ $status -eq 0 ]]; then tail -n 1 "$dir.time"
  elif [[ $status -eq 124 || $status -eq 137 ]]; then echo DNF
  else echo FAIL; fi
}

# measure CPUS FILE MODE DIR: the median over the repeats, "seconds peak_kB" (or DNF / FAIL at once).
measure() {
  local times=() peaks=() result i
  for ((i = 0; i < repeats; ++i)); do
    result=$(run "$@")
    [[ "$result" == DNF || "$result" == FAIL ]] && { echo "$result"; return; }
    times+=("${result% *}")
    peaks+=("${result#* }")
  done
  echo "$(printf '%s\n' "${times[@]}" | median) $(printf '%s\n' "${peaks[@]}" | median)"
}

while IFS=$'\t' read -r name triangles with_file with_mode without_file without_mode; do
  wanted "$name" || continue
  hashes=()
  rows=()
  for entry in $cpu_sets; do
    count=${entry%%:*}
    set=${entry#*:}
    load=$(cut -d' ' -f1 /proc/loadavg)
    without=$(measure "$set" "$without_file" "$without_mode" "$out/$name-without")
    if [[ -f "$out/$name-without/model.json" && "$without" != DNF && "$without" != FAIL ]]; then
      hashes+=("$(sha256sum <"$out/$name-without/model.json" | cut -c1-16)")
      [[ "$triangles" == - ]] && triangles=$(tail -n 1 "$out/$name-without.out" | jq '.data.triangleCount')
    fi
    with=$(measure "$set" "$with_file" "$with_mode" "$out/$name-with")
    ratio=-
    if [[ "$without" != DNF && "$without" != FAIL && "$with" != DNF && "$with" != FAIL ]]; then
      ratio=$(awk -v a="${without% *}" -v b="${with% *}" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }')
    fi
    field() { [[ "$1" == DNF || "$1" == FAIL ]] && echo "$1" || echo "$1" | awk -v k="$2" '{ printf (k == 1 ? "%.2f" : "%.0f"), (k == 1 ? $1 : $2 / 1024) }'; }
    rows+=("$(printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s' "$name" "$triangles" "$count" "$(field "$without" 1)" \
      "$(field "$with" 1)" "$ratio" "$(field "$without" 2)" "$(field "$with" 2)" "$load")")
  done
  same=-
  if [[ ${#hashes[@]} -gt 1 ]]; then
    same=yes
    for h in "${hashes[@]}"; do [[ "$h" == "${hashes[0]}" ]] || same=NO; done
  fi
  for row in "${rows[@]}"; do printf '%s\t%s\n' "$row" "$same" | tee -a "$table"; done
done <"$corpus/corpus.tsv"
