#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine for Lumvey and builds it.
#   scripts/lumvey.sh test        install what is missing, build, run every test
#   scripts/lumvey.sh run [midi]  install what is missing, build and start "Lumvey"
#                                 (with "midi": "Lumvey MIDI")
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    cmake ninja-build g++ clang libclang-rt-dev clang-format pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    juce-modules-source juce-tools libcurl4-gnutls-dev
    xvfb xauth x11-utils xdotool python3-xlib fonts-dejavu-core
    libasound2-dev libfreetype-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev
    libxcursor-dev libgl-dev libpng-dev libjpeg-dev libjack-jackd2-dev jackd2 python3-mido
)

install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

jobs=$(nproc)

build() { # folder, extra cmake arguments...
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@"
    cmake --build "$dir" --parallel "$jobs"
}

run_tests() { # folder
    local runner=()
    command -v xvfb-run >/dev/null && runner=(xvfb-run -a -s "-screen 0 1920x1080x24 -noreset")
    "${runner[@]}" ctest --test-dir "$1" --output-on-failure --parallel "$jobs"
}

# The test command runs its stages in order and stops at the first that fails; its closing line
# says how each stage ended, so a red run also shows what it never reached.
stage_names=()
stage_ends=()
stage_failure=0

stage() { # name, command...
    local name=$1
    shift
    stage_names+=("$name")
    if [ "$stage_failure" -ne 0 ]; then
        stage_ends+=("not run")
        return
    fi
    # In a subshell of its own with -e in force, so the stage ends at its first failing command
    # and hands its status back here instead of ending the script.
    set +e
    (
        set -e
        "$@"
    )
    local status=$?
    set -e
    if [ "$status" -eq 0 ]; then
        stage_ends+=("passed")
    else
        stage_ends+=("FAILED (exit $status)")
        stage_failure=$status
    fi
}

skipped_stage() { # name, reason
    stage_names+=("$1")
    if [ "$stage_failure" -ne 0 ]; then
        stage_ends+=("not run")
    else
        stage_ends+=("skipped ($2)")
    fi
}

close_stages() {
    local line="" i
    for i in "${!stage_names[@]}"; do
        line+="${line:+, }${stage_names[$i]} ${stage_ends[$i]}"
    done
    if [ "$stage_failure" -eq 0 ]; then
        echo "scripts/lumvey.sh test passed: $line"
    else
        echo "scripts/lumvey.sh test FAILED: $line"
    fi
    return "$stage_failure"
}

case "${1:-}" in
test)
    stage "packages" install_missing
    stage "build" build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    stage "tests" run_tests build
    # The pure core once more under AddressSanitizer and UndefinedBehaviorSanitizer.
    stage "sanitizer build" build build-asan -DCMAKE_BUILD_TYPE=Debug -DLUMVEY_CORE_ONLY=ON \
        -DLUMVEY_SANITIZE=ON -DLUMVEY_BUILD_BENCH=OFF
    stage "sanitizer tests" run_tests build-asan
    # The readers of untrusted model and provider text under libFuzzer, about 20 s each.
    if command -v clang++ >/dev/null; then
        stage "fuzzers" fuzz/run.sh 20
    else
        skipped_stage "fuzzers" "no clang++"
    fi
    close_stages
    ;;
run)
    install_missing
    app=LumveyApp
    name=Lumvey
    if [ "${2:-}" = midi ]; then
        app=LumveyMidiApp
        name="Lumvey MIDI"
    fi
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build build --parallel "$jobs" --target "${app}_Standalone"
    exec "build/apps/${app}_artefacts/RelWithDebInfo/Standalone/$name"
    ;;
*)
    echo "usage: scripts/lumvey.sh test | run [midi]" >&2
    exit 2
    ;;
esac
