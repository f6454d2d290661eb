#!/bin/bash
# The tree and start-up figures against their floors, in one run:
#  - `kvo-bench tree FILE` (bytes in memory to a shown tree, load plus conversion, timed inside the
#    process) against the whole process `xmllint --sax --noout FILE`, run alternately, 5 times each;
#  - `kvo` from its start to its first painted window against an empty Qt Widgets window, run
#    alternately, 5 times each (wall clock, processor time and peak memory at that moment), by
#    bench/compare-startup.sh.
# Medians are printed with their ratio.
# Usage: bench/compare-tree-xmllint.sh FILE [MODE] [BUILD_DIR]
#   FILE       an XML document, e.g. one written by scripts/sample-data
#   MODE       the processing mode of the tree (DMC, MDC or NDF; default DMC)
#   BUILD_DIR  the build folder holding bench/kvo-bench and src/app/kvo (default build/)
set -euo pipefail
FILE=${1:?uso: bench/compare-tree-xmllint.sh FICHERO [MODO] [CARPETA_DE_COMPILACION]}
MODE=${2:-DMC}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${3:-$ROOT/build}
BENCH=$BUILD/bench/kvo-bench
KVO=$BUILD/src/app/kvo
RUNS=5
calc() { awk "BEGIN { print $1 }"; }
command -v xmllint >/dev/null || { echo "Falta xmllint" >&2; exit 1; }
[ -x "$BENCH" ] && [ -x "$KVO" ] || { echo "No encuentro kvo-bench o kvo en $BUILD" >&2; exit 1; }
[ -r "$FILE" ] || { echo "No se puede leer $FILE" >&2; exit 1; }
# Without a display both sides use the offscreen platform; under X both use it.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}; fi

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
# The program reads its remembered settings and preferences from here: a fresh user's start.
export XDG_CONFIG_HOME=$TMP/config XDG_CACHE_HOME=$TMP/cache XDG_RUNTIME_DIR=$TMP/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
now_ns() { date +%s%N; }
value() { sed -n "s/^$1=//p" "$2" | head -n 1; }

# --- The tree: kvo-bench's load plus conversion against xmllint's whole process, for the bytes as they
# came (a local file, an answer without a charset) and for an answer that declares UTF-8 (decoded, then
# read as text).
: > "$TMP/kvo-ms"; : > "$TMP/kvo-mb"; : > "$TMP/kvo-cs-ms"; : > "$TMP/xmllint-ms"
for _ in $(seq $RUNS); do
    "$BENCH" tree "$FILE" --mode "$MODE" > "$TMP/tree.txt"
    value load_tree_ms "$TMP/tree.txt" >> "$TMP/kvo-ms"
    value peak_mb "$TMP/tree.txt" >> "$TMP/kvo-mb"
    start=$(now_ns)
    xmllint --sax --noout "$FILE" > /dev/null
    calc "($(now_ns) - $start) / 1000000" >> "$TMP/xmllint-ms"
    "$BENCH" tree "$FILE" --mode "$MODE" --charset UTF-8 > "$TMP/tree.txt"
    value load_tree_ms "$TMP/tree.txt" >> "$TMP/kvo-cs-ms"
done
kvo_ms=$(median < "$TMP/kvo-ms"); xml_ms=$(median < "$TMP/xmllint-ms"); kvo_mb=$(median < "$TMP/kvo-mb")
cs_ms=$(median < "$TMP/kvo-cs-ms")
printf 'tree (%s, %s): kvo load+tree %.1f ms (median of %d), xmllint --sax %.1f ms, ratio %.2f; peak %.1f MB\n' \
    "$(basename "$FILE")" "$MODE" "$kvo_ms" $RUNS "$xml_ms" "$(calc "$kvo_ms / $xml_ms")" "$kvo_mb"
printf 'tree, answer declaring charset=UTF-8: kvo load+tree %.1f ms, ratio %.2f\n' "$cs_ms" "$(calc "$cs_ms / $xml_ms")"

# --- Start-up against an empty Qt Widgets window (and one with a label), the same number of runs.
"$ROOT/bench/compare-startup.sh" "$BUILD" $RUNS
