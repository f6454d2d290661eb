#!/usr/bin/env bash
# Checks scripts/lib.sh's kvo_build with a stand-in for cmake: it configures a build folder once, again
# only when the options change (then from a fresh cache, so an option left out does not linger), and
# builds every time.
#   build_options_check.sh SCRIPTS_FOLDER
set -euo pipefail
scripts=${1:?uso: build_options_check.sh CARPETA_DE_SCRIPTS}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
cat > "$work/bin/cmake" <<'FAKE'
#!/usr/bin/env bash
# Records each call; a configure leaves what a real one would (build.ninja and a cache with its options).
if [ "$1" = --build ]; then
  echo "build" >> "$KVO_FAKE_LOG"
  exit 0
fi
build=
while [ $# -gt 0 ]; do
  case "$1" in
    -B) build=$2; shift ;;
    -D*) echo "${1#-D}" >> "$build/CMakeCache.txt" ;;
  esac
  shift
done
echo "configure $(grep -c . "$build/CMakeCache.txt")" >> "$KVO_FAKE_LOG"
touch "$build/build.ninja"
FAKE
chmod +x "$work/bin/cmake"
export PATH="$work/bin:$PATH" KVO_FAKE_LOG="$work/log" KVO_BUILD_DIR="$work/build"
mkdir -p "$work/build"
# shellcheck source=/dev/null
source "$scripts/lib.sh"

kvo_build
kvo_build
kvo_build -DKVO_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS="-O1 -g"
kvo_build -DKVO_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS="-O1 -g"
kvo_build -DKVO_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS="-O1"
kvo_build

# Each configure line counts the options in the cache it left: the build type plus those given.
expected="configure 1
build
build
configure 3
build
build
configure 3
build
configure 1
build"
if [ "$(cat "$work/log")" != "$expected" ]; then
  echo "kvo_build no configuró como se esperaba. Llamadas:" >&2
  cat "$work/log" >&2
  exit 1
fi
echo "kvo_build configura de nuevo solo cuando cambian sus opciones."
