#!/usr/bin/env bash
# The web player in headless Chromium, on an album of 30 photos of
# 6000x4000 compiled by the maker and served by python3 -m http.server:
# the page's size; Right held down (PRESSES presses 20 ms apart) from the
# last press to its photo painted, against one photo loaded and decoded on
# the same page (a step to a photo not decoded ahead), medians of ROUNDS on
# fresh pages without the browser's cache; what the held key loaded,
# aborted and decoded; and the renderer's memory after every photo once.
#   bench/webplayer.sh [rounds] [presses]     (after a build in build/, or ORV_BUILD)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ORV_BUILD:-$top/build}
rounds=${1:-5}
presses=${2:-12}
work=$(mktemp -d /tmp/orv-bench-web.XXXXXX)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

sh "$top/tests/album/browser/install-modules.sh" "$top/tests/album/browser" "$build/tests/browser" >/dev/null
# Four different 24-megapixel photos (bench_viewer's), thirty in the album.
"$build/bench/bench_viewer" --make "$work"
photos=()
for i in $(seq 0 29); do photos+=("$work/src$((i % 4)).jpg"); done
album=$(QT_QPA_PLATFORM=offscreen "$build/tests/make_album" "$work/made" --photos "${photos[@]}")
cp -a "$album" "$work/Album"
page=$(stat -c %s "$work/Album/index.html")
echo "index.html: $page bytes ($(gzip -9c "$work/Album/index.html" | wc -c) gzipped)"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work" >/dev/null 2>&1 &
server=$!
for _ in $(seq 1 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/Album/index.html')" \
    2>/dev/null && break
  sleep 0.1
done

mkdir -p "$work/out"
NODE_PATH=$build/tests/browser/node_modules ORV_CHROMIUM=${ORV_CHROMIUM:-$(command -v chromium)} \
  node "$top/tests/album/browser/webplayer.js" bench "http://127.0.0.1:$port/Album/index.html" "$work/out" \
  "{\"delay\":10000,\"rounds\":$rounds,\"presses\":$presses,\"gap\":20}"
node -e '
const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
const median = (a) => { const s = [...a].sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };
const m = (k) => median(r.rounds.map((x) => x[k]));
console.log(`load average ${require("fs").readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}, ${r.rounds.length} rounds`);
console.log(`held Right (${process.argv[2]} presses 20 ms apart): last press to its photo painted  median ${m("held").toFixed(0)} ms`);
console.log(`one step to a photo not decoded ahead, to its photo painted          median ${m("single").toFixed(0)} ms`);
console.log(`the same photo loaded and decoded by hand (fetch, createImageBitmap) median ${m("direct").toFixed(0)} ms`);
console.log(`ratio held / one step: ${(m("held") / m("single")).toFixed(2)} (median of the rounds: ${median(r.rounds.map((x) => x.held / x.single)).toFixed(2)}; goal <= 1.2)`);
console.log(`per held key: ${m("loads")} loads started, ${m("aborted")} aborted, ${m("decodes")} decoded (medians)`);
const page = r.renderers.reduce((a, b) => (b.rssMiB > a.rssMiB ? b : a), { rssMiB: 0, peakMiB: 0 });
console.log(`renderer after all ${r.photos} photos once: ${page.rssMiB.toFixed(0)} MiB resident, ${page.peakMiB.toFixed(0)} MiB at most (goal <= 400); ${r.renderers.length} renderer processes`);
' "$work/out/result.json" "$presses"
