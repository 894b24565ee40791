#!/usr/bin/env bash
# What a new user meets: a minimal Debian 12 root (debootstrap, minbase) from
# this machine's Debian mirror, the current commit cloned into its /root,
# `apt-get install make git` as the README says, then `make test`. Prints the
# result and the time taken. Run as root; not part of `make test`.
#
#   scripts/fresh-debian-check.sh [WORK_DIR]
#
# WORK_DIR (default: a new directory under /tmp) holds the root and the log;
# the root is removed at the end, the log is kept when the check fails.
# Environment: MIRROR (a Debian mirror URL, default from /etc/apt), JOBS
# (passed to make), KEEP_ROOT=1 (leave the root for a look inside).
set -euo pipefail

# Read whole before it runs: an edit of this file during a run changes nothing.
{
SUITE=bookworm
say() { printf 'fresh-debian-check: %s\n' "$*" >&2; }
die() { say "$*"; exit 2; }

[ "$(id -u)" -eq 0 ] || die "run as root (debootstrap, chroot and mounts need it)"

script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(git -C "$script_dir" rev-parse --show-toplevel)
commit=$(git -C "$repo" rev-parse HEAD)

# Every mount below lives in a mount namespace of this script's own, and every
# process in a PID namespace of its own: however the script ends, nothing
# stays mounted and nothing started inside keeps running.
if [ -z "${PIKOSEL_FRESH_INSIDE:-}" ]; then
  command -v unshare >/dev/null || die "unshare (util-linux) is missing"
  exec unshare --mount --pid --fork --mount-proc --propagation private \
    env PIKOSEL_FRESH_INSIDE=1 "$BASH" "${BASH_SOURCE[0]}" "$@"
fi

# The first deb.debian.org-style entry for the suite in the machine's apt
# sources, one-line or deb822 form.
configured_mirror() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -r "$file" ] || continue
    awk -v suite="$SUITE" '$1 == "deb" {
        i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
        if ($(i + 1) == suite) { print $i; exit } }' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -r "$file" ] || continue
    awk -v suite="$SUITE" 'BEGIN { RS = ""; FS = "\n" } {
        uri = ""; ok = 0; deb = 0
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^URIs:/) { split($i, w, /[ \t]+/); uri = w[2] }
          if ($i ~ /^Suites:/ && (" " $i " ") ~ (" " suite " ")) ok = 1
          if ($i ~ /^Types:/ && $i ~ /[ \t]deb([ \t]|$)/) deb = 1
        }
        if (uri != "" && ok && deb) { print uri; exit } }' "$file"
  done
}

mirror=${MIRROR:-$(configured_mirror | head -n 1)}
[ -n "$mirror" ] || die "no Debian $SUITE mirror in /etc/apt/sources.list*; set MIRROR"

if ! command -v debootstrap >/dev/null; then
  say "installing debootstrap"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
fi

made_work=0
if [ $# -ge 1 ]; then
  work=$1
  mkdir -p "$work"
else
  work=$(mktemp -d /tmp/pikosel-fresh-XXXXXX)
  made_work=1
fi
work=$(cd "$work" && pwd)
root=$work/root
log=$work/make-test.log
[ ! -e "$root" ] || die "$root already exists: give an empty work directory"

# Mount points under the root, innermost last; unmounted in reverse.
mounted=()
mount_in() {
  local target=$root/$1
  shift
  mkdir -p "$target"
  mount "$@" "$target"
  mounted+=("$target")
}

still_mounted_below() { awk -v r="$root" '$5 == r || index($5, r "/") == 1' /proc/self/mountinfo | grep -q .; }

cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  # Whatever the tests left running in the root (a tmux server, say).
  local proc
  for proc in /proc/[0-9]*; do
    [ "${proc#/proc/}" != "$$" ] || continue
    [ "$(readlink "$proc/root" 2>/dev/null)" = "$root" ] && kill -KILL "${proc#/proc/}" 2>/dev/null
  done
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
  done
  if [ "${KEEP_ROOT:-}" = 1 ]; then
    say "the root stays at $root"
  elif [ -d "$root" ]; then
    if still_mounted_below; then
      say "something is still mounted below $root: not removed"
    else
      rm -rf --one-file-system "$root"
    fi
  fi
  if [ "$status" -eq 0 ] && [ "$made_work" -eq 1 ] && [ "${KEEP_ROOT:-}" != 1 ]; then
    rm -rf --one-file-system "$work"
  elif [ -e "$log" ]; then
    say "log: $log"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

started=$(date +%s)
if [ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]; then
  say "note: the work tree has changes that are not committed; only commit ${commit:0:12} is checked"
fi

say "debootstrap --variant=minbase $SUITE from $mirror"
debootstrap --variant=minbase "$SUITE" "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  { tail -n 20 "$work/debootstrap.log" >&2; die "debootstrap failed"; }
rm -f "$work/debootstrap.log"

say "cloning ${commit:0:12} into /root/pikosel"
bundle=$work/pikosel.bundle
git -C "$repo" bundle create "$bundle" HEAD >/dev/null 2>&1
git -c advice.detachedHead=false clone -q "$bundle" "$root/root/pikosel"
git -C "$root/root/pikosel" -c advice.detachedHead=false checkout -q --detach "$commit"
rm -f "$bundle"

cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

# What the tests need of a running system: processes, pseudo-terminals for
# tmux and the pty tests, a device directory of the root's own.
mount_in proc -t proc proc
mount_in sys -t sysfs sysfs
mount_in dev -t tmpfs -o mode=0755,nosuid devtmp
for node in "null c 1 3" "zero c 1 5" "full c 1 7" "random c 1 8" "urandom c 1 9" "tty c 5 0"; do
  set -- $node
  mknod -m 0666 "$root/dev/$1" "$2" "$3" "$4"
done
ln -s /proc/self/fd "$root/dev/fd"
ln -s /proc/self/fd/0 "$root/dev/stdin"
ln -s /proc/self/fd/1 "$root/dev/stdout"
ln -s /proc/self/fd/2 "$root/dev/stderr"
ln -s pts/ptmx "$root/dev/ptmx"
mount_in dev/pts -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts
mount_in dev/shm -t tmpfs -o mode=1777,nosuid,nodev shm
mount_in run -t tmpfs -o mode=0755,nosuid,nodev run

say "in the root: apt-get update && apt-get install -y make git, then make test (log: $log)"
test_started=$(date +%s)
set +e
chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-xterm-256color}" \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
  /bin/sh -c "apt-get update && apt-get install -y make git && cd /root/pikosel && make test ${JOBS:+JOBS=$JOBS}" \
  </dev/null >"$log" 2>&1
result=$?
set -e
ended=$(date +%s)

minutes() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }
summary=$(grep -E '^[0-9]+% tests passed' "$log" | tr '\n' ';' | sed 's/;$//; s/;/; /g')
if [ "$result" -eq 0 ]; then
  say "PASSED: make test in a fresh $SUITE root, commit ${commit:0:12}"
else
  tail -n 40 "$log" >&2
  say "FAILED (status $result): make test in a fresh $SUITE root, commit ${commit:0:12}"
fi
[ -z "$summary" ] || say "ctest: $summary"
say "time: make and git installed, make test run: $(minutes $((ended - test_started))); whole check: $(minutes $((ended - started)))"
exit "$result"
}
