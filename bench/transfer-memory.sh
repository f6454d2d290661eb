#!/bin/bash
# Peak memory of a fetch and of a save of one large document (255 MiB by default, under the 256 MiB
# limit of a transfer) served by a local server in a process of its own: `kvo-bench transfer` runs
# each command once a process and prints its time and its peak memory (VmHWM), alternately RUNS times.
# Usage: bench/transfer-memory.sh [BUILD_DIR] [RUNS] [MIB]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
RUNS=${2:-3}
MIB=${3:-255}
BENCH=$BUILD/bench/kvo-bench
MAKE_HISTORY=${MAKE_HISTORY:-$ROOT/../shared/tools/make-ecb-history}
[ -x "$BENCH" ] || { echo "No encuentro kvo-bench en $BUILD" >&2; exit 1; }
[ -x "$MAKE_HISTORY" ] || { echo "No encuentro make-ecb-history (MAKE_HISTORY)" >&2; exit 1; }

TMP=$(mktemp -d)
SERVER=
cleanup() {
    [ -n "$SERVER" ] && kill "$SERVER" 2>/dev/null || true
    rm -rf "$TMP"
}
trap cleanup EXIT
export XDG_CACHE_HOME=$TMP/cache XDG_CONFIG_HOME=$TMP/config XDG_RUNTIME_DIR=$TMP/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$TMP/www"

# The full euro history, its days repeated inside one envelope until the document has its size.
"$MAKE_HISTORY" hist "$TMP/hist.xml" >/dev/null
python3 - "$TMP/hist.xml" "$TMP/www/big.xml" "$MIB" <<'PY'
import sys
src, out, mib = sys.argv[1], sys.argv[2], int(sys.argv[3])
text = open(src, encoding="utf-8").read()
start = text.index("<Cube time=")
end = text.rindex("</Cube>")
head, days, tail = text[:start], text[start:end], text[end:]
target = mib * 1024 * 1024
with open(out, "w", encoding="utf-8", newline="") as f:
    f.write(head)
    size = len(head.encode()) + len(tail.encode())
    chunk = days.encode()
    while size + len(chunk) <= target:
        f.write(days)
        size += len(chunk)
    f.write(tail)
PY
SIZE=$(stat -c %s "$TMP/www/big.xml")
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$TMP/www" "$PORT" >/dev/null 2>&1 &
SERVER=$!
for _ in $(seq 50); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $PORT), 1)" 2>/dev/null && break
    sleep 0.2
done
URL=http://127.0.0.1:$PORT/big.xml

echo "documento: $SIZE bytes; carga: $(cut -d' ' -f1-3 /proc/loadavg); núcleos: $(nproc)"
for i in $(seq "$RUNS"); do
    "$BENCH" transfer "$URL" --save "$TMP/saved.xml" 2> >(grep -v propagateSizeHints >&2)
    rm -f "$TMP/saved.xml"
    "$BENCH" transfer "$URL" --fetch --mode DMC 2> >(grep -v propagateSizeHints >&2)
    rm -rf "$XDG_CACHE_HOME"
done
