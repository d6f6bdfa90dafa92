#!/usr/bin/env bash
# What each browser shows of the JPEGs at the edges of the album's one JPEG
# rule (common/JpegShowRule.h; files by bench_jpegedges): each file fetched
# and decoded as the web page does it (createImageBitmap, then scaled), and
# through an image element as from a folder; ok with its size, or why not,
# and the time. Chromium always; Firefox (firefox-esr) and WebKitGTK
# (gir1.2-webkit2-4.1, python3-gi; on DISPLAY) when installed.
#   bench/jpeg_players.sh          (after a build in build/, or ORV_BUILD)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ORV_BUILD:-$top/build}
work=$(mktemp -d /tmp/orv-bench-jpeg.XXXXXX)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

"$build/bench/bench_jpegedges" "$work"
files=$(cd "$work" && ls *.jpg | sort -V | paste -sd, -)

cat > "$work/probe.html" <<'HTML'
<!doctype html><html><body><script>
var files = decodeURIComponent(location.hash.slice(1)).split(',');
function fit(w, h) { var s = Math.min(1, 960 / w, 540 / h); return [Math.max(1, Math.round(w * s)), Math.max(1, Math.round(h * s))]; }
function shown(full, w, h) {
  var f = fit(w, h);
  return createImageBitmap(full, { resizeWidth: f[0], resizeHeight: f[1], resizeQuality: 'medium' }).then(function (b) {
    var c = document.createElement('canvas'); c.width = b.width; c.height = b.height;
    c.getContext('2d').drawImage(b, 0, 0); b.close();
    return 'ok ' + w + 'x' + h;
  });
}
function fetched(name) {
  return fetch(name).then(function (r) { return r.blob(); }).then(function (b) { return createImageBitmap(b); })
    .then(function (full) { return shown(full, full.width, full.height).finally(function () { full.close(); }); });
}
function element(name) {
  var img = new Image(); img.src = name;
  return img.decode().then(function () { return shown(img, img.naturalWidth, img.naturalHeight); });
}
function say(text) { return fetch('/report', { method: 'POST', body: text }); }
(async function () {
  for (var name of files) {
    var t0 = performance.now(), a, b;
    try { a = await fetched(name); } catch (e) { a = 'FAIL ' + e.name; }
    try { b = await element(name); } catch (e) { b = 'FAIL ' + e.name; }
    await say(name + '\t' + a + '\t' + b + '\t' + Math.round(performance.now() - t0) + ' ms');
  }
  await say('DONE');
})();
</script></body></html>
HTML

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 - "$port" "$work" >> "$work/said.txt" <<'PY' &
import http.server, os, sys
os.chdir(sys.argv[2])
class Handler(http.server.SimpleHTTPRequestHandler):
    def do_POST(self):
        print(self.rfile.read(int(self.headers['Content-Length'])).decode(), flush=True)
        self.send_response(200)
        self.end_headers()
    def log_message(self, *args):
        pass
http.server.ThreadingHTTPServer(('127.0.0.1', int(sys.argv[1])), Handler).serve_forever()
PY
server=$!
url="http://127.0.0.1:$port/probe.html#$files"

# Runs a browser on the page until it has said DONE (at most five minutes).
probe() {
  local name=$1; shift
  : > "$work/said.txt"
  "$@" > "$work/$name.log" 2>&1 &
  local pid=$!
  for _ in $(seq 1 600); do
    grep -aq '^DONE' "$work/said.txt" && break
    sleep 0.5
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  printf '== %s\n%-24s %-26s %-26s %s\n' "$name" file fetched+createImageBitmap "image element" time
  grep -av '^DONE' "$work/said.txt" | awk -F'\t' '{ printf "%-24s %-26s %-26s %s\n", $1, $2, $3, $4 }'
}

sleep 0.5
probe chromium chromium --headless=new --no-sandbox --disable-gpu --user-data-dir="$work/chromium" "$url"
if command -v firefox-esr >/dev/null; then
  mkdir -p "$work/firefox"
  probe firefox firefox-esr --headless --no-remote --profile "$work/firefox" "$url"
fi
if [ -n "${DISPLAY:-}" ] && /usr/bin/python3 -c 'import gi; gi.require_version("WebKit2", "4.1")' 2>/dev/null; then
  cat > "$work/webkit.py" <<'PY'
import sys, gi
gi.require_version('Gtk', '3.0'); gi.require_version('WebKit2', '4.1')
from gi.repository import Gtk, WebKit2
window = Gtk.Window(); view = WebKit2.WebView(); window.add(view); window.show_all()
view.load_uri(sys.argv[1])
Gtk.main()
PY
  probe webkit /usr/bin/python3 "$work/webkit.py" "$url"
fi
