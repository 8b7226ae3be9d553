"""Writes the two benchmark documents and times quillo-docx and pandoc on them, alternating.

Usage: compare.py QUILLO_DOCX SOURCE_DIR ROUNDS (run.sh passes them).
"""
import glob
import os
import resource
import subprocess
import sys
import tempfile

exporter, source_dir, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])


def readme_document():
    """About 1 MB of the project's READMEs: prose, tables, lists, code; numbered so no two
    copies are the same bytes."""
    readmes = [open(path, encoding='utf-8').read() for path in
               sorted(glob.glob(os.path.join(source_dir, '*.md')) + glob.glob(os.path.join(source_dir, '*', 'README.md')))]
    parts, size, copy = [], 0, 0
    while size < 1 << 20:
        for text in readmes:
            text = text.replace('\n# ', f'\n# {copy}. ').replace('\n## ', f'\n## {copy}. ')
            parts.append(text)
            size += len(text.encode())
        copy += 1
    return '\n\n'.join(parts)


def diagram_document():
    """50 Mermaid fences from the benchmark corpus, each after a short paragraph."""
    sources = [open(path, encoding='utf-8').read() for path in
               sorted(glob.glob(os.path.join(source_dir, 'bench', 'corpus', 'mermaid', '*.mmd')))]
    parts = ['# Diagrams\n']
    for i in range(50):
        parts.append(f'Figure {i + 1} shows the flow.\n\n```mermaid\n{sources[i % len(sources)].rstrip()}\n```\n')
    return '\n'.join(parts)


def cpu_seconds(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


with tempfile.TemporaryDirectory() as folder:
    documents = {'readme-1MB': readme_document(), 'diagrams-50': diagram_document()}
    for name, text in documents.items():
        source = os.path.join(folder, name + '.md')
        with open(source, 'w', encoding='utf-8') as out:
            out.write(text)
        commands = {
            'quillo-docx': [exporter, source, '-o', os.path.join(folder, name + '-quillo.docx')],
            'pandoc': ['pandoc', '--from', 'gfm', source, '-o', os.path.join(folder, name + '-pandoc.docx')],
        }
        totals = {program: 0.0 for program in commands}
        for program in commands:  # one warm-up run each (page cache, fonts)
            cpu_seconds(commands[program])
        for round_number in range(rounds):
            order = list(commands) if round_number % 2 == 0 else list(reversed(commands))
            for program in order:
                totals[program] += cpu_seconds(commands[program])
        size = len(text.encode()) / (1 << 20)
        line = f'{name} ({len(text.encode()) / 1024:.0f} KiB, {rounds} rounds):'
        for program, seconds in totals.items():
            line += f'  {program} {seconds / rounds * 1000:.0f} ms CPU ({size * rounds / seconds:.2f} MB/s)'
        line += f'  ratio pandoc/quillo-docx {totals["pandoc"] / totals["quillo-docx"]:.1f}x'
        print(line)
