#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# package_test.sh BUILD_DIR CPACK
# Builds the Debian package from BUILD_DIR, unpacks it into a temporary root (not into the
# system), checks where its files are, and starts the unpacked program with neither arguments nor
# environment pointing at its files on the demo network under Xvfb until its main window shows.
set -euo pipefail
build=$1
cpack=$2
title="Projekte - Projekte verwalten"

missing=()
for tool in dpkg-deb xvfb-run xauth xwininfo; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
    echo "SKIPPED: missing ${missing[*]} (packages dpkg, xvfb, xauth, x11-utils)"
    exit 77
fi

# The program finds /etc/velmora from /usr/bin as it was configured (a build folder configured
# before /usr became the default keeps /usr/local).
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
if [[ $prefix != /usr ]]; then
    echo "SKIPPED: $build is configured with CMAKE_INSTALL_PREFIX=$prefix; a Debian package needs /usr"
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-package.XXXXXX")
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

"$cpack" -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/out/velmora_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "no velmora_*.deb in $work/out"
deb=${debs[0]}
echo "package: $(basename "$deb")"

# Only Debian's own packages, found from the libraries the program links.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for package in libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libsqlite3-0 libldap-2.5-0 libc6; do
    [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] || fail "Depends lacks $package"
done
[[ $(dpkg-deb -f "$deb" Maintainer) == *@* ]] || fail "no maintainer"
description=$(dpkg-deb -f "$deb" Description)
[[ $description == *Projektverwaltung* && $description == *"project administration"* ]] \
    || fail "description not in German and English: $description"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles >"$work/conffiles"
for conffile in /etc/velmora/Velmora.ini /etc/velmora/velmora-client.json; do
    grep -qx "$conffile" "$work/conffiles" || fail "$conffile is no conffile"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
for file in usr/bin/velmora usr/bin/velmora-cli usr/share/applications/velmora.desktop \
    usr/share/icons/hicolor/scalable/apps/velmora.svg etc/velmora/Velmora.ini etc/velmora/velmora-client.json \
    usr/share/velmora/demo/demo-network.json usr/share/doc/velmora/copyright \
    usr/share/doc/velmora/examples/Velmora.ini usr/share/doc/velmora/examples/velmora-client.json \
    usr/share/doc/velmora/help/index.html usr/share/bash-completion/completions/velmora-cli; do
    [[ -f $root/$file ]] || fail "/$file missing"
done
# The man pages render in German; the manual starts with the tasks; the completion script loads
# and offers the commands.
for page in velmora velmora-cli; do
    man1=$root/usr/share/man/man1
    manpage=$(ls "$man1/$page.1"* 2>/dev/null | head -n 1)
    [[ -n $manpage ]] || fail "man page $page(1) missing"
    if command -v man >/dev/null; then
        rendered=$(LANG=C.UTF-8 MANWIDTH=80 man -l "$manpage" 2>"$work/man.err") || fail "man -l $page: $(cat "$work/man.err")"
        [[ $rendered == *BESCHREIBUNG* ]] || fail "man page $page(1) renders no BESCHREIBUNG"
        [[ ! -s $work/man.err ]] || fail "man -l $page warns: $(cat "$work/man.err")"
    else
        echo "man not found (package man-db): man pages not rendered"
    fi
done
grep -q 'Ein Projekt anlegen' "$root/usr/share/doc/velmora/help/index.html" || fail "manual lacks its tasks"
completion=$root/usr/share/bash-completion/completions/velmora-cli
bash -n "$completion" || fail "bash -n $completion"
offered=$(bash -c 'source "$1"; COMP_WORDS=(velmora-cli ow); COMP_CWORD=1; _velmora_cli; echo "${COMPREPLY[*]}"' _ "$completion")
[[ $offered == owner ]] || fail "completion offers \"$offered\" for \"ow\""
offered=$(bash -c 'source "$1"; COMP_WORDS=(velmora-cli owner Chor lehrer1 --y); COMP_CWORD=4; _velmora_cli; echo "${COMPREPLY[*]}"' _ "$completion")
[[ $offered == --yes ]] || fail "completion offers \"$offered\" for owner --y"
[[ -x $root/usr/bin/velmora ]] || fail "/usr/bin/velmora not executable"
[[ -x $root/usr/bin/velmora-cli ]] || fail "/usr/bin/velmora-cli not executable"
# Nothing of the build tree or the tests goes into the package.
unexpected=$(cd "$root" && find . -type f | grep -v -e '^./usr/bin/velmora$' -e '^./usr/bin/velmora-cli$' -e '^./usr/share/' -e '^./etc/velmora/' || true)
[[ -z $unexpected ]] || fail "unexpected files: $unexpected"
desktop=$root/usr/share/applications/velmora.desktop
grep -qx 'Exec=velmora' "$desktop" || fail "desktop file: Exec"
grep -qx 'Icon=velmora' "$desktop" || fail "desktop file: Icon"
grep -qx 'Categories=Education;Office;' "$desktop" || fail "desktop file: Categories"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate"
else
    echo "desktop-file-validate not found (desktop-file-utils): desktop file not validated"
fi

# The installed program finds /etc/velmora beside /usr/bin by itself; the demo's state goes to
# the (temporary) home. The system's Qt, not the build's libraries.
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
cat >"$work/show.sh" <<'SHOW'
#!/usr/bin/env bash
# Inside Xvfb: starts the program, waits for its main window (or its end), ends it.
program=$1 title=$2 log=$3
"$program" >"$log" 2>&1 &
pid=$!
shown=""
for _ in $(seq 300); do
    xwininfo -root -tree >"$log.tree" 2>&1 || true
    if grep -F "\"$title" "$log.tree" >"$log.window"; then
        shown=1
        break
    fi
    # A message box at start-up waits for an answer nobody gives.
    grep -qE '"(Fehler|Warnung)": \(' "$log.tree" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
[[ -n $shown ]]
SHOW
chmod +x "$work/show.sh"
status=0
(cd "$work" && env -u VELMORA_CLIENT_CONFIG -u LD_LIBRARY_PATH -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY \
    HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home/.config" \
    timeout 60 xvfb-run -a -s "-screen 0 1024x768x24" \
    "$work/show.sh" "$root/usr/bin/velmora" "$title" "$work/velmora.log") || status=$?
if ((status)); then
    cat "$work/velmora.log" >&2 || true
    cat "$work/velmora.log.tree" >&2 || true
    fail "the main window \"$title\" did not appear"
fi
echo "window: $(sed 's/^ *//' "$work/velmora.log.window")"
if grep -E '"(Fehler|Warnung)": \(' "$work/velmora.log.tree" >&2; then
    fail "a message box showed beside the main window"
fi
# It ran on the demo network seeded from the installed description, kept in the user's home.
[[ -f $work/home/.local/share/velmora/demo/network.sqlite ]] || fail "demo network not in the user's home"
[[ -d $work/home/.local/share/velmora/demo/volumes/SRV1_DATA/Projekte/Schulchor ]] || fail "demo volumes not seeded"
# The installed command line finds the same configuration and network, without a display.
listed=$(cd "$work" && env -u VELMORA_CLIENT_CONFIG -u LD_LIBRARY_PATH -u DISPLAY HOME="$work/home" \
    XDG_CONFIG_HOME="$work/home/.config" timeout 60 "$root/usr/bin/velmora-cli" list --format csv 2>&1) \
    || fail "velmora-cli list: $listed"
grep -q '^Schulchor[;,]' <<<"$listed" || fail "velmora-cli list shows no Schulchor: $listed"
echo "OK"
