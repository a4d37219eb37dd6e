#!/usr/bin/env bash
# Installs the Debian packages ropepose needs to build, test and run.
# Skips what is already installed; needs root (or sudo) only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang
  libsdl2-dev libepoxy-dev libglm-dev libbullet-dev nlohmann-json3-dev
  libsqlite3-dev libimgui-dev libstb-dev libcli11-dev
  libsdl2-mixer-dev
  libgtest-dev libgmock-dev libbenchmark-dev libboost-dev libtweeny-dev
  fonts-dejavu-core xvfb xauth locales python3
  # the level solver's difficulty plot (tools/solver/plot_difficulty.py)
  python3-matplotlib
  # the browser build (make web) and its test: emscripten, the libraries' sources, chromium
  emscripten binaryen node-acorn dpkg-dev tcl chromium python3-websocket python3-pil
  # the Debian package (make package) and its checks; the web build's precompressed files
  fakeroot lintian appstream desktop-file-utils brotli
  # the web build's audit (lighthouse, from npm below; npm itself comes with some nodejs builds)
  nodejs
)

# The browser build compiles SDL2, Bullet, SQLite, Dear ImGui and SDL2_mixer from Debian's source
# packages (apt-get source), which needs deb-src lines for the same suites as the binary ones.
SRC_LIST=/etc/apt/sources.list.d/ropepose-deb-src.sources
add_deb_src() {
  if apt-cache showsrc libsdl2 2>/dev/null | grep -q '^Package:'; then return 1; fi
  [ -f /etc/apt/sources.list.d/debian.sources ] || return 1
  local tmp
  tmp="$(mktemp)"
  awk 'BEGIN{RS=""; ORS="\n\n"} /Types:[^\n]*deb/ && /debian\.org\/debian\n/ {sub(/Types:[^\n]*/, "Types: deb-src"); print}' \
    /etc/apt/sources.list.d/debian.sources > "$tmp"
  if [ -s "$tmp" ]; then
    $SUDO install -m 644 "$tmp" "$SRC_LIST"
    rm -f "$tmp"
    return 0
  fi
  rm -f "$tmp"
  return 1
}

# npm packages, pinned, installed into build/npm (kept out of git): the web build's auditor, run
# with Debian's chromium (CHROME_PATH=/usr/bin/chromium), never a browser of its own.
NPM_PACKAGES=(lighthouse@12.2.3)
NPM_DIR="$(cd "$(dirname "$0")/.." && pwd)/build/npm"
install_npm_packages() {
  command -v npm >/dev/null || return 0
  local need=()
  for pkg in "${NPM_PACKAGES[@]}"; do
    local name="${pkg%@*}" version="${pkg##*@}"
    local have
    have="$(node -p "require('$NPM_DIR/node_modules/$name/package.json').version" 2>/dev/null || true)"
    [ "$have" = "$version" ] || need+=("$pkg")
  done
  [ ${#need[@]} -eq 0 ] && return 0
  echo "install-deps: npm install ${need[*]} into $NPM_DIR"
  mkdir -p "$NPM_DIR"
  # No browser download: the auditor drives the chromium installed above.
  PUPPETEER_SKIP_DOWNLOAD=1 npm install --prefix "$NPM_DIR" --no-audit --no-fund --no-save --save-exact \
    --loglevel=error "${need[@]}" || echo "install-deps: npm install failed; the web audit test is left out"
}

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# A decimal-comma locale, so the texts that follow the player's locale can be tried under one.
ensure_test_locale() {
  if locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then return 0; fi
  echo "install-deps: generating the de_DE.UTF-8 locale"
  $SUDO sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
}

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
need_update=no
if add_deb_src; then need_update=yes; fi

if [ ${#missing[@]} -eq 0 ] && [ "$need_update" = no ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  ensure_test_locale
  install_npm_packages
  exit 0
fi

$SUDO apt-get update -qq || echo "install-deps: apt-get update failed, trying the cached lists"
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
ensure_test_locale
if ! command -v npm >/dev/null; then $SUDO apt-get install -y -qq --no-install-recommends npm || true; fi
install_npm_packages
