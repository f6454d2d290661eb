#!/bin/bash
# Compares `kvo-bench dataset` and `kvo-bench grid-ops` with the sqlite3 shell doing the same work on the
# same data in memory, and checks that both sides got the same answers: a fast figure with a wrong
# answer is no figure. Ends with status 1 and one line saying what differs when they disagree.
# Usage: bench/compare-dataset-sqlite.sh [ROWS] [KVO_BENCH] [VARIANT]
#   ROWS       records to generate (default 1000000)
#   KVO_BENCH  the kvo-bench executable (default build/bench/kvo-bench)
#   VARIANT    the data (default base):
#                base           ASCII texts, the C locale, the grid's own quoted copy pasted back
#                accented       texts with accents and letters of other scripts (no ASCII shortcut)
#                shared-prefix  texts that share an 11-character prefix, 16,384 keys repeated
#                es_ES          the program's own locale (decimal comma in copies and pastes)
#                tsv-paste      the paste reads the sqlite3 shell's unquoted tab-separated export
#                               (with its header line), as another program puts it on the clipboard
#                all            each of them in turn
# Needs the sqlite3 command-line shell (Debian package "sqlite3").
set -euo pipefail
ROWS=${1:-1000000}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BENCH=${2:-$ROOT/build/bench/kvo-bench}
VARIANT=${3:-base}
command -v sqlite3 >/dev/null || { echo "Falta sqlite3 (apt-get install sqlite3)" >&2; exit 1; }
[ -x "$BENCH" ] || { echo "No encuentro kvo-bench en $BENCH" >&2; exit 1; }
if [ "$VARIANT" = all ]; then
    for v in base accented shared-prefix es_ES tsv-paste; do
        echo "=== $v"
        "$0" "$ROWS" "$BENCH" "$v"
        echo
    done
    exit 0
fi
case "$VARIANT" in
    base | tsv-paste) DATA=() ;;
    accented | shared-prefix) DATA=(--texts "$VARIANT") ;;
    es_ES) DATA=(--locale es_ES) ;;
    *) echo "Variante desconocida: $VARIANT" >&2; exit 2 ;;
esac

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

differs() {
    echo "RESULTADOS DISTINTOS: $*" >&2
    exit 1
}
# same NAME KVO SQLITE: exact equality (counts).
same() { [ "$2" = "$3" ] || differs "$1: kvo $2, sqlite3 $3"; }
# near NAME KVO SQLITE: equal to 1e-9 relative (sums and means computed in another order).
near() {
    awk -v a="$2" -v b="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; m = (a < 0 ? -a : a);
        if (b > m) m = b; if (-b > m) m = -b; exit !(d <= 1e-9 * m) }' || differs "$1: kvo $2, sqlite3 $3"
}
# nears NAME "KVO VALUES" "SQLITE VALUES": the same number of values, each near its partner.
nears() {
    local -a k s
    read -ra k <<< "$2"
    read -ra s <<< "$3"
    [ ${#k[@]} = ${#s[@]} ] || differs "$1: kvo \"$2\", sqlite3 \"$3\""
    local i
    for i in "${!k[@]}"; do near "$1[$i]" "${k[$i]}" "${s[$i]}"; done
}

# Each timed statement is preceded by ".print @NAME" (dot commands are not timed), so every
# "Run Time:" line is tied to the statement it timed; a shell that prints a different number of
# timer lines than statements were named stops the comparison instead of shifting every figure.
# Prints "NAME real_ms cpu_ms" per statement.
timings() {
    awk -v file="$1" '
        /^@/ { if (label != "") { print "sin tiempo: " label > "/dev/stderr"; bad = 1 } label = substr($1, 2); named++; next }
        /^Run Time: real/ {
            if (label == "") { print "tiempo sin sentencia" > "/dev/stderr"; bad = 1; next }
            printf "%s %.3f %.3f\n", label, $4 * 1000, ($6 + $8) * 1000; label = ""; timed++ }
        END { if (label != "") { print "sin tiempo: " label > "/dev/stderr"; bad = 1 }
              if (bad || named != timed) { print "líneas de tiempo de sqlite3 en " file ": " timed " para " named " sentencias" > "/dev/stderr"; exit 1 } }
    ' "$1"
}
# value FILE KEY: the value of the first "KEY=value" line.
value() { sed -n "s/^$2=//p" "$1" | head -n 1; }
sqltime() { awk -v n="$2" -v c="$3" '$1 == n { print $c }' "$1"; }

"$BENCH" dataset --rows "$ROWS" "${DATA[@]}" --dump "$TMP/data.csv" > "$TMP/kvo.txt"
# The grid's dialogs over the same records (the same generator), on a live grid: grid-ops prints their
# figures first, and the run is stopped there (the table tools that follow are timed by a run of their own).
"$BENCH" grid-ops --rows "$ROWS" "${DATA[@]}" > "$TMP/kvo-dialogs.txt" 2>/dev/null &
ops=$!
until grep -q '^calc=' "$TMP/kvo-dialogs.txt"; do
    kill -0 $ops 2>/dev/null || { echo "kvo-bench grid-ops terminó sin cifras de los diálogos" >&2; exit 1; }
    sleep 0.2
done
kill $ops 2>/dev/null || true
wait $ops 2>/dev/null || true

# The same five operations; memory is sqlite's own heap counter after loading (.stats shows it).
# Results are labelled "name=value" so they are read by name.
AGG5="count(val) || ' ' || printf('%.17g', sum(val)) || ' ' || printf('%.17g', avg(val)) || ' ' || printf('%.17g', max(val)) || ' ' || printf('%.17g', min(val))"
cat > "$TMP/script.sql" <<SQL
CREATE TABLE t(id INTEGER, text TEXT, code TEXT, num INTEGER, val REAL);
.import --csv $TMP/data.csv t
.stats on
SELECT 'imported=' || count(*) FROM t;
.stats off
.timer on
.print @index
CREATE INDEX ix ON t(text COLLATE NOCASE, num DESC);
.print @find
SELECT 'find=' || count(*) FROM t WHERE upper(text) LIKE '%ABC%';
.print @walk_sorted
.output /dev/null
SELECT * FROM t ORDER BY text COLLATE NOCASE, num DESC;
.output stdout
.print @walk
.output /dev/null
SELECT * FROM t;
.output stdout
.print @stats
SELECT 'stats=' || count(val) || ' ' || printf('%.17g', sum(val)) || ' ' || printf('%.17g', min(val)) || ' ' || printf('%.17g', max(val)) FROM t;
.print @search
.output /dev/null
SELECT rowid FROM t WHERE upper(text) LIKE '%ABC%';
.output stdout
.print @calc1
SELECT 'calc=' || $AGG5 FROM t;
.print @calc2
SELECT 'calc2=' || $AGG5 FROM t;
SQL
sqlite3 :memory: < "$TMP/script.sql" > "$TMP/sqlite.txt" 2>&1
timings "$TMP/sqlite.txt" > "$TMP/sqlite-times.txt" || differs "las líneas de tiempo de sqlite3 no cuadran"
mem=$(sed -n 's/^Memory Used: *\([0-9]*\).*/\1/p' "$TMP/sqlite.txt" | head -1)

# The answers first.
same "registros cargados (kvo)" "$(value "$TMP/kvo.txt" records)" "$ROWS"
same "registros importados (sqlite3)" "$(value "$TMP/sqlite.txt" imported)" "$ROWS"
same "coincidencias de la búsqueda LIKE" "$(value "$TMP/kvo.txt" find_matches)" "$(value "$TMP/sqlite.txt" find)"
nears "count/sum/min/max" "$(value "$TMP/kvo.txt" stats)" "$(value "$TMP/sqlite.txt" stats)"
same "coincidencias recorridas por el diálogo de búsqueda" "$(value "$TMP/kvo-dialogs.txt" search_matches)" \
    "$(value "$TMP/sqlite.txt" find)"
same "coincidencias recorridas en el conjunto de datos solo" "$(value "$TMP/kvo-dialogs.txt" search_find_matches)" \
    "$(value "$TMP/sqlite.txt" find)"
same "filas del diálogo de cálculos" "$(value "$TMP/kvo-dialogs.txt" calc_rows)" 2
nears "cálculos (cantidad, suma, media, máximo, mínimo)" "$(value "$TMP/kvo-dialogs.txt" calc)" \
    "$(value "$TMP/sqlite.txt" calc)"

calc() { awk "BEGIN { print $1 }"; }
ratio_row() { # NAME KVO_MS SQLITE_MS KVO_CPU SQLITE_CPU
    printf '%-15s %10.1f %10.1f %7.2f   %10.1f %10.1f %7.2f\n' "$1" "$2" "$3" "$(calc "$2 / $3")" \
        "$4" "$5" "$(calc "$4 / $5")"
}
printf '%-15s %10s %10s %7s   %10s %10s %7s\n' operation kvo sqlite3 ratio kvo_cpu sqlite_cpu ratio
for op in index find walk_sorted walk stats; do
    ratio_row "${op}_ms" "$(value "$TMP/kvo.txt" "${op}_ms")" "$(sqltime "$TMP/sqlite-times.txt" $op 2)" \
        "$(value "$TMP/kvo.txt" "${op}_cpu_ms")" "$(sqltime "$TMP/sqlite-times.txt" $op 3)"
done
# The search dialog's walk from match to match against the rowids of the matches; the calculations
# dialog (its float field shown twice) against the five aggregates computed twice.
ratio_row search_ms "$(value "$TMP/kvo-dialogs.txt" search_ms)" "$(sqltime "$TMP/sqlite-times.txt" search 2)" \
    "$(value "$TMP/kvo-dialogs.txt" search_cpu_ms)" "$(sqltime "$TMP/sqlite-times.txt" search 3)"
# The same walk on the dataset alone (the grid not following each match): where the search figure's
# time goes when the matches are close together and the grid scrolls at every one.
ratio_row search_find_ms "$(value "$TMP/kvo-dialogs.txt" search_find_ms)" \
    "$(sqltime "$TMP/sqlite-times.txt" search 2)" "$(value "$TMP/kvo-dialogs.txt" search_find_cpu_ms)" \
    "$(sqltime "$TMP/sqlite-times.txt" search 3)"
ratio_row calc_ms "$(value "$TMP/kvo-dialogs.txt" calc_ms)" \
    "$(calc "$(sqltime "$TMP/sqlite-times.txt" calc1 2) + $(sqltime "$TMP/sqlite-times.txt" calc2 2)")" \
    "$(value "$TMP/kvo-dialogs.txt" calc_cpu_ms)" \
    "$(calc "$(sqltime "$TMP/sqlite-times.txt" calc1 3) + $(sqltime "$TMP/sqlite-times.txt" calc2 3)")"
k=$(value "$TMP/kvo.txt" fill_rss_mb); s=$(calc "$mem / 1048576")
printf '%-15s %10.1f %10.1f %7.2f\n' memory_mb "$k" "$s" "$(calc "$k / $s")"
echo "kvo: $(value "$TMP/kvo.txt" find_matches) coincidencias; $(value "$TMP/kvo.txt" stats)"
echo "kvo, diálogos: $(value "$TMP/kvo-dialogs.txt" search_matches) coincidencias recorridas;" \
    "cálculos: $(value "$TMP/kvo-dialogs.txt" calc)"
echo "sqlite3: $(value "$TMP/sqlite.txt" find) coincidencias; $(value "$TMP/sqlite.txt" stats); cálculos: $(value "$TMP/sqlite.txt" calc)"

# The grid's table tools (`kvo-bench grid-ops`) against the shell on the same records: the export of the
# whole table as tab-separated text into a file, the import of the records into an empty table, an
# update of the 3-letter code in every record and a delete whose condition every record meets (so sqlite
# cannot empty the table in one step). The import is a dot command, which the shell's timer does not
# time: it is timed as a whole run of the shell, start-up included. The first grid-ops run above stops
# after the dialogs' figures, so this one runs to the end.
echo
cat > "$TMP/ops.sql" <<SQL
CREATE TABLE t(id INTEGER, text TEXT, code TEXT, num INTEGER, val REAL);
.import --csv $TMP/data.csv t
SELECT 'imported=' || count(*) FROM t;
.timer on
.mode tabs
.print @copy
.output $TMP/export.tsv
SELECT * FROM t;
.output stdout
.print @fill
UPDATE t SET code = 'USD';
.timer off
SELECT 'updated=' || changes();
.timer on
.print @delete
DELETE FROM t WHERE num >= 0;
.timer off
SELECT 'deleted=' || changes();
SELECT 'left=' || count(*) FROM t;
SQL
sqlite3 :memory: < "$TMP/ops.sql" > "$TMP/ops.txt" 2>&1
timings "$TMP/ops.txt" > "$TMP/ops-times.txt" || differs "las líneas de tiempo de sqlite3 no cuadran"
PASTE=()
if [ "$VARIANT" = tsv-paste ]; then
    { printf 'id\ttext\tcode\tnum\tval\n'; cat "$TMP/export.tsv"; } > "$TMP/paste.tsv"
    PASTE=(--paste-text "$TMP/paste.tsv")
fi
"$BENCH" grid-ops --rows "$ROWS" "${DATA[@]}" "${PASTE[@]}" > "$TMP/grid.txt" 2>"$TMP/grid-errors.txt" ||
    differs "kvo-bench grid-ops terminó con mensajes: $(head -c 300 "$TMP/grid-errors.txt")"
printf 'CREATE TABLE t(id INTEGER, text TEXT, code TEXT, num INTEGER, val REAL);\n.import --csv %s t\nSELECT count(*) FROM t;\n' \
    "$TMP/data.csv" > "$TMP/import.sql"
start=$(date +%s%N)
cpu0=$(awk '{ print $14 + $15 + $16 + $17 }' /proc/$$/stat)
imported=$(sqlite3 :memory: < "$TMP/import.sql")
import_ms=$(calc "($(date +%s%N) - $start) / 1000000")
cpu1=$(awk '{ print $14 + $15 + $16 + $17 }' /proc/$$/stat)
import_cpu_ms=$(calc "($cpu1 - $cpu0) * 1000 / $(getconf CLK_TCK)")

same "filas exportadas (sqlite3)" "$(wc -l < "$TMP/export.tsv" | tr -d ' ')" "$ROWS"
same "registros pegados (kvo) e importados (sqlite3)" "$(value "$TMP/grid.txt" pasted_records)" "$imported"
same "registros pegados" "$(value "$TMP/grid.txt" pasted_records)" "$ROWS"
same "registros rellenados (kvo) y actualizados (sqlite3)" "$(value "$TMP/grid.txt" filled_records)" \
    "$(value "$TMP/ops.txt" updated)"
same "registros rellenados" "$(value "$TMP/grid.txt" filled_records)" "$ROWS"
same "registros borrados (sqlite3)" "$(value "$TMP/ops.txt" deleted)" "$ROWS"
same "registros que quedan tras borrar" "$(value "$TMP/grid.txt" records_left)" "$(value "$TMP/ops.txt" left)"
same "registros que quedan tras borrar" "$(value "$TMP/grid.txt" records_left)" 0

printf '%-15s %10s %10s %7s   %10s %10s %7s\n' operation kvo sqlite3 ratio kvo_cpu sqlite_cpu ratio
row() { # NAME SQLITE_MS SQLITE_CPU
    ratio_row "${1}_ms" "$(value "$TMP/grid.txt" "${1}_ms")" "$2" "$(value "$TMP/grid.txt" "${1}_cpu_ms")" "$3"
}
row copy "$(sqltime "$TMP/ops-times.txt" copy 2)" "$(sqltime "$TMP/ops-times.txt" copy 3)"
row paste "$import_ms" "$import_cpu_ms"
row fill "$(sqltime "$TMP/ops-times.txt" fill 2)" "$(sqltime "$TMP/ops-times.txt" fill 3)"
row delete "$(sqltime "$TMP/ops-times.txt" delete 2)" "$(sqltime "$TMP/ops-times.txt" delete 3)"
echo "kvo grid-ops: peak_rss_mb=$(value "$TMP/grid.txt" peak_rss_mb), $(value "$TMP/grid.txt" pasted_records)" \
    "registros pegados, $(value "$TMP/grid.txt" filled_records) rellenados, $(value "$TMP/grid.txt" records_left) tras borrar"
echo "sqlite3: $imported importados, $(value "$TMP/ops.txt" updated) actualizados, $(value "$TMP/ops.txt" deleted) borrados, $(value "$TMP/ops.txt" left) quedan"
echo "Resultados comprobados: kvo y sqlite3 coinciden."
