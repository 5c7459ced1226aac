#!/usr/bin/env bash
# The kill-during-write trial: a process rewrites the setup file of a bench
# root through the controller's writer, in turn with two texts of different
# sizes, and is killed with SIGKILL at a random point; the file must then be
# one of the two texts, whole. A killed write's temporary file must be gone
# once the next writer has written.
#
#   scripts/kill-during-write.sh [TRIALS]     (200 by default; BUILD=build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
trials=${1:-200}
build=${BUILD:-build/release}
ninja -C "$build" hfamp-write-trial >/dev/null
writer="$build/tools/write_trial/hfamp-write-trial"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/root"
mkdir -p "$root"
# The two texts the writer writes.
head -c 200000 /dev/zero | tr '\0' a >"$work/a" && echo >>"$work/a"
head -c 300000 /dev/zero | tr '\0' b >"$work/b" && echo >>"$work/b"
file="$root/opt/set/setup.txt"

torn=0 left=0 stale=0 previous=()
for ((i = 1; i <= trials; i++)); do
  coproc WRITER { exec "$writer" "$root"; }
  pid=$WRITER_PID
  read -r _ <&"${WRITER[0]}"  # its first write is done
  # The temporary files the last killed writer left are gone by now.
  for f in "${previous[@]}"; do [[ -e $f ]] && stale=$((stale + 1)); done
  sleep "0.$(printf '%03d' $((RANDOM % 250)))"
  kill -9 "$pid"
  wait "$pid" 2>/dev/null || true
  if ! cmp -s "$file" "$work/a" && ! cmp -s "$file" "$work/b"; then
    torn=$((torn + 1))
    echo "trial $i: torn file of $(stat -c %s "$file") bytes" >&2
  fi
  previous=("$root"/opt/set/setup.txt.tmp*)
  [[ -e ${previous[0]} ]] || previous=()
  left=$((left + ${#previous[@]}))
done
echo "kill-during-write: $trials trials, $torn torn files, $left killed writes left a temporary file, $stale of them not removed by the next write"
[[ $torn -eq 0 && $stale -eq 0 ]]
