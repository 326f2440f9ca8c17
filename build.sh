#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# ./build.sh run    install what is missing, build, start Velmora on the embedded demo network
# ./build.sh run-ldap   the same demo school on a throwaway local LDAP server (slapd)
# ./build.sh run-ad     the same demo school on a throwaway Samba AD domain controller, its project
#                       folders on the DC's SMB share (root only)
# ./build.sh test   install what is missing, build, run every test (sanitizer builds included)
# ./build.sh demo-reset   forget the demo networks' state; the next run seeds them anew
# ./build.sh screenshot FILE.png   the main window on the demo network under Xvfb
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD
JOBS=$(nproc)

PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev libsqlite3-dev
    libgtest-dev libgmock-dev libbenchmark-dev python3 python3-xlrd poppler-utils clang libclang-rt-14-dev
    slapd ldap-utils libldap-dev qt6-translations-l10n xvfb xauth x11-utils dpkg-dev desktop-file-utils
    libxlsxwriter-dev libzip-dev gnumeric libreoffice-calc-nogui
    samba samba-ad-dc samba-ad-provision winbind krb5-user libsasl2-modules-gssapi-mit ldb-tools
    libsmbclient-dev smbclient)

install_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if ((${#missing[@]})); then
        local sudo=""
        [[ $(id -u) -eq 0 ]] || sudo=sudo
        local new_slapd=""
        [[ " ${missing[*]} " == *" slapd "* ]] && new_slapd=1
        # The Samba DC and Kerberos tools are started by the tests in namespaces of their own:
        # no service of the packages starts, and krb5-config asks nothing.
        [[ " ${missing[*]} " == *" samba"* || " ${missing[*]} " == *" krb5-user "* ]] && new_slapd=1
        printf '%s\n' "krb5-config krb5-config/default_realm string SCHULE.TEST" \
            "krb5-config krb5-config/add_servers_realm string SCHULE.TEST" \
            "krb5-config krb5-config/add_servers boolean false" | $sudo debconf-set-selections
        if [[ -n $new_slapd ]]; then
            # The tests and run-ldap start their own slapd in temporary folders: the package's
            # service is neither configured nor started.
            echo "slapd slapd/no_configuration boolean true" | $sudo debconf-set-selections
            # policy-rc.d also keeps samba-ad-dc, smbd, nmbd and winbind from starting.
            if [[ ! -e /usr/sbin/policy-rc.d ]]; then
                POLICY_RC_D=/usr/sbin/policy-rc.d
                trap 'remove_policy_rc_d' EXIT
                printf '#!/bin/sh\nexit 101\n' | $sudo tee "$POLICY_RC_D" >/dev/null
                $sudo chmod 755 "$POLICY_RC_D"
            fi
        fi
        $sudo apt-get update -qq
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
        if [[ -n $POLICY_RC_D ]]; then
            remove_policy_rc_d
            trap - EXIT
        fi
        # Should the service have started anyway (its pid file names a running slapd), stop it;
        # never a slapd of ours.
        if [[ -n $new_slapd && -f /var/run/slapd/slapd.pid ]] && pgrep -x slapd >/dev/null; then
            local pid
            pid=$(cat /var/run/slapd/slapd.pid)
            if [[ $(ps -o comm= -p "$pid" 2>/dev/null) == slapd ]]; then
                $sudo service slapd stop || true
            fi
        fi
    fi
}

POLICY_RC_D=""
remove_policy_rc_d() {
    if [[ -n $POLICY_RC_D ]]; then
        local sudo=""
        [[ $(id -u) -eq 0 ]] || sudo=sudo
        $sudo rm -f "$POLICY_RC_D"
        POLICY_RC_D=""
    fi
}

# build DIR [cmake options...] -- [targets...]
build() {
    local dir=$1; shift
    local opts=() targets=()
    while (($#)) && [[ $1 != -- ]]; do opts+=("$1"); shift; done
    (($#)) && shift
    targets=("$@")
    # A compiler cache, where the machine has one, serves every clone of the tree alike.
    if command -v ccache >/dev/null; then
        export CCACHE_BASEDIR=$ROOT CCACHE_NOHASHDIR=1
        opts+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$ROOT" -B "$dir" -G Ninja "${opts[@]}" >/dev/null
    if ((${#targets[@]})); then
        cmake --build "$dir" -j"$JOBS" --target "${targets[@]}"
    else
        cmake --build "$dir" -j"$JOBS"
    fi
}

# The program's targets in build/. A build folder configured already (with the tests, by
# "test" or a developer) keeps its options, so that this does not undo its tests.
build_program() {
    local opts=()
    [[ -f $ROOT/build/CMakeCache.txt ]] || opts=(-DVELMORA_TESTS=OFF -DVELMORA_BENCHMARKS=OFF)
    build "$ROOT/build" "${opts[@]}" -- "$@"
}

DEMO_DIR=$ROOT/.demo
DEMO_SRC=$ROOT/platform/network/embedded/demo
LDAP_DEMO_DIR=$ROOT/.demo-ldap
LDAP_BASE=dc=schulnetz
SLAPD_PID=""
SLAPD_RUN=""

prepare_demo() {
    mkdir -p "$DEMO_DIR"
    # The settings dialog writes the INI file, so the demo gets its own copy.
    [[ -f $DEMO_DIR/Velmora.ini ]] || cp "$DEMO_SRC/Velmora.ini" "$DEMO_DIR/Velmora.ini"
    # The client configuration keeps the network's state in .demo/ and seeds it on first start.
    export VELMORA_CLIENT_CONFIG=$DEMO_SRC/velmora-client.json
}

stop_slapd() {
    if [[ -n $SLAPD_PID ]]; then
        kill "$SLAPD_PID" 2>/dev/null || true
        wait "$SLAPD_PID" 2>/dev/null || true
        SLAPD_PID=""
    fi
    [[ -z $SLAPD_RUN ]] || rm -rf "$SLAPD_RUN"
}

# A slapd of our own for the demo school, from the example configuration: its database in
# .demo-ldap/directory (seeded once from the demo's description), its socket in a short
# temporary folder, the current OS user logged in by SASL EXTERNAL as $VELMORA_DEMO_USER.
# Writes .demo-ldap/velmora-client.json; stop_slapd ends it (on exit).
start_demo_slapd() {
    local user=${VELMORA_DEMO_USER:-bauer.Lehrer.SCHULE}
    local ldif=$ROOT/build/platform/network/ldap/velmora-ldif
    local description=$DEMO_SRC/demo-network.json
    local dn tree
    dn=$("$ldif" --dn "$user" "$description" "$LDAP_BASE")
    tree=$(sed -n 's/^ *"tree": *"\([^"]*\)".*/\1/p' "$description" | head -n 1)
    mkdir -p "$LDAP_DEMO_DIR"
    SLAPD_RUN=$(mktemp -d /tmp/velmora-ldap.XXXXXX)
    trap 'stop_slapd' EXIT
    trap 'exit 130' INT TERM HUP
    local uri="ldapi://${SLAPD_RUN//\//%2F}%2Fldapi"
    local rootpw
    rootpw=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
    local db=$LDAP_DEMO_DIR/directory
    local conf=$SLAPD_RUN/slapd.conf
    fill_conf() {
        sed -e "s|@MODULEPATH@|/usr/lib/ldap|g; s|@SCHEMADIR@|/etc/ldap/schema|g; s|@RUNDIR@|$SLAPD_RUN|g" \
            -e "s|@EXTERNAL_UID@|$(id -u)|g; s|@EXTERNAL_DN@|$dn|g; s|@SIZELIMIT@|500|g" \
            -e "s|@BASE@|$LDAP_BASE|g; s|@DBDIR@|$1|g; s|@ROOTPW@|$rootpw|g" \
            "$ROOT/platform/network/ldap/slapd/slapd.conf.in" >"$conf"
    }
    if [[ ! -f $db/data.mdb ]]; then
        # Seeded completely or not at all: the database takes its place once slapadd succeeded.
        rm -rf "$db.new"
        mkdir -p "$db.new"
        fill_conf "$db.new"
        "$ldif" "$description" "$LDAP_BASE" >"$SLAPD_RUN/seed.ldif"
        slapadd -q -f "$conf" -l "$SLAPD_RUN/seed.ldif"
        rm -rf "$db"
        mv "$db.new" "$db"
    fi
    fill_conf "$db"
    slapd -f "$conf" -h "$uri" -d 0 2>"$SLAPD_RUN/slapd.log" &
    SLAPD_PID=$!
    local tries=0
    until LDAPNOINIT=1 ldapwhoami -Q -Y EXTERNAL -H "$uri" >/dev/null 2>&1; do
        if ! kill -0 "$SLAPD_PID" 2>/dev/null || ((++tries > 200)); then
            cat "$SLAPD_RUN/slapd.log" >&2
            echo "slapd did not start" >&2
            exit 1
        fi
        sleep 0.05
    done
    cat >"$LDAP_DEMO_DIR/velmora-client.json" <<EOF
{
    "directory": "ldap",
    "ldap": {
        "uri": "$uri",
        "base": "$LDAP_BASE",
        "tree": "$tree",
        "bind": "external"
    },
    "database": "network.sqlite",
    "volumes": "volumes",
    "seed": "$description"
}
EOF
    echo "slapd on $uri; logged in as $user ($dn)"
}

case "${1:-}" in
run)
    install_packages "${PACKAGES[@]}"
    build_program velmora
    prepare_demo
    exec "$ROOT/build/main/velmora" "$DEMO_DIR/Velmora.ini"
    ;;
run-ldap)
    install_packages "${PACKAGES[@]}"
    build_program velmora velmora-ldif
    start_demo_slapd
    [[ -f $LDAP_DEMO_DIR/Velmora.ini ]] || cp "$DEMO_SRC/Velmora.ini" "$LDAP_DEMO_DIR/Velmora.ini"
    status=0
    VELMORA_CLIENT_CONFIG=$LDAP_DEMO_DIR/velmora-client.json "$ROOT/build/main/velmora" "$LDAP_DEMO_DIR/Velmora.ini" \
        || status=$?
    exit "$status"
    ;;
run-ad)
    # The DC needs root: it runs in a network namespace of its own (unshare -n), and so does
    # Velmora, which reaches it on 127.0.0.2.
    [[ $(id -u) -eq 0 ]] || { echo "run-ad needs root (a network namespace for the DC)" >&2; exit 1; }
    install_packages "${PACKAGES[@]}"
    build_program velmora velmora-ldif velmora-share-seed
    exec unshare -n -m --propagation private -- "$ROOT/platform/network/ldap/ad/run-demo-dc.sh" \
        "$ROOT/build/main/velmora" "$ROOT/build/platform/network/ldap/velmora-ldif" \
        "$ROOT/build/platform/network/smb/velmora-share-seed" "$DEMO_SRC/demo-network.json" "$ROOT/.demo-ad" \
        "$DEMO_SRC/Velmora.ini"
    ;;
demo-reset)
    rm -rf "$DEMO_DIR" "$LDAP_DEMO_DIR" "$ROOT/.demo-ad"
    echo "Demo networks reset; the next './build.sh run' or './build.sh run-ldap' seeds them anew."
    ;;
screenshot)
    install_packages "${PACKAGES[@]}" xvfb xauth x11-apps imagemagick
    build_program velmora
    prepare_demo
    out=$(realpath -m "${2:-velmora.png}")
    LANG=de_DE.UTF-8 xvfb-run -a -s "-screen 0 1024x768x24" bash -c "
        '$ROOT/build/main/velmora' '$DEMO_DIR/Velmora.ini' & pid=\$!
        sleep 4; import -window root '$out'; kill \$pid"
    echo "$out"
    ;;
test)
    install_packages "${PACKAGES[@]}"
    # Sanitizer builds at -O1 with line tables only: half the compile time of -O2 -g, and still
    # every report with file and line.
    sanitizer_flags="-O1 -g1 -DNDEBUG"
    # Threads: the scan's stress test under ThreadSanitizer.
    build "$ROOT/build-tsan" -DVELMORA_SANITIZE=thread "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$sanitizer_flags" \
        -DVELMORA_TESTS=ON -DVELMORA_BENCHMARKS=OFF -- tsan_tests
    ctest --test-dir "$ROOT/build-tsan" -L tsan --output-on-failure -j"$JOBS" --timeout 600
    # Memory and undefined behaviour: the whole suite under AddressSanitizer and UBSan.
    build "$ROOT/build-asan" "-DVELMORA_SANITIZE=address;undefined" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$sanitizer_flags" \
        -DVELMORA_TESTS=ON -DVELMORA_BENCHMARKS=OFF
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
    sed -n '3,7p' "$0" | sed 's/^# //'
    exit 2
    ;;
esac
