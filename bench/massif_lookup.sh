#!/usr/bin/env bash
# Peak heap of the real window doing one lookup, measured with valgrind's massif on
# lookup_heap_driver: the window alone, one lookup of a 2 KB answer, and one lookup
# whose answer is cut at the 16 MiB body bound. Prints one line per measurement.
# Usage: bench/massif_lookup.sh [build folder, default build/default]
set -euo pipefail

build=${1:-build/default}
driver="$build/bench/lookup_heap_driver"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for mode in none records bounded; do
    out="$work/$mode.massif"
    QT_QPA_PLATFORM=offscreen valgrind --tool=massif --massif-out-file="$out" \
        "$driver" "$mode" >"$work/$mode.log" 2>&1 || { tail -n 30 "$work/$mode.log"; exit 1; }
    awk -v mode="$mode" -F= '
        /^mem_heap_B=/ { heap = $2 }
        /^mem_heap_extra_B=/ { if (heap + $2 > peak) peak = heap + $2 }
        END { printf "%-8s peak heap %7.2f MiB\n", mode, peak / 1048576 }' "$out"
done
