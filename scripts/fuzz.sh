#!/usr/bin/env bash
# Builds the fuzz preset and runs every libFuzzer target for a bounded time, two at a time,
# each from a fresh copy of its seed corpus (fuzz/corpus/<name>) in build/fuzz/corpus/<name>.
# Usage: scripts/fuzz.sh [SECONDS]   (20 unless told; FUZZ_JOBS=N runs N at a time)
# A finding fails the script and leaves its input in build/fuzz/findings/<name>/ (crash-*,
# leak-*, timeout-*, oom-*); the run's output is in build/fuzz/logs/<name>.log.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
jobs=${FUZZ_JOBS:-2}
targets=(request_head websocket_frames keypad_session keypad_auth keypad_server at_interpreter script_parser
    phone_receive comm_receive)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]/%/_fuzzer}"

out=build/fuzz
rm -rf "$out/corpus" "$out/findings" "$out/logs"
mkdir -p "$out/logs"

run() {
    local name=$1
    local options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1
        -artifact_prefix="$out/findings/$name/")
    # comm_receive keeps one headless backend for all its runs; see fuzz/README.md.
    [[ $name == comm_receive ]] && options+=(-detect_leaks=0)
    [[ -f fuzz/corpus/$name.dict ]] && options+=(-dict="fuzz/corpus/$name.dict")
    mkdir -p "$out/corpus/$name" "$out/findings/$name"
    if [[ -d fuzz/corpus/$name ]]; then
        cp fuzz/corpus/"$name"/* "$out/corpus/$name/"
    fi
    if "$out/fuzz/${name}_fuzzer" "${options[@]}" "$out/corpus/$name" >"$out/logs/$name.log" 2>&1; then
        echo "fuzz: $name: $(grep -E '^stat::number_of_executed_units' "$out/logs/$name.log" | awk '{print $2}') runs, $(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$out/logs/$name.log" | tail -1)"
    else
        echo "fuzz: $name FOUND A FAULT (input in $out/findings/$name/):" >&2
        tail -n 40 "$out/logs/$name.log" >&2
        return 1
    fi
}

failed=0
running=0
for name in "${targets[@]}"; do
    run "$name" &
    if ((++running >= jobs)); then
        wait -n || failed=1
        running=$((running - 1))
    fi
done
while ((running > 0)); do
    wait -n || failed=1
    ((running--))
done
exit "$failed"
