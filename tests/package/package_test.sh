#!/usr/bin/env bash
# package_test.sh BUILD WORK: makes the .deb of the release build in BUILD, checks what it holds,
# lints it (lintian, appstreamcli, desktop-file-validate), installs it into a scratch root under
# WORK with dpkg --root, runs the installed program from / and removes the package again.
# The host's own packages are never touched. Tools that can work in parallel take JOBS (default 1).
set -euo pipefail
BUILD="$1"
WORK="$2"
export PATH="$PATH:/usr/sbin:/sbin"
fail() { echo "FAIL $*" >&2; exit 1; }
ok() { echo "ok   $*"; }

rm -rf "$WORK"
mkdir -p "$WORK/out"
cpack --config "$BUILD/CPackConfig.cmake" -B "$WORK/out" >"$WORK/cpack.log" 2>&1 || { cat "$WORK/cpack.log"; fail "cpack"; }
deb="$(ls "$WORK"/out/*.deb)"
ok "made $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"

ID=game.ropepose.ropepose
listing="$(dpkg-deb -c "$deb" | awk '{print $6}')"
for f in ./usr/games/ropepose ./usr/share/ropepose/build.json ./usr/share/ropepose/sounds/ \
         ./usr/share/applications/$ID.desktop ./usr/share/metainfo/$ID.metainfo.xml \
         ./usr/share/icons/hicolor/48x48/apps/$ID.png ./usr/share/icons/hicolor/512x512/apps/$ID.png \
         ./usr/share/man/man6/ropepose.6.gz ./usr/share/doc/ropepose/copyright ./usr/share/doc/ropepose/changelog.gz; do
  grep -qxF "$f" <<<"$listing" || fail "the package lacks $f"
done
ok "the package holds the program, its files, the desktop entry, icons, metadata and manual"
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "no library dependencies worked out (Depends: $(dpkg-deb -f "$deb" Depends))"

mkdir -p "$WORK/x"
dpkg-deb -x "$deb" "$WORK/x"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$WORK/x/usr/share/metainfo/$ID.metainfo.xml" || fail "appstreamcli validate"
  ok "appstreamcli validate"
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$WORK/x/usr/share/applications/$ID.desktop" || fail "desktop-file-validate"
  ok "desktop-file-validate"
fi
if command -v lintian >/dev/null; then
  # Errors fail the package; warnings are printed for whoever reads the log.
  lintian --jobs "${JOBS:-1}" --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"
  ok "lintian: no errors"
fi

# A scratch root with an empty package database.
R="$WORK/root"
mkdir -p "$R/var/lib/dpkg/info" "$R/var/lib/dpkg/updates" "$R/var/lib/dpkg/triggers" "$R/var/log"
: >"$R/var/lib/dpkg/status"
: >"$R/var/lib/dpkg/available"
DPKG=(dpkg --root="$R" --force-depends --force-script-chrootless --log="$WORK/dpkg.log")
if [ "$(id -u)" -ne 0 ]; then
  command -v fakeroot >/dev/null || fail "dpkg --root as another user than root needs fakeroot"
  DPKG=(fakeroot "${DPKG[@]}" --force-not-root)
fi
"${DPKG[@]}" -i "$deb" >"$WORK/dpkg-install.log" 2>&1 || { cat "$WORK/dpkg-install.log"; fail "dpkg -i"; }
[ -x "$R/usr/games/ropepose" ] || fail "installed, but no $R/usr/games/ropepose"
ok "installed into the scratch root"

# The installed game from another folder, with a home of its own.
HOME_DIR="$WORK/home"
mkdir -p "$HOME_DIR"
run() { (cd / && env -u XDG_DATA_HOME HOME="$HOME_DIR" "$R/usr/games/ropepose" "$@"); }
out="$(run --headless --frames 120)" || fail "ropepose --headless --frames 120 exited $?: $out"
summary="$(tail -n 1 <<<"$out")"
[[ "$summary" =~ ^frames=120\ scene=[^\ ]+\ index=[0-9]+\ time=[0-9.]+\ hash=[0-9a-f]{16}$ ]] ||
  fail "unexpected summary line: $summary"
ok "the installed game runs from /: $summary"
[ -d "$HOME_DIR/.local/share/ropepose" ] || fail "no data folder under the home's ~/.local/share/ropepose"
version="$(run --version)"
[ "$version" = "ropepose $(dpkg-deb -f "$deb" Version)" ] || fail "--version says '$version'"
ok "--version: $version"

# Every option --help lists is in the manual page, and the other way round.
help_opts="$(run --help | grep -oE '^ +(-[a-z],)?--[a-z-]+' | sed 's/.*--/--/' | sort -u)"
man_opts="$(zcat "$R/usr/share/man/man6/ropepose.6.gz" | grep -A1 '^\.TP' | grep '^\\fB' |
            sed 's/\\-/-/g' | grep -oE -- '--[a-z-]+' | sort -u)"
[ -n "$help_opts" ] && [ "$help_opts" = "$man_opts" ] || fail "--help and the manual page differ: $(diff <(echo "$help_opts") <(echo "$man_opts") || true)"
ok "the manual page lists the $(wc -l <<<"$help_opts") options of --help"

# It plays from its installed files: without the installed build list it cannot start.
mv "$R/usr/share/ropepose/build.json" "$WORK/build.json"
if run --headless --frames 1 >/dev/null 2>&1; then fail "the installed game started without its installed build list"; fi
mv "$WORK/build.json" "$R/usr/share/ropepose/build.json"
ok "the installed game reads its files from /usr/share/ropepose"

"${DPKG[@]}" --purge ropepose >"$WORK/dpkg-remove.log" 2>&1 || { cat "$WORK/dpkg-remove.log"; fail "dpkg --purge"; }
left="$(find "$R" -mindepth 1 -not -path "$R/var" -not -path "$R/var/*" | head -5)"
[ -z "$left" ] || fail "left after removal: $left"
ok "removed: nothing of the package is left"
rm -rf "$R" "$WORK/x"
