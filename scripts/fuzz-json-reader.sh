#!/usr/bin/env bash
# Builds the JSON reader's libFuzzer target with clang (address and undefined-behaviour sanitizers) and runs
# it for the given number of seconds (default 60). Not part of CI.
#   scripts/fuzz-json-reader.sh [seconds] [extra libFuzzer arguments...]
# Crashing inputs are left in build-fuzz/ as crash-*; the corpus grows in build-fuzz/corpus/.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds="${1:-60}"
shift || true
out="$top/build-fuzz"
mkdir -p "$out/corpus"

sources=(
  "$top/fuzz/fuzz_json_reader.cpp"
  "$top/src/job/options_reader.cpp"
  "$top"/src/support/*.cpp
)
clang++ -std=c++20 -O1 -g -fno-omit-frame-pointer -ffp-contract=off \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$top/src" "${sources[@]}" -o "$out/fuzz_json_reader"

# Seed inputs: a few documents of every shape.
printf '%s' '{"jobId":"j","modelPath":"m","output":"o","cancelPath":"c","device":0,"objects":[1],"materials":[0],"channels":{"2":1},"resolution":1024,"samples":64,"distance":2.5,"margin":4,"selfOnly":false,"ao":true,"uv":false,"id":false,"bits":16}' >"$out/corpus/seed-job"
printf '%s' '[{"a":[1,-2,3.5e-7,"x\u00e9\ud83d\ude00",null,true,false,{}]},[[[]]],18446744073709551616,-0]' >"$out/corpus/seed-value"
printf '%s' '["j","m","o","c",0,[],[],{},1,1,null,null,null,null,null,null,null,false,null,null,1,1,false,false,false,false,false,false,false,false,false,8]' >"$out/corpus/seed-array"

cd "$out"
./fuzz_json_reader -max_total_time="$seconds" -max_len=4096 -timeout=10 "$@" corpus
