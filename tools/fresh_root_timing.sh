#!/usr/bin/env bash
# Times the README's two commands as a newcomer meets them: in a fresh minimal Debian 12 root
# (debootstrap --variant=minbase bookworm, no /etc/hosts) holding a clone of a branch, on a few
# processors. Prints each command's status, duration and the root's disk use after it; the logs,
# with the seconds since the command started before every line, go to the log folder.
#
# Run as root on a Debian machine (apt-get install debootstrap):
#   tools/fresh_root_timing.sh [branch] [root folder] [log folder]
# KELVANE_TIMING_CPUS picks the processors (default 0-3), KELVANE_MIRROR the Debian mirror.
# The root is removed at the end unless KELVANE_KEEP_ROOT=1.
set -euo pipefail

repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
branch=${1:-$(git -C "$repo" rev-parse --abbrev-ref HEAD)}
root=${2:-/srv/kelvane-fresh-root}
logs=${3:-$PWD/fresh-root-logs}
cpus=${KELVANE_TIMING_CPUS:-0-3}
mirror=${KELVANE_MIRROR:-http://deb.debian.org/debian}

[ "$(id -u)" -eq 0 ] || { echo "run as root"; exit 1; }
[ ! -e "$root" ] || { echo "$root exists: remove it or name another folder"; exit 1; }
mkdir -p "$logs"

cleanup() {
  for m in dev sys proc; do
    mountpoint -q "$root/$m" && umount -R "$root/$m"
  done
  [ "${KELVANE_KEEP_ROOT:-0}" = 1 ] || rm -rf --one-file-system "$root"
}
trap cleanup EXIT

debootstrap --variant=minbase bookworm "$root" "$mirror" >"$logs/debootstrap.log" 2>&1
rm -f "$root/etc/hosts"
cp /etc/resolv.conf "$root/etc/resolv.conf"
git clone -q --branch "$branch" "$repo" "$root/root/kelvane"
mount -t proc proc "$root/proc"
for m in sys dev; do
  mount --rbind "/$m" "$root/$m"
  mount --make-rslave "$root/$m"
done

megabytes() { du -sxm "$1" 2>/dev/null | cut -f1; }
echo "fresh root with the clone: $(megabytes "$root") MB ( branch $branch, $(git -C "$repo" rev-parse --short "$branch") )"

# step <name> <command>: the command in the clone, as root, with a clean environment.
step() {
  local name=$1 command=$2 start status
  start=$(date +%s)
  set +e
  taskset -c "$cpus" chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c "cd /root/kelvane && $command" 2>&1 |
    while IFS= read -r line; do printf '%5d %s\n' $(($(date +%s) - start)) "$line"; done >"$logs/$name.log"
  status=${PIPESTATUS[0]}
  set -e
  local seconds=$(($(date +%s) - start))
  printf '%s: status %d, %d min %02d s; root %s MB (SDL3 prefix %s MB, build %s MB, apt archives %s MB)\n' \
    "$command" "$status" $((seconds / 60)) $((seconds % 60)) "$(megabytes "$root")" \
    "$(megabytes "$root/opt/kelvane-deps")" "$(megabytes "$root/root/kelvane/build")" \
    "$(megabytes "$root/var/cache/apt/archives")"
}

step run scripts/run
step test scripts/test
echo "logs in $logs"
