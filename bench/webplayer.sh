#!/usr/bin/env bash
# The web player in headless Chromium: the page's size, the time from the
# click on "Play the album" to the first photo painted (the album's delay is
# 4000 ms: the first photo comes one delay after the click), and the time
# from Right to the next photo painted, per photo; medians of ROUNDS.
#   bench/webplayer.sh [rounds]        (after a build in build/, or ORV_BUILD)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ORV_BUILD:-$top/build}
rounds=${1:-7}
work=$(mktemp -d /tmp/orv-bench-web.XXXXXX)
trap 'rm -rf "$work"' EXIT

sh "$top/tests/album/browser/install-modules.sh" "$top/tests/album/browser" "$build/tests/browser" >/dev/null
album=$(QT_QPA_PLATFORM=offscreen "$build/tests/make_album" "$work/made")
cp -a "$album" "$work/Album"
page=$(stat -c %s "$work/Album/index.html")
data=$(stat -c %s "$work/Album/showdata.js")
echo "index.html: $page bytes ($(gzip -9c "$work/Album/index.html" | wc -c) gzipped); showdata.js: $data bytes (5 photos)"

mkdir -p "$work/out"
NODE_PATH=$build/tests/browser/node_modules ORV_CHROMIUM=${ORV_CHROMIUM:-$(command -v chromium)} \
  node "$top/tests/album/browser/webplayer.js" measure "file://$work/Album/index.html" "$work/out" \
  "{\"delay\":4000,\"rounds\":$rounds}"
node -e '
const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
const median = (a) => { const s = [...a].sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };
const click = median(r.rounds.map((x) => x.clickToPainted));
console.log(`click to first photo painted: median ${click.toFixed(0)} ms = delay 4000 ms + ${(click - 4000).toFixed(0)} ms (${r.rounds.length} rounds)`);
r.rounds[0].steps.forEach((s, i) => {
  console.log(`Right to ${s.photo} painted: median ${median(r.rounds.map((x) => x.steps[i].painted)).toFixed(0)} ms`);
});
' "$work/out/result.json"
