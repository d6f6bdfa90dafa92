#!/usr/bin/env bash
# A clean recipient: a minimal Debian 12 root with nothing but the client
# libraries a desktop has, to play an album the way someone who installed
# nothing of ours would; or one with only a desktop's menu and file-type
# tools, to install the maker's Debian package into.
#
#   root.sh tarball SET        path of the cached root for SET (made on first use)
#   root.sh unpack SET DIR     a fresh root for SET in DIR
#   root.sh run DIR ALBUM [--display] [--pulse SOCKET] [--status FILE]
#                              start ALBUM/autorun.sh inside DIR as a plain user
#   root.sh exec DIR [--display] [--pulse SOCKET] [--status FILE] [--root]
#                [--network] [--bind HOSTDIR ROOTDIR]... -- COMMAND [ARG]...
#                              run COMMAND inside DIR as the plain user (as root
#                              with --root; --network lets in the host's name
#                              servers, --bind a folder of the host)
#   root.sh sources DIR        point DIR's apt at the machine's own deb sources
#
# SET is "desktop" (X11, PulseAudio and ALSA client libraries), "x11"
# (libX11 and libXext only) or "maker" (the desktop entry, AppStream, MIME
# and xdg tools only). Roots are cached as tarballs under
# ${XDG_CACHE_HOME:-$HOME/.cache}/orvella/, keyed by what they hold.
#
# "run" mounts only inside a private mount namespace of its own, so nothing
# stays mounted once it ends, whatever ends it; it also unmounts on exit.
set -euo pipefail

suite=bookworm
user_uid=1000
# Bump when the way a root is made changes, so old caches are not reused.
recipe=1

packages_of() {
  case "$1" in
    desktop) echo "libx11-6 libxext6 libxi6 libxfixes3 libxrandr2 libxcursor1 libxss1 libpulse0 libasound2" ;;
    x11) echo "libx11-6 libxext6" ;;
    maker) echo "desktop-file-utils appstream shared-mime-info xdg-utils" ;;
    *) echo "root.sh: unknown package set '$1' (desktop, x11 or maker)" >&2; return 1 ;;
  esac
}

cache_dir() { echo "${XDG_CACHE_HOME:-$HOME/.cache}/orvella"; }

tarball_of() {
  local set=$1 pkgs key
  pkgs=$(packages_of "$set")
  key=$(printf '%s\n' "$suite" minbase "$(dpkg --print-architecture)" "recipe $recipe" $pkgs | sort | sha256sum | cut -c1-12)
  echo "$(cache_dir)/recipient-$suite-$set-$key.tar.zst"
}

# The Debian mirror this machine already uses (never a fixed host).
mirror() {
  local uri=""
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    uri=$(awk '
      /^Types:/ { deb = ($0 ~ /(^|[ \t])deb([ \t]|$)/) }
      /^URIs:/ && deb { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }
      /^$/ { deb = 0 }' "$f")
    [ -n "$uri" ] && break
  done
  if [ -z "$uri" ]; then
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] || continue
      uri=$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /security/) { print $i; exit } }' "$f" | head -1)
      [ -n "$uri" ] && break
    done
  fi
  [ -n "$uri" ] || { echo "root.sh: no Debian mirror found in the apt sources" >&2; return 1; }
  echo "$uri"
}

mounts_under() { findmnt -rn -o TARGET | awk -v d="$(realpath "$1")" 'index($0, d) == 1'; }

unmount_all_under() {
  local m
  for m in $(mounts_under "$1" | sort -r); do umount -l "$m" 2>/dev/null || true; done
}

make_tarball() {
  local set=$1 out started pkgs
  out=$(tarball_of "$set")
  pkgs=$(packages_of "$set")
  mkdir -p "$(cache_dir)/debootstrap-debs"
  # Global: the exit trap runs after this function has returned.
  work=$(mktemp -d "$(cache_dir)/root-$set.XXXXXX")
  # debootstrap mounts /proc and /sys in the root while it installs; make
  # sure nothing is left mounted there, whatever happens.
  trap 'unmount_all_under "$work"; rm -rf --one-file-system "$work"' EXIT
  started=$(date +%s)
  echo "root.sh: making the '$set' root (debootstrap --variant=minbase $suite + ${pkgs// /,}); first run only" >&2
  debootstrap --variant=minbase --include="${pkgs// /,}" --cache-dir="$(cache_dir)/debootstrap-debs" \
    "$suite" "$work/root" "$(mirror)" >"$work/debootstrap.log" 2>&1 || {
    tail -20 "$work/debootstrap.log" >&2
    echo "root.sh: debootstrap failed" >&2
    return 1
  }
  # A plain user to run the album as.
  chroot "$work/root" /usr/sbin/useradd -m -u "$user_uid" -s /bin/sh orvuser
  rm -rf "$work/root/var/cache/apt/archives/"*.deb "$work/root/var/lib/apt/lists/"* 2>/dev/null || true
  unmount_all_under "$work/root"
  if [ -n "$(mounts_under "$work/root")" ]; then
    echo "root.sh: something is still mounted in the new root; not archiving it" >&2
    return 1
  fi
  tar -C "$work/root" --numeric-owner -cf - . | zstd -q -T0 -o "$work/root.tar.zst"
  mv "$work/root.tar.zst" "$out"
  echo "root.sh: the '$set' root took $(($(date +%s) - started)) s to make; cached as $out" >&2
}

cmd_tarball() {
  local out
  out=$(tarball_of "$1")
  # In a mount namespace of its own: whatever debootstrap mounts in the new
  # root goes away with it, even when it is killed.
  if [ ! -f "$out" ]; then
    # One maker at a time per set; a second one waits and takes its result.
    mkdir -p "$(cache_dir)"
    exec 9>"$(cache_dir)/.recipient-$1.lock"
    flock 9
    [ -f "$out" ] || unshare --mount --propagation private -- "$0" _make "$1" >&2
    exec 9>&-
  fi
  echo "$out"
}

cmd_unpack() {
  local set=$1 dir=$2 tarball
  tarball=$(cmd_tarball "$set")
  mkdir -p "$dir"
  zstd -q -dc "$tarball" | tar -C "$dir" --numeric-owner -xf -
}

# Runs inside the private mount and pid namespaces made by cmd_exec.
inner_exec() {
  local dir=$1; shift
  local display=0 pulse="" status="" as_root=0 network=0 binds=() run_dir="/run/user/$user_uid"
  local env=(HOME=/home/orvuser USER=orvuser LOGNAME=orvuser PATH=/usr/bin:/bin LANG=C.UTF-8 "XDG_RUNTIME_DIR=$run_dir")
  while [ $# -gt 0 ]; do
    case "$1" in
      --display) display=1 ;;
      --pulse) pulse=$2; shift ;;
      --status) status=$2; shift ;;
      --root) as_root=1 ;;
      --network) network=1 ;;
      --bind) binds+=("$2" "$3"); shift 2 ;;
      --) shift; break ;;
    esac
    shift
  done
  [ $as_root -eq 1 ] && env=(HOME=/root USER=root LOGNAME=root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8
    DEBIAN_FRONTEND=noninteractive)
  # Global: the exit trap may run after this function has returned.
  mounted=()
  cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
    mounted=()
  }
  trap cleanup EXIT
  mnt() { mount "$@"; mounted+=("${@: -1}"); }

  mnt -t proc proc "$dir/proc"
  mkdir -p "$dir/dev/shm"
  mnt -t tmpfs -o mode=1777 tmpfs "$dir/dev/shm"
  if [ $display -eq 1 ] && [ -n "${DISPLAY:-}" ]; then
    mkdir -p "$dir/tmp/.X11-unix"
    mnt --bind /tmp/.X11-unix "$dir/tmp/.X11-unix"
    env+=("DISPLAY=$DISPLAY")
  fi
  # The user's runtime folder, as a desktop session makes it.
  install -d -m 700 -o "$user_uid" -g "$user_uid" "$dir$run_dir" "$dir$run_dir/pulse"
  if [ -n "$pulse" ]; then
    # The sound server's socket where a desktop's clients look for it; the
    # socket alone, since its own folder belongs to whoever started it.
    touch "$dir$run_dir/pulse/native"
    mnt --bind "$pulse" "$dir$run_dir/pulse/native"
  fi
  if [ $network -eq 1 ]; then
    rm -f "$dir/etc/resolv.conf"
    touch "$dir/etc/resolv.conf"
    mnt --bind /etc/resolv.conf "$dir/etc/resolv.conf"
  fi
  local i
  for ((i = 0; i < ${#binds[@]}; i += 2)); do
    mkdir -p "$dir${binds[$((i + 1))]}"
    mnt --bind "${binds[$i]}" "$dir${binds[$((i + 1))]}"
  done

  local pid st user=()
  [ $as_root -eq 1 ] || user=(--userspec="$user_uid:$user_uid")
  chroot "${user[@]}" "$dir" /usr/bin/env -i "${env[@]}" "$@" &
  pid=$!
  trap 'kill -TERM $pid 2>/dev/null' TERM INT
  # A trapped signal ends a wait early; wait until it has really gone, then
  # take its own status (128 + signal when a signal ended it).
  while kill -0 "$pid" 2>/dev/null; do wait "$pid" || true; done
  st=0
  wait "$pid" || st=$?
  cleanup
  [ -n "$status" ] && echo "$st" >"$status"
  return "$st"
}

cmd_exec() {
  local dir=$1
  [ -d "$dir/usr" ] || { echo "root.sh: $dir is not a root" >&2; return 1; }
  # unshare does not pass TERM on to what it started, so a TERM or INT to
  # this process is handed to the inner runner, which passes it to the album;
  # should this process die outright, unshare's own death does the same.
  local upid st=0
  unshare --mount --propagation private --pid --fork --kill-child=TERM -- "$0" _inner "$@" &
  upid=$!
  trap 'pkill -TERM -P "$upid"' TERM INT
  while kill -0 "$upid" 2>/dev/null; do wait "$upid" || true; done
  wait "$upid" || st=$?
  return "$st"
}

# The album's autorun.sh as the plain user; the options as for exec.
cmd_run() {
  local dir=$1 album=$2
  shift 2
  cmd_exec "$dir" "$@" -- "$album/autorun.sh"
}

# The machine's own deb sources instead of the one debootstrap wrote.
cmd_sources() {
  local dir=$1 f
  [ -d "$dir/etc/apt" ] || { echo "root.sh: $dir is not a root" >&2; return 1; }
  rm -f "$dir/etc/apt/sources.list"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # deb822 stanzas that hold binary packages only.
    awk 'BEGIN { RS = ""; ORS = "\n\n" } /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|\n|$)/' "$f" |
      sed -E 's/^Types:.*/Types: deb/' >"$dir/etc/apt/sources.list.d/$(basename "$f")"
    [ -s "$dir/etc/apt/sources.list.d/$(basename "$f")" ] || rm -f "$dir/etc/apt/sources.list.d/$(basename "$f")"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    grep -E '^deb ' "$f" >"$dir/etc/apt/sources.list.d/host-$(basename "$f" .list).list" || true
  done
}

case "${1:-}" in
  tarball) cmd_tarball "$2" ;;
  unpack) cmd_unpack "$2" "$3" ;;
  run) shift; cmd_run "$@" ;;
  exec) shift; cmd_exec "$@" ;;
  sources) cmd_sources "$2" ;;
  _inner) shift; inner_exec "$@" ;;
  _make) make_tarball "$2" ;;
  mirror) mirror ;;
  *) sed -n '2,26p' "$0" >&2; exit 2 ;;
esac
