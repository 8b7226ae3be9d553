#!/usr/bin/env python3
"""Reads a .docx the way an independent reader does and prints what it found as JSON.

python-docx gives paragraphs with their style names and list levels, tables, pictures and the
core properties; the footnotes part is read from the package directly (python-docx has no
footnote API). Usage: docx_check.py FILE.docx [MEDIA_OUT_DIR]
"""
import json
import sys
import zipfile
import xml.etree.ElementTree as ET

import docx

W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'


def text_of(element):
    """All text of an element, hyperlinks included (python-docx 0.8 skips them)."""
    parts = []
    for node in element.iter():
        if node.tag == W + 't':
            parts.append(node.text or '')
        elif node.tag == W + 'tab':
            parts.append('\t')
        elif node.tag == W + 'br':
            parts.append('\n')
    return ''.join(parts)


def main():
    path = sys.argv[1]
    document = docx.Document(path)
    paragraphs = []
    for paragraph in document.paragraphs:
        properties = paragraph._p.pPr
        numbering = properties.numPr if properties is not None else None
        level = numbering.ilvl.val if numbering is not None and numbering.ilvl is not None else None
        colours = sorted({c.get(W + 'val') for c in paragraph._p.iter(W + 'color')})
        paragraphs.append({'style': paragraph.style.name, 'level': level, 'text': text_of(paragraph._p),
                           'colours': colours})
    tables = [[[text_of(cell._tc) for cell in row.cells] for row in table.rows] for table in document.tables]
    with zipfile.ZipFile(path) as package:
        root = ET.fromstring(package.read('word/footnotes.xml'))
        footnotes = [text_of(note).strip() for note in root.findall(W + 'footnote')
                     if note.get(W + 'type') is None]
        media = sorted(name for name in package.namelist() if name.startswith('word/media/'))
        if len(sys.argv) > 2:
            for name in media:
                with open(f'{sys.argv[2]}/{name.rsplit("/", 1)[1]}', 'wb') as out:
                    out.write(package.read(name))
    print(json.dumps({
        'paragraphs': paragraphs,
        'tables': tables,
        'footnotes': footnotes,
        'pictures': len(document.inline_shapes),
        'media': media,
        'title': document.core_properties.title,
        'author': document.core_properties.author,
    }))


main()
