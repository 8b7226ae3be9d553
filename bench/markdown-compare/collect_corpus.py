#!/usr/bin/env python3
"""Copies the Markdown documents shipped in the project's pinned npm folders into
bench/corpus/markdown/real/ and classifies each by its construct mix.

    python3 bench/markdown-compare/collect_corpus.py

Each package's licence comes from its package.json; packages without a licence
field are left out. MANIFEST.tsv records file, package, version, licence, class and
the measured mix (share of bytes in code blocks and in table rows, footnote count).
"""
import json
import pathlib
import re
import shutil
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
SOURCES = [ROOT / "third_party/npm/node_modules", ROOT / "tests/e2e/node_modules"]
OUT = ROOT / "bench/corpus/markdown/real"
MIN_BYTES = 1500

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
TABLE_ROW = re.compile(r"^\s*\|.*\|\s*$")


def package_of(path: pathlib.Path):
    """The nearest enclosing package directory with a named package.json."""
    for parent in path.parents:
        manifest = parent / "package.json"
        if manifest.is_file():
            data = json.loads(manifest.read_text(encoding="utf-8"))
            if "name" in data:
                return parent, data
        if parent.name == "node_modules":
            break
    return None, None


def mix(text: str):
    code = table = 0
    fence = None
    for line in text.splitlines(keepends=True):
        m = FENCE.match(line)
        if fence:
            code += len(line)
            if m and m.group(1)[0] == fence[0] and len(m.group(1)) >= len(fence):
                fence = None
        elif m:
            fence = m.group(1)
            code += len(line)
        elif line.startswith("    ") or line.startswith("\t"):
            code += len(line)
        elif TABLE_ROW.match(line):
            table += len(line)
    footnotes = len(re.findall(r"\[\^[^\]]+\]", text))
    return code / max(len(text), 1), table / max(len(text), 1), footnotes


def classify(code_share, table_share, footnotes):
    if table_share >= 0.12 or footnotes >= 3:
        return "tables"
    if code_share >= 0.35:
        return "code"
    return "prose"


def main():
    if OUT.exists():
        shutil.rmtree(OUT)
    OUT.mkdir(parents=True)
    rows = []
    seen = set()
    for source in SOURCES:
        for path in sorted(source.rglob("*")):
            if path.suffix.lower() != ".md" or not path.is_file() or path.stat().st_size < MIN_BYTES:
                continue
            package_dir, manifest = package_of(path)
            if not manifest or not isinstance(manifest.get("license"), str):
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            name = manifest["name"].replace("@", "").replace("/", "__")
            rel = path.relative_to(package_dir).as_posix().replace("/", "__")
            key = f"{name}__{rel}"
            if key in seen:
                continue
            seen.add(key)
            code_share, table_share, footnotes = mix(text)
            cls = classify(code_share, table_share, footnotes)
            (OUT / key).write_text(text, encoding="utf-8")
            rows.append((key, manifest["name"], manifest.get("version", ""), manifest["license"], cls,
                         f"{code_share:.2f}", f"{table_share:.2f}", str(footnotes)))
    rows.sort()
    with open(OUT / "MANIFEST.tsv", "w", encoding="utf-8") as out:
        out.write("file\tpackage\tversion\tlicense\tclass\tcode_share\ttable_share\tfootnotes\n")
        for row in rows:
            out.write("\t".join(row) + "\n")
    for cls in ("prose", "code", "tables"):
        picked = [r for r in rows if r[4] == cls]
        size = sum((OUT / r[0]).stat().st_size for r in picked)
        print(f"{cls}: {len(picked)} files, {size} bytes", file=sys.stderr)


if __name__ == "__main__":
    main()
