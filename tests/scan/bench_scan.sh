#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The scan next to du -sb and find on one tree (warm cache), its system calls, and its memory.
#   tests/scan/bench_scan.sh BUILD_DIR [TREE_DIR]
set -euo pipefail
BENCH=$1/tests/scan/bench_scan
TREE=${2:-${TMPDIR:-/tmp}/velmora-bench-tree}
export QT_QPA_PLATFORM=offscreen
[[ -f $TREE/.complete ]] || "$BENCH" --make-tree "$TREE" 100000
echo "== time (hyperfine, warm cache)"
hyperfine -N -w 2 -r 10 "$BENCH --scan-once $TREE" "du -sb $TREE" "find $TREE"
echo "== system calls of one scan (strace -c -f): statx must equal the counted files"
"$BENCH" --scan-once "$TREE"
strace -c -f -e trace=statx,newfstatat,fstat,lstat,stat,openat,getdents64 "$BENCH" --scan-once "$TREE" 2>&1 | tail -12
echo "== peak memory against the number of files"
SMALL=${TMPDIR:-/tmp}/velmora-bench-small
[[ -d $SMALL ]] || "$BENCH" --make-tree "$SMALL" 10000
"$BENCH" --scan-once "$SMALL"
"$BENCH" --scan-once "$TREE"
