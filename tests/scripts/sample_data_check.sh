#!/usr/bin/env bash
# Checks scripts/sample-data and scripts/mirror end to end: the four documents are read by the
# program's own reader and converted date-first and currency-first (kvo-tree-dump), and the mirror
# serves the same bytes under the catalog's paths on 127.0.0.1.
# usage: sample_data_check.sh PATH-TO-kvo-tree-dump SCRIPTS-DIR
set -u
dump=$1
scripts=$2
dir=$(mktemp -d)
server=
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FALLO: $*"
    failures=$((failures + 1))
}
# expect NAME FILE PATTERN: the tree dump FILE has a line matching the extended regex PATTERN.
expect() { grep -Eq "$3" "$2" || fail "$1: falta una línea /$3/ en $(basename "$2")"; }
refuse() { ! grep -Eq "$3" "$2" || fail "$1: sobra una línea /$3/ en $(basename "$2")"; }
count() { grep -Ec "$2" "$1"; }

feed=$dir/feed
portal=$dir/portal
"$scripts/sample-data" "$feed" "$portal" || { echo "FALLO: sample-data terminó con error"; exit 1; }

for f in daily hist-90d hist; do
    "$dump" --mode DMC "$feed/eurofxref-$f.xml" >"$dir/$f.tree" 2>"$dir/$f.err" ||
        fail "el lector no acepta eurofxref-$f.xml: $(cat "$dir/$f.err")"
done
"$dump" --mode MDC "$feed/eurofxref-sdmx.xml" >"$dir/sdmx.tree" 2>"$dir/sdmx.err" ||
    fail "el lector no acepta eurofxref-sdmx.xml: $(cat "$dir/sdmx.err")"

# The last day, in the daily layout: its fixed number of decimals survives into the tree.
[ "$(sed -n 2p "$dir/daily.tree")" = "  2026-12-11" ] || fail "daily: el día no es el último"
[ "$(count "$dir/daily.tree" '^    [A-Z]{3} = [0-9]+(,[0-9]+)?$')" = 29 ] || fail "daily: no son 29 monedas"
expect daily "$dir/daily.tree" '^    JPY = [0-9]+,[0-9]{2}$'
refuse daily "$dir/daily.tree" '^    (BGN|HRK|RUB|CYP|TRL) '

# Ninety calendar days, newest first.
[ "$(sed -n 2p "$dir/hist-90d.tree")" = "  2026-12-11" ] || fail "90 días: no empieza por el último día"
days90=$(count "$dir/hist-90d.tree" '^  [0-9]{4}-[0-9]{2}-[0-9]{2}$')
{ [ "$days90" -ge 60 ] && [ "$days90" -le 66 ]; } || fail "90 días: $days90 días"
refuse hist-90d "$dir/hist-90d.tree" '^  2026-09-(0|1[0-2])'

# The whole history: every business day since 1999, and the currency set of each time. The history
# layout drops trailing zeros.
hist=$dir/hist.tree
[ "$(grep -E '^  [0-9]' "$hist" | tail -n 1)" = "  1999-01-04" ] || fail "histórico: no acaba el 1999-01-04"
days=$(count "$hist" '^  [0-9]{4}-[0-9]{2}-[0-9]{2}$')
{ [ "$days" -ge 7000 ] && [ "$days" -le 7300 ]; } || fail "histórico: $days días"
refuse hist "$hist" '^  (....-12-25|....-01-01|2026-12-12)$'
refuse hist "$hist" ',[0-9]*0$'
day() { awk -v d="  $1" '$0 == d {on = 1; next} /^  [^ ]/ {on = 0} on' "$hist"; }
day 1999-01-04 >"$dir/d1999"
day 2010-01-04 >"$dir/d2010"
day 2026-12-11 >"$dir/d2026"
for c in USD JPY CYP EEK LTL LVL MTL SIT SKK ROL TRL ISK; do expect 1999 "$dir/d1999" "^    $c = "; done
for c in BGN TRY RON HRK RUB CNY BRL INR ILS; do refuse 1999 "$dir/d1999" "^    $c = "; done
for c in BGN EEK LTL LVL HRK RUB RON TRY BRL INR; do expect 2010 "$dir/d2010" "^    $c = "; done
for c in ISK CYP MTL SIT SKK ROL TRL ILS; do refuse 2010 "$dir/d2010" "^    $c = "; done
cmp -s "$dir/d2026" <(sed -n '3,$p' "$dir/daily.tree" | sed -E 's/(,[0-9]*[1-9])0+$/\1/; s/,0+$//') ||
    fail "el último día del histórico no coincide con el documento diario"

# SDMX: one series per currency ever published, each from its first day; the same rates as the history.
[ "$(count "$dir/sdmx.tree" '^  [A-Z]{3}$')" = 41 ] || fail "SDMX: no son 41 series"
usd1999=$(grep -m1 -E '^    USD = ' "$dir/d1999" | sed 's/^    USD = //')
awk '/^  USD$/ {getline; print; exit}' "$dir/sdmx.tree" | grep -Eq "^    1999-01-04 = ${usd1999}0*$" ||
    fail "SDMX: el USD del 1999-01-04 no es el del histórico ($usd1999)"
awk '/^  ILS$/ {getline; print; exit}' "$dir/sdmx.tree" | grep -Eq '^    2011-01-03 = ' ||
    fail "SDMX: el ILS no empieza el 2011-01-03"

# The data portal's series, structure-specific: read currency-first, each with its own periods.
for key in D.USD M. Q. H. A.; do
    "$dump" --mode MDC "$portal/$key.EUR.SP00.A" >"$dir/portal-$key.tree" 2>"$dir/portal-$key.err" ||
        fail "el lector no acepta $key.EUR.SP00.A: $(cat "$dir/portal-$key.err")"
done
sed -n 2,3p "$dir/portal-D.USD.tree" | tr -d '\n' | grep -Eq '^  USD    1999-01-04 = 1,[0-9]{4}$' ||
    fail "portal, diario: no empieza por el USD del 1999-01-04"
[ "$(count "$dir/portal-D.USD.tree" '^  [A-Z]{3}$')" = 1 ] || fail "portal, diario: no es una sola serie"
expect portal-M "$dir/portal-M..tree" '^    1999-01 = [0-9]+,[0-9]+$'
expect portal-Q "$dir/portal-Q..tree" '^    2024-Q4 = [0-9]+,[0-9]+$'
expect portal-H "$dir/portal-H..tree" '^    2024-S2 = [0-9]+,[0-9]+$'
expect portal-A "$dir/portal-A..tree" '^    2024 = [0-9]+,[0-9]+$'
for key in M. Q. H. A.; do
    [ "$(count "$dir/portal-$key.tree" '^  [A-Z]{3}$')" = 41 ] || fail "portal, $key: no son 41 series"
done

# The mirror writes the same documents again (the generator is deterministic) and serves them on
# 127.0.0.1 under the catalog's paths.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
KVO_MIRROR_DIR=$dir/mirror "$scripts/mirror" "$port" 2>"$dir/mirror.err" &
server=$!
for f in daily hist-90d hist sdmx; do
    python3 - "$port" "/stats/eurofxref/eurofxref-$f.xml" "$dir/served-$f.xml" <<'PY' ||
import sys, time, urllib.request
port, path, out = sys.argv[1], sys.argv[2], sys.argv[3]
for attempt in range(1200):  # the first run writes the documents
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=10) as r:
            open(out, "wb").write(r.read())
        sys.exit(0)
    except OSError:
        time.sleep(0.1)
sys.exit(1)
PY
        fail "el espejo no sirve eurofxref-$f.xml: $(cat "$dir/mirror.err")"
    cmp -s "$dir/served-$f.xml" "$feed/eurofxref-$f.xml" || fail "el espejo sirve otro eurofxref-$f.xml"
done
# The templates' addresses, query and all.
for key in M..EUR.SP00.A A..EUR.SP00.A D.JPY.EUR.SP00.A; do
    python3 - "$port" "/service/data/EXR/$key?format=structurespecificdata" "$dir/served-$key" <<'PY' ||
import sys, urllib.request
port, path, out = sys.argv[1], sys.argv[2], sys.argv[3]
with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=10) as r:
    open(out, "wb").write(r.read())
PY
        fail "el espejo no sirve /service/data/EXR/$key"
    cmp -s "$dir/served-$key" "$portal/$key" || fail "el espejo sirve otro $key"
done
"$scripts/mirror" 99999 2>/dev/null && fail "el espejo acepta el puerto 99999"

exit $((failures > 0))
