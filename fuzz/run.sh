#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and runs each one, in parallel, for a fixed
# time on its seed corpus (fuzz/corpus/<target>/). New inputs go to build-fuzz/found/, crash
# inputs to build-fuzz/; the seed corpora in the repository are only read.
#   fuzz/run.sh [seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}

if ! command -v clang++ >/dev/null; then
    echo "clang++ not found: fuzz targets skipped"
    exit 0
fi

cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz --parallel "$(nproc)"

pids=()
targets=()
for source in fuzz/*Fuzz.cpp; do
    target=$(basename "$source" .cpp)
    mkdir -p "build-fuzz/found/$target" "fuzz/corpus/$target"
    dict=fuzz/json.dict
    [ -f "fuzz/$target.dict" ] && dict="fuzz/$target.dict"
    "build-fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -dict="$dict" -artifact_prefix="build-fuzz/$target-" \
        "build-fuzz/found/$target" "fuzz/corpus/$target" >"build-fuzz/$target.log" 2>&1 &
    pids+=($!)
    targets+=("$target")
done

failed=0
for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
        echo "fuzz ${targets[$i]}: clean ($(grep -o 'Done [0-9]* runs' "build-fuzz/${targets[$i]}.log"))"
    else
        echo "fuzz ${targets[$i]}: FAILED, log follows" >&2
        tail -n 60 "build-fuzz/${targets[$i]}.log" >&2
        failed=1
    fi
done
exit $failed
