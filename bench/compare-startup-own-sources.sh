#!/bin/bash
# Start-up with the user's own sources: `kvo` from its start to its first painted window with no
# fuentes.xml and with one of 1,000 own sources, run alternately (11 times each by default), medians
# of the wall clock and of the peak memory at that moment, and their differences.
# Usage: bench/compare-startup-own-sources.sh [BUILD_DIR] [RUNS]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
RUNS=${2:-11}
KVO=$BUILD/src/app/kvo
[ -x "$KVO" ] || { echo "No encuentro kvo en $BUILD" >&2; exit 1; }
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}; fi

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
export XDG_CACHE_HOME=$TMP/cache XDG_RUNTIME_DIR=$TMP/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$TMP/none/kvo" "$TMP/own/kvo"
# 1,000 rows of realistic length: portal addresses, descriptions, the three modes in turn.
python3 - "$TMP/own/kvo/fuentes.xml" <<'PY'
import sys
modes = ["MDC", "DMC", "NDF"]
rows = []
for i in range(1000):
    rows.append(f'  <fuente ID_DATO_NET="PROPIA{i:04d}" DATO_NET="Cambio medio mensual número {i}, BCE (portal de datos)" '
                f'RUTA_ARCHIVO="https://data-api.ecb.europa.eu/service/data/EXR/M.X{i:03d}.EUR.SP00.A?format=structurespecificdata" '
                f'ID_TIPO_DATO_NET="CM" ORGANISMO="Banco Central Europeo" ID_FORMATO_ARCHIVO="xml" '
                f'ID_PROCESADO_DATO_NET="{modes[i % 3]}"/>')
open(sys.argv[1], "w", encoding="utf-8").write(
    '<?xml version="1.0" encoding="UTF-8"?>\n<fuentes>\n' + "\n".join(rows) + "\n</fuentes>\n")
PY

calc() { awk "BEGIN { print $1 }"; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
value() { sed -n "s/^$1=//p" "$2" | head -n 1; }
startup() { # CONFIG_HOME: prints "ms" and "kb" on fd 3
    local start
    start=$(date +%s%N)
    XDG_CONFIG_HOME=$1 KVO_STARTUP_PROBE=1 "$KVO" > "$TMP/probe.txt" 2>/dev/null
    calc "($(value first_paint_ns "$TMP/probe.txt") - $start) / 1000000"
    value peak_kb "$TMP/probe.txt" >&3
}
: > "$TMP/none-ms"; : > "$TMP/own-ms"; : > "$TMP/none-kb"; : > "$TMP/own-kb"
for _ in $(seq "$RUNS"); do
    startup "$TMP/none" >> "$TMP/none-ms" 3>> "$TMP/none-kb"
    startup "$TMP/own" >> "$TMP/own-ms" 3>> "$TMP/own-kb"
done
nm=$(median < "$TMP/none-ms"); om=$(median < "$TMP/own-ms")
nk=$(median < "$TMP/none-kb"); ok=$(median < "$TMP/own-kb")
printf 'start-up: no own sources %.1f ms, 1,000 own sources %.1f ms, difference %+.1f ms; memory %.1f MB and %.1f MB (medians of %d, fuentes.xml %d bytes)\n' \
    "$nm" "$om" "$(calc "$om - $nm")" "$(calc "$nk / 1024")" "$(calc "$ok / 1024")" "$RUNS" \
    "$(stat -c %s "$TMP/own/kvo/fuentes.xml")"
