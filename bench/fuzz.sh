#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a fixed number
# of executions.   bench/fuzz.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-200000}
dir=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DORV_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" >/dev/null
for target in fuzz_inifile fuzz_photolist; do
  corpus=$(mktemp -d)
  printf '[Paths]\r\nImageList=/a.jpg,/b.jpg,\r\n[Settings]\r\nPicDelay=0x1388\r\n' > "$corpus/seed1"
  printf 'img0.jpg\r\nimg1.JPG\n\rimg2\0tail' > "$corpus/seed2"
  start=$(date +%s.%N)
  "$dir/bin/$target" -runs="$runs" -max_len=4096 -timeout=10 "$corpus" >"$corpus.log" 2>&1 \
    || { tail -30 "$corpus.log"; exit 1; }
  end=$(date +%s.%N)
  done_runs=$(grep -oE 'Done [0-9]+ runs' "$corpus.log" | grep -oE '[0-9]+' || echo "?")
  cov=$(grep -oE 'cov: [0-9]+' "$corpus.log" | tail -1)
  printf '%-16s %10s executions  %6.1f s  %s  no crash\n' "$target" "$done_runs" \
    "$(awk "BEGIN{print $end - $start}")" "$cov"
  rm -rf "$corpus" "$corpus.log"
done
