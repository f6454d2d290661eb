#!/usr/bin/env bash
# Checks kvo-tree-dump end to end: modes, filter, top text, escapes, exit codes and error output.
# usage: tree_dump_check.sh PATH-TO-kvo-tree-dump
set -u
dump=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

check() {  # name expected-status expected-stdout command...
    local name=$1 status=$2 expected=$3
    shift 3
    local out rc
    out=$("$@" 2>"$dir/err")
    rc=$?
    if [ "$rc" != "$status" ] || [ "$out" != "$expected" ]; then
        echo "FALLO: $name (salida $rc, se esperaba $status)"
        echo "--- obtenido:"; echo "$out"; echo "--- esperado:"; echo "$expected"; cat "$dir/err"
        failures=$((failures + 1))
    fi
}

printf '<r a="x\\y">line1&#13;&#10;line2&#9;tab\\back</r>' >"$dir/escapes.xml"
check escapes 0 'T\\op
  r=line1\r\nline2\ttab\\back (a="x\\y")' "$dump" --top 'T\op' "$dir/escapes.xml"

printf '<r><d time="1"><x currency="USD" rate="1.5"/><x currency="JPY" rate="2"/></d></r>' >"$dir/days.xml"
check date-first 0 'TOP
  1
    USD = 1,5
    JPY = 2' "$dump" --mode DMC "$dir/days.xml"
check filter 0 'TOP
  1
    USD = 1,5' "$dump" --mode DMC --filter USD "$dir/days.xml"
check no-procesado 0 'TOP
  r ()
    d (time="1")
      x (currency="USD" rate="1.5")
      x (currency="JPY" rate="2")' "$dump" --mode DMC --no-procesado "$dir/days.xml"

printf '<r>\n<d time="1">\n</r>' >"$dir/broken.xml"
check parse-error 1 'TOP
  1' "$dump" --mode DMC "$dir/broken.xml"
grep -q 'línea 3' "$dir/err" || { echo "FALLO: el error no da la posición"; cat "$dir/err"; failures=$((failures + 1)); }

check missing-file 1 'TOP' "$dump" "$dir/none.xml"
grep -q 'No se puede abrir el archivo' "$dir/err" || { echo "FALLO: el error no nombra el archivo"; failures=$((failures + 1)); }

check usage 2 '' "$dump" --mode

exit $((failures > 0))
