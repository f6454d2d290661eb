# Shared set-up for scripts/run and scripts/test: packages, configure, build.
# shellcheck shell=bash

KVO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KVO_BUILD=${KVO_BUILD_DIR:-$KVO_ROOT/build}

# Debian packages the build, the tests and the bench tools need.
KVO_PACKAGES=(
  g++ cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  fonts-liberation2
  libxml2-dev libxml2-utils
  libgtest-dev libgmock-dev libbenchmark-dev
  openssl
)

kvo_install_packages() {
  local missing=()
  local p
  for p in "${KVO_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Instalando paquetes: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" != 0 ]; then
    command -v sudo >/dev/null || { echo "Faltan paquetes (${missing[*]}) y no hay sudo: instálalos como root." >&2; exit 1; }
    sudo=(sudo)
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

kvo_build() {
  if [ ! -f "$KVO_BUILD/build.ninja" ]; then
    cmake -S "$KVO_ROOT" -B "$KVO_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
  fi
  cmake --build "$KVO_BUILD" -j "${KVO_JOBS:-2}"
}
