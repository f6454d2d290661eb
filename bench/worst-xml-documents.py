#!/usr/bin/env python3
"""Builds the hardest documents of each kind that fit under the fetch's 256 MiB cap and times the
program's reader on each: `kvo-bench tree` (bytes in memory to a shown tree, or the refusal) under
/usr/bin/time -v, printing the wall clock, the CPU time and the peak memory of the whole process.

Usage: bench/worst-xml-documents.py [--build DIR] [--size BYTES] [--mode CODE|--no-procesado] [KIND...]
  KIND  one or more of the kinds below (default: all of them)
The documents are written to a temporary folder, one at a time, and removed after their run.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

CAP = 256 * 1024 * 1024


def repeated(out, unit, size):
    """Writes `unit` as many times as fits in `size` bytes, in large blocks."""
    count = size // len(unit)
    block = unit * max(1, (1 << 20) // len(unit))
    per_block = len(block) // len(unit)
    while count >= per_block:
        out.write(block)
        count -= per_block
    out.write(unit * count)


def attributes(n):
    return b"<e" + b"".join(b' a%d="1"' % i for i in range(n)) + b"/>"


# Each kind: (what it is, a function writing a document of at most `size` bytes).
def kind_attributes_per_element(out, size):
    # Just under the whole-document budget of attribute comparisons: the slowest that still loads.
    unit = attributes(60)
    out.write(b"<r>")
    repeated(out, unit, size - 8)
    out.write(b"</r>")


def kind_attributes_one_element(out, size):
    out.write(b"<r>")
    unit = b' a%09d="1"'
    body = size - 16
    out.write(b"<e")
    n = body // len(unit % 0)
    for start in range(0, n, 100000):
        out.write(b"".join(unit % i for i in range(start, min(n, start + 100000))))
    out.write(b"/></r>")


def kind_deep_nesting(out, size):
    depth = (size - 1) // 7
    repeated(out, b"<a>", depth * 3)
    out.write(b"x")
    repeated(out, b"</a>", depth * 4)


def kind_deep_unclosed(out, size):
    repeated(out, b"<a>", size)


def kind_text_node(out, size):
    out.write(b"<a>")
    repeated(out, b"x", size - 7)
    out.write(b"</a>")


def kind_text_references(out, size):
    # Every reference is its own event of one character.
    out.write(b"<a>")
    repeated(out, b"&lt;", size - 7)
    out.write(b"</a>")


def kind_siblings(out, size):
    out.write(b"<r>")
    repeated(out, b"<a/>", size - 7)
    out.write(b"</r>")


def kind_text_siblings(out, size):
    out.write(b"<r>")
    repeated(out, b"<a>x</a>", size - 7)
    out.write(b"</r>")


def kind_mixed_content(out, size):
    out.write(b"<r>")
    repeated(out, b"x<a/>", size - 7)
    out.write(b"</r>")


def kind_comments(out, size):
    out.write(b"<r>")
    repeated(out, b"<!---->", size - 7)
    out.write(b"</r>")


def kind_long_name(out, size):
    out.write(b"<")
    repeated(out, b"a", size - 3)
    out.write(b"/>")


def kind_long_attribute(out, size):
    out.write(b'<a b="')
    repeated(out, b"x", size - 9)
    out.write(b'"/>')


def kind_long_comment(out, size):
    out.write(b"<a><!--")
    repeated(out, b"x", size - 14)
    out.write(b"--></a>")


def kind_long_cdata(out, size):
    out.write(b"<a><![CDATA[")
    repeated(out, b"x", size - 20)
    out.write(b"]]></a>")


def kind_cube_rates(out, size):
    # The shape of the rates documents, as many dates and rates as fit.
    out.write(b'<Envelope><Cube>')
    day = b'<Cube time="2024-01-02">' + b"".join(
        b'<Cube currency="C%02d" rate="1.2345"/>' % i for i in range(30)) + b"</Cube>"
    repeated(out, day, size - 40)
    out.write(b"</Cube></Envelope>")


KINDS = {
    "attributes-per-element": kind_attributes_per_element,
    "attributes-one-element": kind_attributes_one_element,
    "deep-nesting": kind_deep_nesting,
    "deep-unclosed": kind_deep_unclosed,
    "text-node": kind_text_node,
    "text-references": kind_text_references,
    "siblings": kind_siblings,
    "text-siblings": kind_text_siblings,
    "mixed-content": kind_mixed_content,
    "comments": kind_comments,
    "long-name": kind_long_name,
    "long-attribute": kind_long_attribute,
    "long-comment": kind_long_comment,
    "long-cdata": kind_long_cdata,
    "cube-rates": kind_cube_rates,
}


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    p = argparse.ArgumentParser()
    p.add_argument("--build", default=os.path.join(root, "build"))
    p.add_argument("--size", type=int, default=CAP)
    p.add_argument("--mode", default=None)
    p.add_argument("--keep", help="folder to keep the documents in")
    p.add_argument("kinds", nargs="*")
    a = p.parse_args()
    bench = os.path.join(a.build, "bench", "kvo-bench")
    kinds = a.kinds or list(KINDS)
    for k in kinds:
        if k not in KINDS:
            sys.exit("tipo desconocido: %s (hay: %s)" % (k, ", ".join(KINDS)))
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    folder = a.keep or tempfile.mkdtemp()
    print("%-24s %10s %8s %8s %9s  %s" % ("kind", "bytes", "wall_s", "cpu_s", "peak_MB", "outcome"))
    for k in kinds:
        path = os.path.join(folder, k + ".xml")
        with open(path, "wb") as out:
            KINDS[k](out, a.size)
        size = os.path.getsize(path)
        mode = ["--mode", a.mode] if a.mode else ["--no-procesado"]
        r = subprocess.run(["/usr/bin/time", "-v", bench, "tree", path] + mode, env=env,
                           capture_output=True, text=True)
        err = r.stderr
        wall = re.search(r"Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)", err)
        secs = (int(wall.group(1) or 0) * 3600 + int(wall.group(2)) * 60 + float(wall.group(3))) if wall else -1
        user = float(re.search(r"User time \(seconds\): ([\d.]+)", err).group(1))
        sys_ = float(re.search(r"System time \(seconds\): ([\d.]+)", err).group(1))
        peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", err).group(1)) / 1024
        lines = [l for l in err.splitlines() if l and not l.startswith(("\t", "QStandardPaths", "Command"))]
        nodes = re.search(r"nodes=(\d+)", r.stdout)
        outcome = (lines[0] if lines else "") if r.returncode else "tree of %s nodes" % (
            nodes.group(1) if nodes else "?")
        print("%-24s %10d %8.1f %8.1f %9.0f  %s" % (k, size, secs, user + sys_, peak, outcome[:110]),
              flush=True)
        if not a.keep:
            os.remove(path)
    if not a.keep:
        os.rmdir(folder)


if __name__ == "__main__":
    main()
