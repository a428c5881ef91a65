#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and runs each for a set time, one after the
# other. Seeds come from fuzz/corpus/<target>; what the fuzzer learns and any crashing input go
# to fuzz-out/<target>/.
#   fuzz/run.sh [seconds] [target…]     default: 60 seconds each, every target
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$PWD
SECONDS_EACH=${1:-60}
[ $# -gt 0 ] && shift
BUILD=${QUILLORA_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
OUT=${QUILLORA_FUZZ_OUT:-$ROOT/fuzz-out}

CXX=${QUILLORA_FUZZ_CXX:-$(command -v clang++ || command -v clang++-14 || true)}
if [ -z "$CXX" ]; then
    echo "clang++ is not installed (Debian: apt-get install clang libclang-rt-14-dev)" >&2
    exit 2
fi
cmake -S "$ROOT/fuzz" -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER="$CXX" >/dev/null
cmake --build "$BUILD" --parallel "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for source in "$ROOT"/fuzz/fuzz_*.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
fi

status=0
for target in "${targets[@]}"; do
    mkdir -p "$OUT/$target/corpus"
    log=$OUT/$target/log
    echo "$target: fuzzing for $SECONDS_EACH s (log: $log)"
    # An input that takes over 10 s, or more memory than one picture may take (2 GB) and the
    # sanitizers' share, counts as a finding, like a crash.
    mkdir -p "$OUT/$target/tmp"
    if TMPDIR=$OUT/$target/tmp "$BUILD/$target" -max_total_time="$SECONDS_EACH" -timeout=10 \
        -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$OUT/$target/" \
        "$OUT/$target/corpus" "$ROOT/fuzz/corpus/$target" >"$log" 2>&1; then
        echo "$target: $(grep -Eo 'Done [0-9]+ runs in [0-9]+ second' "$log" | tail -1 | sed 's/Done //')s, no finding"
    else
        status=1
        echo "$target: FINDING, input saved as $(ls -t "$OUT/$target"/{crash,leak,timeout,oom}-* 2>/dev/null | head -1); see $log"
    fi
    rm -rf "$OUT/$target/tmp"
done
exit $status
