#!/usr/bin/env bash
# The web player in headless Chromium, on an album of 30 photos of
# 6000x4000 compiled by the maker and served by python3 -m http.server:
# the page's size; Right held down (PRESSES presses 20 ms apart) from the
# last press to its photo painted, against one photo loaded and decoded on
# the same page (a step to a photo not decoded ahead), medians of ROUNDS on
# fresh pages without the browser's cache; what the held key loaded,
# aborted and decoded; and the renderer's memory after every photo once.
# The network is throttled to MBITS Mbit/s (0: not at all). With
# ORV_WEB_BEFORE=another/index.html that page plays the same album too, in
# turns with this build's, and the figures stand side by side.
#   bench/webplayer.sh [rounds] [presses] [mbits]   (after a build in build/, or ORV_BUILD)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ORV_BUILD:-$top/build}
rounds=${1:-5}
presses=${2:-12}
mbits=${3:-40}
work=$(mktemp -d /tmp/orv-bench-web.XXXXXX)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

sh "$top/tests/web/browser/install-modules.sh" "$top/tests/web/browser" "$build/tests/browser" >/dev/null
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

# The pages to measure: this build's, and (ORV_WEB_BEFORE) another build's
# index.html beside it, on the same album, in turns.
pages=(index.html)
if [ -n "${ORV_WEB_BEFORE:-}" ]; then
  cp "$ORV_WEB_BEFORE" "$work/Album/before.html"
  pages=(before.html index.html)
fi
outs=()
for turn in 1 2; do
  for p in "${pages[@]}"; do
    mkdir -p "$work/out/$p-$turn"
    NODE_PATH=$build/tests/browser/node_modules ORV_CHROMIUM=${ORV_CHROMIUM:-$(command -v chromium)} \
      node "$top/tests/web/browser/webplayer.js" bench "http://127.0.0.1:$port/Album/$p" "$work/out/$p-$turn" \
      "{\"delay\":10000,\"rounds\":$(((rounds + 1) / 2)),\"presses\":$presses,\"gap\":20,\"mbits\":$mbits,\"all\":$([ $turn = 2 ] && echo true || echo false)}"
    outs+=("$p:$work/out/$p-$turn/result.json")
  done
done
node -e '
const fs = require("fs");
const [presses, mbits, ...outs] = process.argv.slice(1);
const byPage = {};
for (const o of outs) {
  const [name, file] = [o.slice(0, o.indexOf(":")), o.slice(o.indexOf(":") + 1)];
  const r = JSON.parse(fs.readFileSync(file, "utf8"));
  const b = byPage[name] || (byPage[name] = { rounds: [], renderers: null, photos: 0 });
  b.rounds.push(...r.rounds);
  if (r.renderers) { b.renderers = r.renderers; b.photos = r.photos; }
}
const names = Object.keys(byPage);
const median = (a) => { const s = [...a].sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };
const m = (n, k) => median(byPage[n].rounds.map((x) => x[k]));
const row = (label, f) => console.log(label.padEnd(64) + names.map((n) => String(f(n)).padStart(14)).join(""));
console.log(`load average ${fs.readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}; ` +
            `${mbits > 0 ? mbits + " Mbit/s" : "unthrottled"}; medians of ${byPage[names[0]].rounds.length} rounds, the pages in turns`);
row("", (n) => n);
row(`held Right (${presses} presses 20 ms apart): last press to photo (ms)`, (n) => m(n, "held").toFixed(0));
row("one step to a photo not decoded ahead, to its photo (ms)", (n) => m(n, "single").toFixed(0));
row("the same photo loaded and decoded by hand (ms)", (n) => m(n, "direct").toFixed(0));
row("ratio held / one step (goal <= 1.2)", (n) => (m(n, "held") / m(n, "single")).toFixed(2));
row("  median of the ratios of single rounds", (n) => median(byPage[n].rounds.map((x) => x.held / x.single)).toFixed(2));
row("per held key: loads started / aborted / decoded", (n) => `${m(n, "loads")}/${m(n, "aborted")}/${m(n, "decodes")}`);
row("renderer after every photo once: resident / peak MiB (goal <= 400)", (n) => {
  const r = (byPage[n].renderers || []).reduce((a, b) => (b.rssMiB > a.rssMiB ? b : a), { rssMiB: 0, peakMiB: 0 });
  return `${r.rssMiB.toFixed(0)}/${r.peakMiB.toFixed(0)}`;
});
' "$presses" "$mbits" "${outs[@]}"
# What each round loaded and decoded, when: ORV_BENCH_KEEP=folder keeps it.
if [ -n "${ORV_BENCH_KEEP:-}" ]; then mkdir -p "$ORV_BENCH_KEEP" && cp -r "$work/out/." "$ORV_BENCH_KEEP/"; fi
