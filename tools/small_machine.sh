#!/usr/bin/env bash
# Runs a command as on a machine with less memory (an 8 GiB laptop by default), as every part of the program and
# its tests finds out how much there is:
# - the kernel's sysinfo(2), which sysconf(_SC_PHYS_PAGES) asks, answers with the machine's total, less the 3%
#   that firmware and the kernel keep (tools/machine_memory.c, a seccomp filter and its answerer);
# - /proc/meminfo says the same (a copy bound over it in a mount namespace of the command's own);
# - a memory control group (kelvane-tests-<pid>, below the caller's own) holds the command to the machine's
#   memory, without swap, so that what would not fit on such a machine is killed here too. Its limit is above
#   what the machine reports, as a laptop's user slice sets none: the machine's memory is what the program weighs.
#
# Run as root on Linux 5.5 or later with a cgroup v1 or v2 memory controller:
#   tools/small_machine.sh [GiB] -- <command> [args...]
# for instance, from a built tree:
#   tools/small_machine.sh 8 -- xvfb-run -a -s "-screen 0 1920x1080x24" ctest --preset debug -j 3
# The exit status is the command's. The group is removed at the end, with any process the command left in it.
set -euo pipefail

# All of it is read before it runs, so that an edit meanwhile changes nothing of a run.
main() {
  gib=8
  if [ "${1:-}" != "--" ]; then
    gib=${1:?usage: $0 [GiB] -- command [args...]}
    shift
  fi
  [ "${1:-}" = "--" ] && shift
  [ $# -gt 0 ] || { echo "usage: $0 [GiB] -- command [args...]" >&2; exit 2; }
  [ "$(id -u)" -eq 0 ] || { echo "$0: run as root (control groups, mounts, seccomp)" >&2; exit 2; }
  case $gib in '' | *[!0-9]*) echo "$0: GiB is a whole number" >&2; exit 2 ;; esac

  limit=$((gib << 30))
  page=$(getconf PAGESIZE)
  total=$((limit / 100 * 97 / page * page))
  total_kb=$((total >> 10))

  work=$(mktemp -d /tmp/kelvane-small-machine.XXXXXX)
  group=""
  cleanup() {
    if [ -n "$group" ] && [ -d "$group" ]; then
      # What the command left running in the group is ours: ended by its id before the group goes.
      while read -r pid; do
        kill -KILL "$pid" 2>/dev/null || true
      done <"$group/cgroup.procs"
      for _ in 1 2 3 4 5 6 7 8 9 10; do
        rmdir "$group" 2>/dev/null && break
        sleep 0.5
      done
      [ ! -d "$group" ] || echo "$0: could not remove $group" >&2
    fi
    rm -rf "$work"
  }
  trap cleanup EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM

  cc -O2 -o "$work/machine_memory" "$(dirname "$0")/machine_memory.c"

  # /proc/meminfo as such a machine shows it: its total, and what it holds in memory scaled down alike (a snapshot).
  awk -v total="$total_kb" '
    $1 == "MemTotal:" { scale = total / $2 }
    $3 == "kB" && $1 !~ /^(Swap|Vmalloc|DirectMap|Hugepagesize|Hugetlb|Commit|HardwareCorrupted)/ {
      $2 = int($2 * scale)
    }
    { printf "%-15s %8s%s\n", $1, $2, ($3 == "" ? "" : " " $3) }' /proc/meminfo >"$work/meminfo"

  # The group: below the caller's own, so that whatever limits the caller still holds.
  if [ -f /sys/fs/cgroup/memory/cgroup.procs ]; then
    own=$(awk -F: '$2 ~ /(^|,)memory(,|$)/ { print $3 }' /proc/self/cgroup)
    group=/sys/fs/cgroup/memory${own%/}/kelvane-tests-$$
    mkdir "$group"
    echo "$limit" >"$group/memory.limit_in_bytes"
    [ ! -f "$group/memory.memsw.limit_in_bytes" ] || echo "$limit" >"$group/memory.memsw.limit_in_bytes"
  elif [ -f /sys/fs/cgroup/cgroup.controllers ]; then
    # cgroup v2 keeps processes in leaves only: a group of its own beside the caller's.
    group=/sys/fs/cgroup/kelvane-tests-$$
    mkdir "$group"
    echo "$limit" >"$group/memory.max"
    echo 0 >"$group/memory.swap.max"
  else
    echo "$0: no memory control group hierarchy found" >&2
    exit 2
  fi

  echo "as on a machine of $gib GiB: $((total >> 20)) MiB reported, a group of $((limit >> 20)) MiB ($group)" >&2
  set +e
  unshare --mount --propagation private -- sh -c '
    echo $$ >"$1/cgroup.procs" && mount --bind "$2/meminfo" /proc/meminfo || exit 125
    shift 2
    exec "$@"' sh "$group" "$work" "$work/machine_memory" "$total" "$@"
  status=$?
  set -e
  exit $status
}

main "$@"
