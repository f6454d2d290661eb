#!/bin/bash
# Start-up against its floors, in one run: `kvo` from its start to its first painted window against an
# empty Qt Widgets window of the main window's size and the same window with one label (the least a
# window that shows any text pays: the font configuration read, a font loaded), both built here with the
# program's own probe (src/app/startup_probe.h). Run alternately, RUNS times each (5 by default): medians
# of the wall clock, of the process's CPU time (all threads) and of the peak memory at that moment, with
# their ratios to the empty window and the load average. `kvo` also runs until the work its first paint
# left queued is done (KVO_STARTUP_PROBE=settled: its hidden consult page built), the figure of a window
# complete behind the one painted. With OTHER_KVO (another build's program, e.g.
# main's) that program runs in the same rotation, for a before-and-after in one run. With valgrind
# installed and KVO_STARTUP_INSTRUCTIONS=1, each program also runs once under callgrind: the instructions
# from exec to the first paint, the figure that the machine's load does not move.
# Usage: bench/compare-startup.sh [BUILD_DIR] [RUNS] [OTHER_KVO]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
RUNS=${2:-5}
OTHER=${3:-}
KVO=$BUILD/src/app/kvo
for tool in g++ pkg-config; do
    command -v $tool >/dev/null || { echo "Falta $tool" >&2; exit 1; }
done
[ -x "$KVO" ] || { echo "No encuentro kvo en $BUILD" >&2; exit 1; }
[ -z "$OTHER" ] || [ -x "$OTHER" ] || { echo "No encuentro $OTHER" >&2; exit 1; }
# Without a display both sides use the offscreen platform; under X both use it.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}; fi

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
# The program reads its remembered settings and preferences from here: a fresh user's start.
export XDG_CONFIG_HOME=$TMP/config XDG_CACHE_HOME=$TMP/cache XDG_RUNTIME_DIR=$TMP/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

calc() { awk "BEGIN { print $1 }"; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
now_ns() { date +%s%N; }
value() { sed -n "s/^$1=//p" "$2" | head -n 1; }

cat > "$TMP/window.cpp" <<'CPP'
#include "app/startup_probe.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(800, 560);
#ifdef WITH_LABEL
    QLabel label(QStringLiteral("Consulta de datos en Internet"), &window);
#endif
    kvo::app::StartupProbe::attachIfAsked(window);
    window.show();
    return app.exec();
}
CPP
# shellcheck disable=SC2046
g++ -std=c++17 -O2 -fPIC -I"$ROOT/src" "$TMP/window.cpp" -o "$TMP/empty" $(pkg-config --cflags --libs Qt6Widgets)
# shellcheck disable=SC2046
g++ -std=c++17 -O2 -fPIC -DWITH_LABEL -I"$ROOT/src" "$TMP/window.cpp" -o "$TMP/label" \
    $(pkg-config --cflags --libs Qt6Widgets)

names=(kvo empty label settled)
programs=("$KVO" "$TMP/empty" "$TMP/label" "$KVO")
if [ -n "$OTHER" ]; then names+=(other); programs+=("$OTHER"); fi

startup() { # NAME PROGRAM: appends the wall ms, the process CPU ms and the peak kB to $TMP/NAME-*
    local start probe=1
    [ "$1" != settled ] || probe=settled
    start=$(now_ns)
    KVO_STARTUP_PROBE=$probe "$2" > "$TMP/probe.txt" 2>/dev/null
    calc "($(value first_paint_ns "$TMP/probe.txt") - $start) / 1000000" >> "$TMP/$1-start"
    value cpu_ms "$TMP/probe.txt" >> "$TMP/$1-cpu"
    value peak_kb "$TMP/probe.txt" >> "$TMP/$1-kb"
}
for name in "${names[@]}"; do : > "$TMP/$name-start"; : > "$TMP/$name-cpu"; : > "$TMP/$name-kb"; done
for _ in $(seq "$RUNS"); do
    for i in "${!names[@]}"; do startup "${names[$i]}" "${programs[$i]}"; done
done
for name in "${names[@]}"; do
    eval "${name}_s=$(median < "$TMP/$name-start") ${name}_c=$(median < "$TMP/$name-cpu") ${name}_k=$(median < "$TMP/$name-kb")"
done
# shellcheck disable=SC2154
printf 'start-up: kvo %.1f ms, empty window %.1f ms, ratio %.2f; memory kvo %.1f MB, empty %.1f MB, ratio %.2f (medians of %d)\n' \
    "$kvo_s" "$empty_s" "$(calc "$kvo_s / $empty_s")" "$(calc "$kvo_k / 1024")" "$(calc "$empty_k / 1024")" \
    "$(calc "$kvo_k / $empty_k")" "$RUNS"
# The wall clock waits for whatever else the machine runs; the processor time of the process does not.
# shellcheck disable=SC2154
printf 'start-up CPU time: kvo %.1f ms, empty window %.1f ms, ratio %.2f (load average %s)\n' \
    "$kvo_c" "$empty_c" "$(calc "$kvo_c / $empty_c")" "$(cut -d' ' -f1-3 /proc/loadavg)"
# shellcheck disable=SC2154
printf 'window with one label: %.1f ms wall, %.1f ms CPU (ratio %.2f), %.1f MB (ratio %.2f)\n' \
    "$label_s" "$label_c" "$(calc "$label_c / $empty_c")" "$(calc "$label_k / 1024")" "$(calc "$label_k / $empty_k")"
# shellcheck disable=SC2154
printf 'kvo with its consult page built: %.1f ms wall, %.1f ms CPU (ratio %.2f), %.1f MB (ratio %.2f)\n' \
    "$settled_s" "$settled_c" "$(calc "$settled_c / $empty_c")" "$(calc "$settled_k / 1024")" "$(calc "$settled_k / $empty_k")"
if [ -n "$OTHER" ]; then
    # shellcheck disable=SC2154
    printf '%s: %.1f ms wall, %.1f ms CPU (ratio %.2f), %.1f MB (ratio %.2f)\n' "$OTHER" \
        "$other_s" "$other_c" "$(calc "$other_c / $empty_c")" "$(calc "$other_k / 1024")" "$(calc "$other_k / $empty_k")"
fi

if [ "${KVO_STARTUP_INSTRUCTIONS:-0}" = 1 ] && command -v valgrind >/dev/null; then
    for i in "${!names[@]}"; do
        [ "${names[$i]}" != settled ] || continue
        KVO_STARTUP_PROBE=1 valgrind --tool=callgrind --dump-before='*StartupProbe::report*' \
            --callgrind-out-file="$TMP/callgrind.${names[$i]}" "${programs[$i]}" > /dev/null 2>&1
        label=${names[$i]}
        [ "$label" != other ] || label=$OTHER
        printf 'instructions to the first paint, %s: %.1f M\n' "$label" \
            "$(calc "$(sed -n 's/^summary: //p' "$TMP/callgrind.${names[$i]}.1") / 1000000")"
    done
fi
