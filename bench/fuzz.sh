#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a fixed number of
# executions from its seeds (fuzz/seeds/<target>/, made by
# fuzz/make_seeds.py) with its dictionary (fuzz/dict/<target>.dict).
# Prints per target: executions, time, coverage (libFuzzer's edges and
# features, and the lines of the reader's own source file that the final
# corpus runs, with the functions of that file it never enters), findings.
#
#   bench/fuzz.sh [-j jobs] [-k] [runs] [target...]
#
# Targets: inifile photolist jpegrisk exif bitmap wav heifboxes picturesniff
# restartcut projectfile (default: all ten).
# -j: targets run side by side (default 1). A run starts afresh from the
# seeds, or with -k from the corpus an earlier run left (0 runs then only
# measures that corpus). The corpus is left in build-fuzz/corpus/<target>/
# and what was found in build-fuzz/findings/ (the status is 1 then).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=1
keep=0
while [ $# -gt 0 ]; do
  case $1 in
    -j) jobs=$2; shift 2 ;;
    -k) keep=1; shift ;;
    *) break ;;
  esac
done
runs=${1:-200000}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(inifile photolist jpegrisk exif bitmap wav heifboxes picturesniff restartcut projectfile)

dir=build-fuzz
cov_dir=build-fuzz-cov # the same targets built to count lines, without sanitizers
for build in "$dir -DORV_FUZZ_COVERAGE=OFF" "$cov_dir -DORV_FUZZ_COVERAGE=ON"; do
  set -- $build
  CC=clang CXX=clang++ cmake -S . -B "$1" -G Ninja -DORV_FUZZ=ON "$2" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$1" >/dev/null
done
mkdir -p "$dir/findings" "$dir/corpus"
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

# The largest input each reader is given: enough for every seed and a
# little more, small enough that runs stay fast.
max_len() {
  case $1 in
    exif) echo 1024 ;;
    bitmap) echo 2048 ;;
    *) echo 4096 ;;
  esac
}

# The source file of the reader each target drives.
reader() {
  case $1 in
    inifile) echo common/IniFile.cpp ;;
    photolist) echo common/PhotoListFile.cpp ;;
    jpegrisk) echo common/JpegRisk.cpp ;;
    exif) echo common/Exif.cpp ;;
    bitmap) echo common/BitmapHeader.cpp ;;
    wav) echo audio/WavSource.cpp ;;
    heifboxes) echo maker/album/HeifFile.cpp ;;
    picturesniff) echo maker/album/PictureReader.cpp ;;
    restartcut) echo viewer/sdl/JpegDecoder.cpp ;;
    projectfile) echo maker/project/ProjectFile.cpp ;;
  esac
}

# "lines 97.5% of FILE" for the corpus, and the file's functions it never enters.
line_coverage() {
  local target=$1 corpus=$2 prof=$dir/corpus/$1.profraw
  command -v llvm-cov >/dev/null || { echo "lines ? (llvm-cov is missing: scripts/deps installs it)"; return; }
  local source
  source=$PWD/$(reader "$target")
  LLVM_PROFILE_FILE=$prof "$cov_dir/bin/fuzz_$target" -runs=0 "$corpus" >/dev/null 2>&1 || true
  llvm-profdata merge -sparse "$prof" -o "$prof.data" 2>/dev/null || { echo "lines ?"; return; }
  local report=(llvm-cov report "$cov_dir/bin/fuzz_$target" -instr-profile="$prof.data" "$source")
  local lines missed
  lines=$("${report[@]}" | awk '/^TOTAL/{print $10}')
  missed=$("${report[@]}" -show-functions | awk '$1 ~ /_Z/ && $2 == $3 {sub(/^.*:/, "", $1); print $1}' |
    c++filt | sed -e 's/(anonymous namespace):://g' \
      -e 's/std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >/std::string/g' \
      -e 's/std::basic_string_view<char, std::char_traits<char> >/std::string_view/g' |
    paste -sd ';' -)
  echo "lines $lines of $(basename "$source")${missed:+ (never entered: $missed)}"
  rm -f "$prof" "$prof.data"
}

seed() {
  local target=$1 corpus=$2
  case $target in
    inifile)
      printf '[Paths]\r\nImageList=/a.jpg,/b.jpg,\r\n[Settings]\r\nPicDelay=0x1388\r\n' > "$corpus/seed1"
      printf '[Files]\r\nBgImage=bg.jpg\r\nWavFile=\r\n[Settings]\r\nTiledBg=1\r\n' > "$corpus/seed2" ;;
    photolist)
      printf 'img0.jpg\r\nimg1.JPG\n\rimg2\0tail' > "$corpus/seed1" ;;
    *)
      cp fuzz/seeds/"$target"/* "$corpus/" ;;
  esac
}

run_target() {
  local target=$1
  local corpus=$dir/corpus/$target log=$dir/corpus/$target.log
  [ $keep -eq 1 ] || rm -rf "$corpus"
  rm -f "$dir/findings/$target"-*
  mkdir -p "$corpus"
  seed "$target" "$corpus"
  local seeds
  seeds=$(ls "$corpus" | wc -l)
  local dict=()
  [ -f "fuzz/dict/$target.dict" ] && dict=(-dict="fuzz/dict/$target.dict")
  local start end status=0
  start=$(date +%s.%N)
  # A single allocation beyond 256 MB counts as a finding, as does a hang.
  nice -n 19 "$dir/bin/fuzz_$target" -runs="$runs" -max_len="$(max_len "$target")" -timeout=10 -malloc_limit_mb=256 \
    -print_final_stats=1 -artifact_prefix="$dir/findings/$target-" "${dict[@]}" "$corpus" >"$log" 2>&1 || status=$?
  end=$(date +%s.%N)
  local executed cov ft units found lines
  lines=$(line_coverage "$target" "$corpus")
  executed=$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' || echo "?")
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1)
  units=$(ls "$corpus" | wc -l)
  found=$(find "$dir/findings" -name "$target-*" | wc -l)
  local what="no findings"
  if [ "$status" -ne 0 ] || [ "$found" -gt 0 ]; then
    what="FINDINGS: $found ($(grep -m1 -oE '(ERROR: [A-Za-z]+: [a-z-]+|runtime error: .*|deadly signal|out-of-memory.*|timeout after.*)' "$log" || echo "status $status"))"
  fi
  printf '%-10s %11s executions %8.1f s  %-20s corpus %4s -> %-5s  %s\n%10s %s\n' "$target" "$executed" \
    "$(awk "BEGIN{print $end - $start}")" "${cov:-cov: ?}" "$seeds" "$units" "$what" "" "$lines" >"$results/$target"
  cat "$results/$target"
}

for target in "${targets[@]}"; do
  [ -x "$dir/bin/fuzz_$target" ] || { echo "fuzz.sh: no target $target" >&2; exit 2; }
  run_target "$target" &
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
done
wait

echo "== $runs runs per target =="
failed=0
for target in "${targets[@]}"; do
  cat "$results/$target"
  grep -q FINDINGS "$results/$target" && failed=1
done
exit $failed
