#!/usr/bin/env bash
# Checks a built Debian package: its name, its control fields (dependencies computed from the linked
# libraries plus the ones the program uses without linking), exactly the files an installation
# holds, and the packaged program's --version. Run by scripts/package, not by the test suite (building
# the package takes a separate build). Usage: package_test.sh DEB SOURCE_DIR
set -euo pipefail
deb=$1
source=$2
id=com.peltrix.kvo
failures=0
fail() {
  echo "FALLO: $*" >&2
  failures=$((failures + 1))
}

version=$(sed -n 's/^project(Kvo VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "kvo_${version}_${arch}.deb" ] || fail "nombre del paquete: $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kvo ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
# From dpkg-shlibdeps (with versions taken from the system's libraries), and the two named by hand.
for dep in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6charts6 libxml2 \
  qt6-translations-l10n fonts-liberation2; do
  tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | grep -qxF "$dep" || fail "Depends sin $dep: $depends"
done
grep -qE 'libqt6widgets6 \(>= [0-9]' <<<"$depends" || fail "Depends sin versión mínima calculada: $depends"

expected="./usr/bin/kvo
./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/kvo/kvo-red.so
./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/kvo/kvo-tabla-grafico.so
./usr/share/applications/$id.desktop
./usr/share/icons/hicolor/128x128/apps/$id.png
./usr/share/icons/hicolor/16x16/apps/$id.png
./usr/share/icons/hicolor/256x256/apps/$id.png
./usr/share/icons/hicolor/32x32/apps/$id.png
./usr/share/icons/hicolor/48x48/apps/$id.png
./usr/share/icons/hicolor/scalable/apps/$id.svg
./usr/share/metainfo/$id.metainfo.xml"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | LC_ALL=C sort)
[ "$files" = "$(LC_ALL=C sort <<<"$expected")" ] || fail "contenido del paquete:
$(diff <(LC_ALL=C sort <<<"$expected") <(echo "$files") || true)"
dpkg-deb -c "$deb" | awk '$1 ~ /x/ && $6 == "./usr/bin/kvo" { found = 1 } END { exit !found }' ||
  fail "usr/bin/kvo no es ejecutable en el paquete"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tmp/usr/bin/kvo" --version 2>&1) || fail "kvo --version: $out"
[ "$out" = "Peltrix Kvo: Consulta de datos en Internet $version" ] || fail "kvo --version dijo «$out»"
if command -v desktop-file-validate >/dev/null; then
  if ! out=$(desktop-file-validate "$tmp/usr/share/applications/$id.desktop" 2>&1) || grep -qE ': (error|warning):' <<<"$out"; then fail "desktop-file-validate: $out"; fi
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$tmp/usr/share/metainfo/$id.metainfo.xml" >/dev/null || fail "appstreamcli validate"
fi

echo "Depends: $depends"
if [ "$failures" -gt 0 ]; then
  echo "$failures fallos" >&2
  exit 1
fi
echo "Paquete correcto: $(basename "$deb")"
