#!/usr/bin/env bash
# Installs the build into temporary DESTDIRs (once with the configured prefix, once with --prefix /usr)
# and checks what a Linux desktop needs: the program, the menu entry, the icons, the AppStream
# metadata (naming the README's screenshots), the validators' verdicts, and the installed program's
# --version. Usage: install_test.sh BUILD_DIR SOURCE_DIR [CMAKE]
set -euo pipefail
build=$1
source=$2
cmake=${3:-cmake}
id=com.peltrix.kvo

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FALLO: $*" >&2
  failures=$((failures + 1))
}

cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cache CMAKE_PROJECT_VERSION)
prefix=$(cache CMAKE_INSTALL_PREFIX)
libdir=$(cache CMAKE_INSTALL_LIBDIR)

# Width x height from a PNG's header.
png_size() {
  od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'
}

# The installed tree under one prefix: exactly these files, each as it should be.
check_tree() {
  local root=$1 destdir=$2 label=$3
  local expected="bin/kvo
$libdir/kvo/kvo-red.so
$libdir/kvo/kvo-tabla-grafico.so
share/applications/$id.desktop
share/icons/hicolor/128x128/apps/$id.png
share/icons/hicolor/16x16/apps/$id.png
share/icons/hicolor/256x256/apps/$id.png
share/icons/hicolor/32x32/apps/$id.png
share/icons/hicolor/48x48/apps/$id.png
share/icons/hicolor/scalable/apps/$id.svg
share/metainfo/$id.metainfo.xml"
  local actual
  actual=$(cd "$destdir" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
  local wanted
  wanted=$(sed "s|^|${root#"$destdir"/}/|" <<<"$expected" | LC_ALL=C sort)
  [ "$actual" = "$wanted" ] || fail "$label: ficheros instalados distintos de lo esperado:
$(diff <(echo "$wanted") <(echo "$actual") || true)"

  [ -x "$root/bin/kvo" ] || fail "$label: bin/kvo no es ejecutable"
  # Each module finds everything it uses in the installed program (bound at once here, where the
  # program would bind it on the first "Tabla y gráfico" or the first download).
  local out asan module
  # A sanitizer build wants its runtime first among the preloaded libraries.
  asan=$(ldd "$root/bin/kvo" 2>/dev/null | awk '/libasan/ { print $3 }')
  for module in kvo-tabla-grafico kvo-red; do
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LD_BIND_NOW=1 \
      LD_PRELOAD="${asan:+$asan }$root/$libdir/kvo/$module.so" "$root/bin/kvo" --version 2>&1) ||
      fail "$label: el módulo $module no enlaza con el programa: $out"
  done
  # The program itself starts without Qt Network: the network's module brings it on the first download.
  ! ldd "$root/bin/kvo" | grep -q libQt6Network || fail "$label: bin/kvo enlaza Qt Network al arrancar"
  local entry="$root/share/applications/$id.desktop"
  if [ -f "$entry" ]; then
    local line
    for line in "Type=Application" "Exec=kvo %f" "Icon=$id" "Terminal=false" \
      "Categories=Office;Finance;Network;" "MimeType=application/xml;text/xml;" \
      "Name=Peltrix Kvo" "GenericName=Consulta de datos en Internet"; do
      grep -qxF "$line" "$entry" || fail "$label: falta «$line» en la entrada de escritorio"
    done
    grep -q '^Comment=.*[áéíóúñ]' "$entry" || fail "$label: el comentario no está en español"
  fi
  local size
  for size in 16 32 48 128 256; do
    local png="$root/share/icons/hicolor/${size}x${size}/apps/$id.png"
    [ -f "$png" ] && [ "$(png_size "$png")" != "${size}x${size}" ] &&
      fail "$label: $png mide $(png_size "$png"), no ${size}x${size}"
  done
  grep -q '<svg' "$root/share/icons/hicolor/scalable/apps/$id.svg" 2>/dev/null || fail "$label: el icono SVG no es SVG"
  local meta="$root/share/metainfo/$id.metainfo.xml"
  if [ -f "$meta" ]; then
    grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$meta" || fail "$label: metainfo sin la entrada de escritorio"
    grep -qF "<release version=\"$version\"" "$meta" || fail "$label: metainfo sin la versión $version"
    grep -q '<description>' "$meta" || fail "$label: metainfo sin descripción"
    # Every picture the README shows is one of the screenshots.
    local shot
    for shot in $(grep -o 'docs/screenshots/[^)]*\.png' "$source/README.md" | sort -u); do
      grep -q "<image>.*/$(basename "$shot")</image>" "$meta" || fail "$label: metainfo sin la captura $(basename "$shot")"
    done
  fi
}

DESTDIR="$tmp/configured" "$cmake" --install "$build" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; fail "cmake --install"; }
check_tree "$tmp/configured$prefix" "$tmp/configured" "prefijo $prefix"
DESTDIR="$tmp/usr" "$cmake" --install "$build" --prefix /usr >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; fail "cmake --install --prefix /usr"; }
check_tree "$tmp/usr/usr" "$tmp/usr" "prefijo /usr"

root="$tmp/usr/usr"
if command -v desktop-file-validate >/dev/null; then
  # Hints (such as two main categories, which the menu entry asks for) are not failures.
  if ! out=$(desktop-file-validate "$root/share/applications/$id.desktop" 2>&1) || grep -qE ': (error|warning):' <<<"$out"; then fail "desktop-file-validate: $out"; fi
else
  echo "desktop-file-validate no está instalado (paquete desktop-file-utils): la entrada de escritorio no se valida."
fi
if command -v appstreamcli >/dev/null; then
  out=$(appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml" 2>&1) || fail "appstreamcli validate: $out"
else
  echo "appstreamcli no está instalado (paquete appstream): los metadatos AppStream no se validan."
fi

# The installed program answers on a terminal, display or not.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/bin/kvo" --version 2>&1) && status=0 || status=$?
[ "$status" = 0 ] || fail "kvo --version terminó con $status: $out"
[ "$out" = "Peltrix Kvo: Consulta de datos en Internet $version" ] || fail "kvo --version dijo «$out»"

if [ "$failures" -gt 0 ]; then
  echo "$failures fallos" >&2
  exit 1
fi
echo "Instalación correcta en $prefix y en /usr."
