#!/bin/sh
# Installs the browser test's one package, puppeteer-core, as the committed
# lock file pins it, into the build folder; the browser is Debian's own and
# none is downloaded.   install-modules.sh SOURCE_FOLDER TARGET_FOLDER
# Exits 77 (skipped) when npm is missing: scripts/deps installs it.
set -eu
src=$1
dest=$2
if ! command -v npm >/dev/null 2>&1 || ! command -v node >/dev/null 2>&1; then
  echo "skipped: node or npm is missing (scripts/deps installs them)"
  exit 77
fi
mkdir -p "$dest"
# Done already for this lock file.
if cmp -s "$src/package-lock.json" "$dest/node_modules/.orvella-package-lock.json"; then
  exit 0
fi
cp "$src/package.json" "$src/package-lock.json" "$src/.npmrc" "$dest/"
cd "$dest"
PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund
cp package-lock.json node_modules/.orvella-package-lock.json
