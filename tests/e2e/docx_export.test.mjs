// The export tool with the exporter built beside the server: a document holding every construct
// goes through the official MCP client, and the .docx is read back by independent readers,
// python-docx (styles, list levels, table cells, footnotes, pictures) and LibreOffice (a PDF
// whose text is checked with pdftotext). Readers that are not installed skip their checks.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { CallToolResultSchema } from '@modelcontextprotocol/sdk/types.js';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

const server = process.env.QUILLO_SERVER;
assert.ok(server, 'QUILLO_SERVER must name the built quillo-mcp-server');
const here = path.dirname(fileURLToPath(import.meta.url));

const works = (command, args) => spawnSync(command, args, { stdio: 'ignore' }).status === 0;
// Debian's python3-docx belongs to the system interpreter, which a PATH may put behind another.
const python = ['python3', '/usr/bin/python3'].find((candidate) => works(candidate, ['-c', 'import docx']));
const noPythonDocx = !python && 'python3-docx is not installed';
const noLibreOffice = !(works('soffice', ['--version']) && works('pdftotext', ['-v'])) &&
  'LibreOffice (soffice) or pdftotext is not installed';

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'quillo-e2e-docx-'));
const flowchart = 'flowchart LR\n  A[Draft] --> B[Review]\n';
let client;

const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="120" height="60"><rect width="120" height="60" fill="#2a6"/></svg>\n';

const document = `---
title: Quarterly Notes
author: Ada Lovelace
---

# Overview

Plain text with *emphasis*, **strong**, ~~struck~~, \`inline code\`, a [link](https://example.com/docs)
and math $a^2 + b^2$.\\
After a hard break. <kbd>inline html</kbd>

## Quotes and lists

> Quoted wisdom.
>
> > Nested inside.

- apple
- banana
  - cavendish
    - dwarf
- [ ] unchecked task
- [x] checked task

3. three
4. four

1. loose first

   loose continued

2. loose second

### Table

| Name | Count | Price |
|:-----|:-----:|------:|
| pear | **2** | \`1.50\` |
| fig  | 10    | [each](https://example.com/fig) |

### Code

\`\`\`python
def greet(name):
    return "hello " + name
\`\`\`

A claim[^src] and another[^two].

[^src]: Footnote source text.
[^two]: Second footnote text.

---

<section>html block text</section>

Term
: Definition body

\`\`\`mermaid
${flowchart}\`\`\`

\`\`\`mermaid
flowchart LR
  A -->
\`\`\`

![Local figure](figure.png) ![Vector](shape.svg) ![Remote badge](https://example.com/badge.png)

Closing paragraph.
`;

async function call(name, args) {
  const result = await client.callTool({ name, arguments: args });
  assert.equal(result.isError, false, JSON.stringify(result));
  return result.structuredContent;
}

before(async () => {
  client = new Client({ name: 'quillo-e2e-docx', version: '1.0.0' });
  // Only the server's own folder can supply the exporter: no setting, a bare PATH, an empty home.
  const env = { PATH: '/usr/bin:/bin', HOME: path.join(root, 'home') };
  await client.connect(new StdioClientTransport({ command: server, args: ['stdio'], env, stderr: 'pipe' }));
  await client.listTools();
  fs.writeFileSync(path.join(root, 'notes.md'), document);
  fs.writeFileSync(path.join(root, 'shape.svg'), svg);
  await call('mermaid_to_png', { source: 'pie\n  "a" : 1\n  "b" : 2\n', output_path: path.join(root, 'figure.png') });
});

after(async () => {
  await client?.close();
  fs.rmSync(root, { recursive: true, force: true });
});

describe('export with quillo-docx', () => {
  let read;

  it('writes the document through the exporter beside the server', async () => {
    const input = path.join(root, 'notes.md');
    const done = await call('export', { path: input });
    assert.deepEqual(done, { v: 1, kind: 'export', path: input, output: path.join(root, 'notes.docx') });
    assert.deepEqual([...fs.readFileSync(done.output).subarray(0, 4)], [0x50, 0x4b, 0x03, 0x04]);
  });

  it('keeps diagrams as code with --no-diagrams', async () => {
    const input = path.join(root, 'notes.md');
    const output = path.join(root, 'plain.docx');
    await call('export', { path: input, output, no_diagrams: true });
    assert.ok(fs.statSync(output).size > 0);
  });

  it('reports an unreadable input as the exporter says it', async () => {
    const bad = path.join(root, 'bad.md');
    fs.writeFileSync(bad, Buffer.from([0x61, 0x0a, 0xc3, 0x28]));
    const result = await client.callTool({ name: 'export', arguments: { path: bad } });
    assert.equal(result.isError, true);
    assert.equal(result.structuredContent.code, 'export_failed');
    assert.equal(result.structuredContent.message, `${bad} is not valid UTF-8 (line 2, byte 3)`);
    assert.equal(fs.existsSync(path.join(root, 'bad.docx')), false);
  });

  it('reads back in python-docx with styles, levels, cells, footnotes and pictures', { skip: noPythonDocx }, async () => {
    const media = path.join(root, 'media');
    fs.mkdirSync(media);
    read = JSON.parse(execFileSync(python, [path.join(here, 'docx_check.py'), path.join(root, 'notes.docx'), media]));
    const styleOf = (text) => read.paragraphs.find((p) => p.text.includes(text));
    assert.equal(read.title, 'Quarterly Notes');
    assert.equal(read.author, 'Ada Lovelace');
    assert.equal(styleOf('Quarterly Notes').style, 'Title');
    assert.equal(styleOf('Overview').style, 'Heading 1');
    assert.equal(styleOf('Quotes and lists').style, 'Heading 2');
    assert.equal(styleOf('Plain text with').style, 'Normal');
    assert.equal(styleOf('Quoted wisdom').style, 'Quote');
    for (const [text, level] of [['apple', 0], ['cavendish', 1], ['dwarf', 2], ['three', 0], ['loose first', 0]]) {
      assert.equal(styleOf(text).style, 'List Paragraph', text);
      assert.equal(styleOf(text).level, level, text);
    }
    assert.equal(styleOf('loose continued').level, null);
    assert.match(styleOf('unchecked task').text, /^\u2610 /);
    assert.equal(styleOf('\u2612').text, '\u2612 checked task');
    const code = styleOf('def greet');
    assert.equal(code.style, 'HTML Preformatted');
    assert.ok(code.colours.length >= 2, `highlight colours: ${code.colours}`);
    assert.equal(styleOf('Term').style, 'Definition Term');
    assert.equal(styleOf('<section>html block text</section>').style, 'Normal');
    assert.match(styleOf('could not be drawn').text, /^Diagram at line \d+ could not be drawn: line 2/);
    assert.equal(styleOf('A -->').style, 'HTML Preformatted');
    assert.deepEqual(read.tables, [[['Name', 'Count', 'Price'], ['pear', '2', '1.50'], ['fig', '10', 'each']]]);
    assert.deepEqual(read.footnotes, ['Footnote source text.', 'Second footnote text.']);
    // The diagram, the PNG and the SVG drawn to PNG; the remote badge is a link.
    assert.equal(read.pictures, 3);
    assert.ok(styleOf('Remote badge'));
  });

  it('gives a diagram source back from the picture saved out of the document', { skip: noPythonDocx }, async () => {
    const pictures = fs.readdirSync(path.join(root, 'media')).sort();
    const sources = [];
    for (const name of pictures) {
      // A raw request: a picture without payload fails with only code and message, which callTool
      // would hold against the output schema.
      const result = await client.request({ method: 'tools/call',
        params: { name: 'extract', arguments: { png_path: path.join(root, 'media', name) } } }, CallToolResultSchema);
      if (!result.isError) sources.push(result.structuredContent.source);
    }
    // The pie figure was embedded as a file and keeps its own payload; the flowchart was drawn here.
    assert.ok(sources.includes(flowchart), JSON.stringify(sources));
  });

  it('opens in LibreOffice and reads as the Markdown does', { skip: noLibreOffice, timeout: 240000 }, () => {
    const profile = path.join(root, 'lo-profile');
    execFileSync('soffice', [`-env:UserInstallation=file://${profile}`, '--headless', '--convert-to', 'pdf',
      '--outdir', root, path.join(root, 'notes.docx')], { stdio: 'ignore', timeout: 230000 });
    const text = execFileSync('pdftotext', ['-layout', path.join(root, 'notes.pdf'), '-']).toString();
    for (const expected of ['Quarterly Notes', 'Overview', 'Quoted wisdom.', 'cavendish', '3. three', '4. four',
      'pear', 'Price', 'def greet(name):', 'Footnote source text.', 'Definition body', 'html block text',
      'could not be drawn', 'Remote badge', 'Closing paragraph.']) {
      assert.ok(text.includes(expected), `PDF text lacks ${expected}:\n${text}`);
    }
  });
});
