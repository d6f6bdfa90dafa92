#!/usr/bin/env bash
# What the builds of scripts/test cost from a fresh clone with an empty
# compiler cache: clones revision A and revision B (default: where HEAD left
# main, and HEAD) into a temporary folder, configures each as its scripts/test does and
# builds its normal build, then its asan build, without the compiler cache;
# prints each build's wall and CPU time (user + system of every program the
# build ran) side by side, with B/A ratios. Four cold builds: run it on an
# otherwise quiet machine, and compare CPU time where the machine is busy.
#   bench/build_cost.sh [rev-a [rev-b]]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
rev_a=${1:-$(git -C "$top" merge-base main HEAD)}
rev_b=${2:-HEAD}
jobs=$(nproc 2>/dev/null || echo 2)
work=$(mktemp -d /tmp/orv-bench-build.XXXXXX)
trap 'rm -rf "$work"' EXIT
export CCACHE_DISABLE=1

# build_one CLONE PRESET: prints "wall cpu" in seconds.
build_one() {
  local clone=$1 preset=$2
  (
    cd "$clone"
    if [ -f scripts/build-env ]; then
      . scripts/build-env
      orv_configure "$preset"
    else
      cmake --preset "$preset" -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
    fi
    /usr/bin/time -f "%e %U %S" -o "$clone/.time-$preset" \
      cmake --build --preset "$preset" -j "$jobs" >"$clone/.log-$preset" 2>&1 ||
      { echo "build_cost: the $preset build of $clone failed; see $clone/.log-$preset" >&2; exit 1; }
    awk '{ printf "%.0f %.0f\n", $1, $2 + $3 }' "$clone/.time-$preset"
  )
}

declare -A wall cpu
for side in a b; do
  rev=$rev_a
  [ "$side" = b ] && rev=$rev_b
  git clone -q "$top" "$work/$side"
  git -C "$work/$side" checkout -q "$(git -C "$top" rev-parse "$rev")"
  for preset in default asan; do
    read -r w c < <(build_one "$work/$side" "$preset") || true
    [ -n "${c:-}" ] || exit 1
    wall[$side-$preset]=$w
    cpu[$side-$preset]=$c
    echo "build_cost: $rev $preset: ${w} s wall, ${c} s CPU" >&2
  done
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a > 0) printf "%.2f", b / a; else printf "-" }'; }
echo "cold builds, no compiler cache, $jobs jobs, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-10s %12s %12s %8s %12s %12s %8s\n' build "CPU $rev_a" "CPU $rev_b" ratio "wall $rev_a" "wall $rev_b" ratio
for preset in default asan; do
  printf '%-10s %12s %12s %8s %12s %12s %8s\n' "$preset" "${cpu[a-$preset]}" "${cpu[b-$preset]}" \
    "$(ratio "${cpu[a-$preset]}" "${cpu[b-$preset]}")" "${wall[a-$preset]}" "${wall[b-$preset]}" \
    "$(ratio "${wall[a-$preset]}" "${wall[b-$preset]}")"
done
ca=$((cpu[a-default] + cpu[a-asan])) cb=$((cpu[b-default] + cpu[b-asan]))
wa=$((wall[a-default] + wall[a-asan])) wb=$((wall[b-default] + wall[b-asan]))
printf '%-10s %12s %12s %8s %12s %12s %8s\n' both "$ca" "$cb" "$(ratio "$ca" "$cb")" "$wa" "$wb" "$(ratio "$wa" "$wb")"
