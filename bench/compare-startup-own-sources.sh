#!/bin/bash
# Start-up with the user's own sources: `kvo` from its start to its first painted window with no
# fuentes.xml, with one of 1,000 own sources as the program writes it, and with the same 1,000 rows in
# the file's earlier form (an attribute per field), run alternately (11 times each by default); medians
# of the wall clock, of the process CPU time and of the peak memory at that moment, and the differences
# from the start without own sources.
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
mkdir -p "$TMP/none/kvo" "$TMP/own/kvo" "$TMP/named/kvo"
# 1,000 rows of realistic length: portal addresses, descriptions, the three modes in turn.
python3 - "$TMP/own/kvo/fuentes.xml" "$TMP/named/kvo/fuentes.xml" <<'PY'
import sys
from xml.sax.saxutils import escape, quoteattr
fields = ["ID_DATO_NET", "DATO_NET", "RUTA_ARCHIVO", "ID_TIPO_DATO_NET", "ORGANISMO", "ID_FORMATO_ARCHIVO",
          "ID_PROCESADO_DATO_NET"]
modes = ["MDC", "DMC", "NDF"]
rows = [[f"PROPIA{i:04d}", f"Cambio medio mensual número {i}, BCE (portal de datos)",
         f"https://data-api.ecb.europa.eu/service/data/EXR/M.X{i:03d}.EUR.SP00.A?format=structurespecificdata",
         "CM", "Banco Central Europeo", "xml", modes[i % 3]] for i in range(1000)]
head = '<?xml version="1.0" encoding="UTF-8"?>\n'
dense = [f'<f>{escape(chr(9).join(r))}</f>' for r in rows]
open(sys.argv[1], "w", encoding="utf-8").write(
    head + f'<fuentes campos="{" ".join(fields)}">\n' + "\n".join(dense) + "\n</fuentes>\n")
named = ["  <fuente " + " ".join(f"{n}={quoteattr(v)}" for n, v in zip(fields, r)) + "/>" for r in rows]
open(sys.argv[2], "w", encoding="utf-8").write(head + "<fuentes>\n" + "\n".join(named) + "\n</fuentes>\n")
PY

calc() { awk "BEGIN { print $1 }"; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
value() { sed -n "s/^$1=//p" "$2" | head -n 1; }
startup() { # CONFIG_HOME NAME: appends the wall ms, CPU ms and peak kB to $TMP/NAME-{ms,cpu,kb}
    local start
    start=$(date +%s%N)
    XDG_CONFIG_HOME=$1 KVO_STARTUP_PROBE=1 "$KVO" > "$TMP/probe.txt" 2>/dev/null
    calc "($(value first_paint_ns "$TMP/probe.txt") - $start) / 1000000" >> "$TMP/$2-ms"
    value cpu_ms "$TMP/probe.txt" >> "$TMP/$2-cpu"
    value peak_kb "$TMP/probe.txt" >> "$TMP/$2-kb"
}
for kind in none own named; do : > "$TMP/$kind-ms"; : > "$TMP/$kind-cpu"; : > "$TMP/$kind-kb"; done
for _ in $(seq "$RUNS"); do
    for kind in none own named; do startup "$TMP/$kind" $kind; done
done
nm=$(median < "$TMP/none-ms"); nc=$(median < "$TMP/none-cpu"); nk=$(median < "$TMP/none-kb")
printf 'start-up without own sources: %.1f ms wall, %.1f ms CPU, %.1f MB (medians of %d)\n' \
    "$nm" "$nc" "$(calc "$nk / 1024")" "$RUNS"
for kind in own named; do
    m=$(median < "$TMP/$kind-ms"); c=$(median < "$TMP/$kind-cpu"); k=$(median < "$TMP/$kind-kb")
    label="1,000 own sources"; [ $kind = named ] && label="1,000 own sources, earlier file form"
    printf '%s: %.1f ms wall (%+.1f), %.1f ms CPU (%+.1f), %.1f MB (fuentes.xml %d bytes)\n' \
        "$label" "$m" "$(calc "$m - $nm")" "$c" "$(calc "$c - $nc")" "$(calc "$k / 1024")" \
        "$(stat -c %s "$TMP/$kind/kvo/fuentes.xml")"
done
