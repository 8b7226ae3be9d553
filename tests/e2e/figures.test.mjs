// The figure tools through the official MCP client: render, embed, extract, export.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { CallToolResultSchema } from '@modelcontextprotocol/sdk/types.js';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import zlib from 'node:zlib';

const server = process.env.QUILLO_SERVER;
assert.ok(server, 'QUILLO_SERVER must name the built quillo-mcp-server');

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'quillo-e2e-figures-'));
let client;

before(async () => {
  client = new Client({ name: 'quillo-e2e-figures', version: '1.0.0' });
  await client.connect(new StdioClientTransport({ command: server, args: ['stdio'], stderr: 'pipe' }));
  await client.listTools(); // callTool() then checks each structured result against its schema
});

after(async () => {
  await client?.close();
  fs.rmSync(root, { recursive: true, force: true });
});

async function call(name, args) {
  const result = await client.callTool({ name, arguments: args });
  assert.equal(result.isError, false, JSON.stringify(result));
  assert.deepEqual(JSON.parse(result.content[0].text), result.structuredContent);
  return result.structuredContent;
}

// An independent chunk walk: signature, then length/type/data/CRC frames with valid CRCs.
function chunks(file) {
  const bytes = fs.readFileSync(file);
  assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const found = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const crc = zlib.crc32(bytes.subarray(at + 4, at + 8 + length));
    assert.equal(bytes.readUInt32BE(at + 8 + length), crc >>> 0, `CRC of ${type}`);
    found.push(type);
    at += length + 12;
  }
  return found;
}

describe('figures', () => {
  it('renders a diagram to a PNG that gives its source back', async () => {
    const png = path.join(root, 'flow.png');
    const source = 'flowchart LR\n  A[Start] --> B{Été?}\n  B -->|yes| C[Done]\n';
    const made = await call('mermaid_to_png', { source, output_path: png });
    assert.equal(made.bytes, fs.statSync(png).size);
    assert.match(made.uuid, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    const types = chunks(png);
    assert.deepEqual(types.slice(-2), ['iTXt', 'IEND']);
    const back = await call('extract', { png_path: png });
    assert.deepEqual(back, { v: 1, kind: 'extract', png_path: png, source, uuid: made.uuid, sha256: made.sha256, verification: 'verified' });
  });

  it('embeds into an existing PNG in place', async () => {
    const first = path.join(root, 'flow.png');
    const copy = path.join(root, 'copy.png');
    fs.copyFileSync(first, copy);
    const embedded = await call('embed', { png_path: copy, source: 'pie\n  "a" : 1\n' });
    assert.equal(embedded.bytes, fs.statSync(copy).size);
    // The older payload stays first, so extract still returns it.
    assert.equal((await call('extract', { png_path: copy })).source.startsWith('flowchart LR'), true);
  });

  it('exports every diagram of a document, nested ones included, and prunes stale figures', async () => {
    const dir = path.join(root, 'docs');
    fs.mkdirSync(dir);
    const doc = path.join(dir, 'notes.md');
    fs.writeFileSync(doc, [
      '# Notes', '', '```mermaid', 'flowchart TD', '  A --> B', '```', '',
      '> ```mermaid title', '> sequenceDiagram', '>   A->>B: hi', '> ```', '',
      '- item', '', '  ```mermaid', '  pie', '    "x" : 1', '  ```', '',
    ].join('\n'));
    fs.writeFileSync(path.join(dir, 'notes_fig_7.png'), 'stale');
    fs.writeFileSync(path.join(dir, 'notes_fig_01.PNG'), 'kept');
    const exported = await call('export_figures', { path: doc });
    assert.equal(exported.count, 3);
    assert.deepEqual(exported.figures.map((f) => path.basename(f.path)), ['notes_fig_01.png', 'notes_fig_02.png', 'notes_fig_03.png']);
    assert.deepEqual(fs.readdirSync(dir).sort(), ['notes.md', 'notes_fig_01.PNG', 'notes_fig_01.png', 'notes_fig_02.png', 'notes_fig_03.png']);
    const second = await call('extract', { png_path: exported.figures[1].path });
    assert.equal(second.source, 'sequenceDiagram\n  A->>B: hi');
    assert.equal(second.uuid, exported.figures[1].uuid);
  });

  it('reports one progress step per figure to a client that asks, and nothing to one that does not', async () => {
    const dir = path.join(root, 'progress');
    fs.mkdirSync(dir);
    const doc = path.join(dir, 'many.md');
    const diagrams = [];
    for (let i = 0; i < 5; i++) diagrams.push('```mermaid', `flowchart LR`, `  A${i} --> B${i}`, '```', '');
    fs.writeFileSync(doc, diagrams.join('\n'));
    const seen = [];
    const result = await client.callTool({ name: 'export_figures', arguments: { path: doc } }, undefined,
      { onprogress: (update) => seen.push(update) });
    assert.equal(result.structuredContent.count, 5);
    // The last step may cross the reply in the client (see the export progress test).
    const steps = [1, 2, 3, 4, 5].map((n) => ({ progress: n, total: 5, message: `rendered figure ${n} of 5` }));
    assert.deepEqual(seen, steps.slice(0, seen.length));
    assert.ok(seen.length >= 4, JSON.stringify(seen));

    // Without a token the server sends no notification the client would have to drop.
    const strays = [];
    const previous = client.onerror;
    client.onerror = (error) => strays.push(error);
    try {
      assert.equal((await call('export_figures', { path: doc })).count, 5);
    } finally {
      client.onerror = previous;
    }
    assert.deepEqual(strays, []);
  });

  it('refuses a path holding a NUL character, naming the argument, and writes nothing', async () => {
    const dir = path.join(root, 'nul');
    fs.mkdirSync(dir);
    const cases = [
      ['mermaid_to_png', { source: 'flowchart LR\n  A --> B\n', output_path: path.join(dir, 'out.png\u0000.x') }, 'output_path'],
      ['export_figures', { path: path.join(dir, 'notes.md\u0000.x') }, 'path'],
    ];
    for (const [name, args, argument] of cases) {
      // A raw request: the bad_args result carries only code and message.
      const result = await client.request({ method: 'tools/call', params: { name, arguments: args } }, CallToolResultSchema);
      assert.equal(result.isError, true);
      assert.deepEqual(result.structuredContent,
        { code: 'bad_args', message: `invalid arguments: ${argument} must not contain a NUL character` });
    }
    assert.deepEqual(fs.readdirSync(dir), []);
  });
});
