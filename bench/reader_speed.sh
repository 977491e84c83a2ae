#!/usr/bin/env bash
# The readers' time per MiB as one read grows from 4 KiB to 4 MiB (bench/reader_bench.cpp),
# from the release build, and beside it the same bench built against an earlier commit's
# readers when one is given.
# Usage: bench/reader_speed.sh [BEFORE_COMMIT]   e.g. bench/reader_speed.sh e9460a0
# BUILD=DIR: a build folder already configured (otherwise the release preset's) to build the
# bench in.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD:-}
if [[ -z $build ]]; then
    build=build/release
    cmake --preset release >/dev/null
fi
cmake --build "$build" --target reader_bench >/dev/null
work=$build/reader-speed
rm -rf "$work"
mkdir -p "$work"

if [[ -n ${1:-} ]]; then
    # The earlier readers, built as the release build builds them, around this bench.
    git archive "$1" keypad tools/phone/core | tar -x -C "$work"
    ${CXX:-c++} -std=c++20 -O3 -DNDEBUG -I"$work/keypad/include" \
        -I"$work/tools/phone/core/include" -I"$build/generated" bench/reader_bench.cpp \
        "$work"/keypad/src/*.cpp "$work/tools/phone/core/src/script_parser.cpp" \
        -o "$work/reader_bench_before"
    echo "before: $1 (its 4 MiB reads may take half a minute each)" >&2
    "$work/reader_bench_before" | awk -F'\t' 'NF == 4' >"$work/before.tsv"
fi
"$build/bench/reader_bench" | awk -F'\t' 'NF == 4' >"$work/after.tsv"

if [[ ! -s $work/before.tsv ]]; then
    cut -f1-3 "$work/after.tsv" | awk -F'\t' '{printf "%-16s %8d KiB %12.3f ms/MiB\n", $1, $2 / 1024, $3}'
    exit 0
fi
# Side by side: each reader and read size, before and after, and how many times faster.
awk -F'\t' -v commit="$1" '
    NR == FNR { before[$1 FS $2] = $3; next }
    {
        key = $1 FS $2
        if (!($1 in first)) { first[$1] = $3; firstBefore[$1] = before[key] }
        last[$1] = $3; lastBefore[$1] = before[key]
        rows[++n] = sprintf("%-16s %9s %14.3f %14.3f %10.1fx", $1,
            ($2 >= 1048576 ? $2 / 1048576 " MiB" : $2 / 1024 " KiB"), before[key], $3,
            before[key] / $3)
        if (!($1 in seen)) { seen[$1] = 1; order[++m] = $1 }
    }
    END {
        printf "ms per MiB for one read (before: %s)\n", commit
        printf "%-16s %9s %14s %14s %11s\n", "reader", "read", "before", "after", "faster"
        for (i = 1; i <= n; i++) print rows[i]
        printf "\n4 MiB read against 4 KiB read, per MiB (flat is 1):\n"
        printf "%-16s %10s %10s\n", "reader", "before", "after"
        for (i = 1; i <= m; i++) {
            r = order[i]
            printf "%-16s %10.2f %10.2f\n", r, lastBefore[r] / firstBefore[r], last[r] / first[r]
        }
    }' "$work/before.tsv" "$work/after.tsv"
