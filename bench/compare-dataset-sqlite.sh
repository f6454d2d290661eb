#!/bin/bash
# Compares `kvo-bench dataset` and `kvo-bench grid-ops` with the sqlite3 shell doing the same work on the
# same data in memory.
# Usage: bench/compare-dataset-sqlite.sh [ROWS] [KVO_BENCH]
#   ROWS       records to generate (default 1000000)
#   KVO_BENCH  the kvo-bench executable (default build/bench/kvo-bench)
# Needs the sqlite3 command-line shell (Debian package "sqlite3").
set -euo pipefail
ROWS=${1:-1000000}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BENCH=${2:-$ROOT/build/bench/kvo-bench}
command -v sqlite3 >/dev/null || { echo "Falta sqlite3 (apt-get install sqlite3)" >&2; exit 1; }
[ -x "$BENCH" ] || { echo "No encuentro kvo-bench en $BENCH" >&2; exit 1; }

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

"$BENCH" dataset --rows "$ROWS" --dump "$TMP/data.csv" > "$TMP/kvo.txt"
# The grid's dialogs over the same records (the same generator), on a live grid: grid-ops prints their
# figures first, and the run is stopped there (the table tools that follow are not compared here).
"$BENCH" grid-ops --rows "$ROWS" > "$TMP/kvo-dialogs.txt" 2>/dev/null &
ops=$!
until grep -q '^calc=' "$TMP/kvo-dialogs.txt"; do
    kill -0 $ops 2>/dev/null || { echo "kvo-bench grid-ops terminó sin cifras de los diálogos" >&2; exit 1; }
    sleep 0.2
done
kill $ops 2>/dev/null || true
wait $ops 2>/dev/null || true

# The same five operations; memory is sqlite's own heap counter after loading (.stats shows it).
cat > "$TMP/script.sql" <<SQL
CREATE TABLE t(id INTEGER, text TEXT, code TEXT, num INTEGER, val REAL);
.import --csv $TMP/data.csv t
.stats on
SELECT count(*) FROM t;
.stats off
.timer on
CREATE INDEX ix ON t(text COLLATE NOCASE, num DESC);
SELECT count(*) FROM t WHERE upper(text) LIKE '%ABC%';
.output /dev/null
SELECT * FROM t ORDER BY text COLLATE NOCASE, num DESC;
SELECT * FROM t;
.output stdout
SELECT count(val), sum(val), min(val), max(val) FROM t;
.output /dev/null
SELECT rowid FROM t WHERE upper(text) LIKE '%ABC%';
.output stdout
SELECT count(val), sum(val), avg(val), max(val), min(val) FROM t;
SELECT count(val), sum(val), avg(val), max(val), min(val) FROM t;
SQL
sqlite3 :memory: < "$TMP/script.sql" > "$TMP/sqlite.txt" 2>&1

kvo() { sed -n "s/^$1=//p" "$TMP/kvo.txt"; }
# "Run Time: real R user U sys S" lines, in statement order: index, find, sorted walk, walk, stats.
mapfile -t real < <(sed -n 's/^Run Time: real \([0-9.]*\).*/\1/p' "$TMP/sqlite.txt")
mapfile -t cpu < <(sed -n 's/^Run Time: real [0-9.]* user \([0-9.]*\) sys \([0-9.]*\).*/\1 + \2/p' "$TMP/sqlite.txt")
mem=$(sed -n 's/^Memory Used: *\([0-9]*\).*/\1/p' "$TMP/sqlite.txt" | head -1)

calc() { awk "BEGIN { print $1 }"; }
ms() { calc "($1) * 1000"; }
printf '%-15s %10s %10s %7s   %10s %10s %7s\n' operation kvo sqlite3 ratio kvo_cpu sqlite_cpu ratio
i=0
for op in index find walk_sorted walk stats; do
    k=$(kvo ${op}_ms); kc=$(kvo ${op}_cpu_ms)
    s=$(ms "${real[$i]}"); sc=$(ms "${cpu[$i]}")
    printf '%-15s %10.1f %10.1f %7.2f   %10.1f %10.1f %7.2f\n' "${op}_ms" "$k" "$s" "$(calc "$k / $s")" \
        "$kc" "$sc" "$(calc "$kc / $sc")"
    i=$((i + 1))
done
# The search dialog's walk from match to match against the rowids of the matches; the calculations
# dialog (its float field shown twice) against the five aggregates computed twice.
dialogs() { sed -n "s/^$1=//p" "$TMP/kvo-dialogs.txt"; }
for op in search calc; do
    if [ $op = search ]; then
        s=$(ms "${real[5]}"); sc=$(ms "${cpu[5]}")
    else
        s=$(ms "${real[6]} + ${real[7]}"); sc=$(ms "${cpu[6]} + ${cpu[7]}")
    fi
    k=$(dialogs ${op}_ms); kc=$(dialogs ${op}_cpu_ms)
    printf '%-15s %10.1f %10.1f %7.2f   %10.1f %10.1f %7.2f\n' "${op}_ms" "$k" "$s" "$(calc "$k / $s")" \
        "$kc" "$sc" "$(calc "$kc / $sc")"
done
k=$(kvo fill_rss_mb); s=$(calc "$mem / 1048576")
printf '%-15s %10.1f %10.1f %7.2f\n' memory_mb "$k" "$s" "$(calc "$k / $s")"
echo "kvo: $(kvo find_matches) coincidencias; $(kvo stats)"
echo "kvo, diálogos: $(dialogs search_matches) coincidencias recorridas; $(dialogs calc_rows) filas de cálculos: $(dialogs calc)"
echo "sqlite3: $(grep -E '^[0-9]+(\|[-0-9.e+]+)*$' "$TMP/sqlite.txt" | tail -4 | head -2 | tr '\n' ' ')"
echo "sqlite3, cálculos: $(grep -E '^[0-9]+(\|[-0-9.e+]+)*$' "$TMP/sqlite.txt" | tail -1)"

# The grid's table tools (`kvo-bench grid-ops`) against the shell on the same records: the export of the
# whole table as tab-separated text into a file, the import of the records into an empty table, an
# update of the 3-letter code in every record and a delete whose condition every record meets (so sqlite
# cannot empty the table in one step). The import is a dot command, which the shell's timer does not
# time: it is timed as a whole run of the shell, start-up included. The first grid-ops run above stops
# after the dialogs' figures, so this one runs to the end.
echo
"$BENCH" grid-ops --rows "$ROWS" > "$TMP/grid.txt" 2>/dev/null
cat > "$TMP/ops.sql" <<SQL
CREATE TABLE t(id INTEGER, text TEXT, code TEXT, num INTEGER, val REAL);
.import --csv $TMP/data.csv t
.timer on
.mode tabs
.output $TMP/export.tsv
SELECT * FROM t;
.output stdout
UPDATE t SET code = 'USD';
DELETE FROM t WHERE num >= 0;
SQL
sqlite3 :memory: < "$TMP/ops.sql" > "$TMP/ops.txt" 2>&1
printf 'CREATE TABLE t(id INTEGER, text TEXT, code TEXT, num INTEGER, val REAL);\n.import --csv %s t\n' \
    "$TMP/data.csv" > "$TMP/import.sql"
start=$(date +%s%N)
cpu0=$(awk '{ print $14 + $15 + $16 + $17 }' /proc/$$/stat)
sqlite3 :memory: < "$TMP/import.sql"
import_ms=$(calc "($(date +%s%N) - $start) / 1000000")
cpu1=$(awk '{ print $14 + $15 + $16 + $17 }' /proc/$$/stat)
import_cpu_ms=$(calc "($cpu1 - $cpu0) * 1000 / $(getconf CLK_TCK)")

grid() { sed -n "s/^$1=//p" "$TMP/grid.txt"; }
mapfile -t real < <(sed -n 's/^Run Time: real \([0-9.]*\).*/\1/p' "$TMP/ops.txt")
mapfile -t cpu < <(sed -n 's/^Run Time: real [0-9.]* user \([0-9.]*\) sys \([0-9.]*\).*/\1 + \2/p' "$TMP/ops.txt")
printf '%-15s %10s %10s %7s   %10s %10s %7s\n' operation kvo sqlite3 ratio kvo_cpu sqlite_cpu ratio
row() {
    local k kc
    k=$(grid "${1}_ms"); kc=$(grid "${1}_cpu_ms")
    printf '%-15s %10.1f %10.1f %7.2f   %10.1f %10.1f %7.2f\n' "${1}_ms" "$k" "$2" "$(calc "$k / $2")" \
        "$kc" "$3" "$(calc "$kc / $3")"
}
row copy "$(ms "${real[0]}")" "$(ms "${cpu[0]}")"
row paste "$import_ms" "$import_cpu_ms"
row fill "$(ms "${real[1]}")" "$(ms "${cpu[1]}")"
row delete "$(ms "${real[2]}")" "$(ms "${cpu[2]}")"
echo "kvo grid-ops: peak_rss_mb=$(grid peak_rss_mb), $(grid pasted_records) registros pegados, $(grid records_left) tras borrar"
