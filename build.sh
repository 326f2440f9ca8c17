#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# ./build.sh run    install what is missing, build, start Velmora on the embedded demo network
# ./build.sh test   install what is missing, build, run every test (sanitizer builds included)
# ./build.sh demo-reset   forget the demo network's state; the next run seeds it anew
# ./build.sh screenshot FILE.png   the main window on the demo network under Xvfb
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD
JOBS=$(nproc)

PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev libsqlite3-dev
    libgtest-dev libgmock-dev libbenchmark-dev python3 python3-xlrd poppler-utils clang libclang-rt-14-dev)

install_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if ((${#missing[@]})); then
        local sudo=""
        [[ $(id -u) -eq 0 ]] || sudo=sudo
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# build DIR [cmake options...] -- [targets...]
build() {
    local dir=$1; shift
    local opts=() targets=()
    while (($#)) && [[ $1 != -- ]]; do opts+=("$1"); shift; done
    (($#)) && shift
    targets=("$@")
    cmake -S "$ROOT" -B "$dir" -G Ninja "${opts[@]}" >/dev/null
    if ((${#targets[@]})); then
        cmake --build "$dir" -j"$JOBS" --target "${targets[@]}"
    else
        cmake --build "$dir" -j"$JOBS"
    fi
}

DEMO_DIR=$ROOT/.demo
DEMO_SRC=$ROOT/platform/network/embedded/demo

prepare_demo() {
    mkdir -p "$DEMO_DIR"
    # The settings dialog writes the INI file, so the demo gets its own copy.
    [[ -f $DEMO_DIR/Velmora.ini ]] || cp "$DEMO_SRC/Velmora.ini" "$DEMO_DIR/Velmora.ini"
    # The client configuration keeps the network's state in .demo/ and seeds it on first start.
    export VELMORA_CLIENT_CONFIG=$DEMO_SRC/velmora-client.json
}

case "${1:-}" in
run)
    install_packages "${PACKAGES[@]}"
    build "$ROOT/build" -DVELMORA_TESTS=OFF -DVELMORA_BENCHMARKS=OFF -- velmora
    prepare_demo
    exec "$ROOT/build/main/velmora" "$DEMO_DIR/Velmora.ini"
    ;;
demo-reset)
    rm -rf "$DEMO_DIR"
    echo "Demo network reset; the next './build.sh run' seeds it anew."
    ;;
screenshot)
    install_packages "${PACKAGES[@]}" xvfb xauth x11-apps imagemagick
    build "$ROOT/build" -DVELMORA_TESTS=OFF -DVELMORA_BENCHMARKS=OFF -- velmora
    prepare_demo
    out=$(realpath -m "${2:-velmora.png}")
    LANG=de_DE.UTF-8 xvfb-run -a -s "-screen 0 1024x768x24" bash -c "
        '$ROOT/build/main/velmora' '$DEMO_DIR/Velmora.ini' & pid=\$!
        sleep 4; import -window root '$out'; kill \$pid"
    echo "$out"
    ;;
test)
    install_packages "${PACKAGES[@]}"
    # Threads: the scan's stress test under ThreadSanitizer.
    build "$ROOT/build-tsan" -DVELMORA_SANITIZE=thread -DVELMORA_TESTS=ON -DVELMORA_BENCHMARKS=OFF -- tsan_tests
    ctest --test-dir "$ROOT/build-tsan" -L tsan --output-on-failure -j"$JOBS" --timeout 600
    # Memory and undefined behaviour: the whole suite under AddressSanitizer and UBSan.
    build "$ROOT/build-asan" "-DVELMORA_SANITIZE=address;undefined" -DVELMORA_TESTS=ON -DVELMORA_BENCHMARKS=OFF
    ctest --test-dir "$ROOT/build-asan" --output-on-failure -j"$JOBS" --timeout 600
    # Fuzz targets (clang, libFuzzer): a fixed number of runs of each from a copy of its seed corpus,
    # so the repository is not written; a crashing input is kept in build-fuzz/.
    CC=clang CXX=clang++ build "$ROOT/build-fuzz" -DCMAKE_CXX_COMPILER=clang++ -DVELMORA_FUZZ=ON \
        -DVELMORA_TESTS=OFF -DVELMORA_BENCHMARKS=OFF -- fuzzers
    fuzz_work=$(mktemp -d)
    trap 'rm -rf "$fuzz_work"' EXIT
    for run in fuzz_ini:6000 fuzz_names:60000 fuzz_description:800 fuzz_writer:3000; do
        target=${run%%:*}
        cp -r "$ROOT/tests/fuzz/corpus/$target" "$fuzz_work/$target"
        if ! (cd "$fuzz_work" && TMPDIR=$fuzz_work "$ROOT/build-fuzz/tests/fuzz/$target" -seed=1 -runs="${run#*:}" \
            -max_total_time=20 -timeout=30 -rss_limit_mb=2048 -artifact_prefix="$ROOT/build-fuzz/$target-" \
            "$target" >"$target.log" 2>&1); then
            tail -n 40 "$fuzz_work/$target.log"
            echo "$target failed; the input is in build-fuzz/" >&2
            exit 1
        fi
        echo "$target: $(tail -n 1 "$fuzz_work/$target.log")"
    done
    # The plain build, benchmarks included (built, not run); "run" may have configured it without.
    # Last, so that its ctest summary closes the output.
    build "$ROOT/build" -DVELMORA_TESTS=ON -DVELMORA_BENCHMARKS=ON
    ctest --test-dir "$ROOT/build" --output-on-failure -j"$JOBS" --timeout 600
    ;;
*)
    sed -n '3,6p' "$0" | sed 's/^# //'
    exit 2
    ;;
esac
