// Drives an installed quillo-mcp-server through the official MCP client: the tool list, a
// Mermaid render to PNG and the source read back from it, and a Word export through the
// quillo-docx installed beside it.
//   node installed_server.mjs /usr/bin/quillo-mcp-server   (tests/package/package_test.sh runs it)
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const server = process.argv[2];
assert.ok(server, 'usage: installed_server.mjs <installed quillo-mcp-server>');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quillo-package-'));
const client = new Client({ name: 'quillo-package-test', version: '1.0.0' });
try {
  await client.connect(new StdioClientTransport({ command: server, args: ['stdio'], cwd: scratch, stderr: 'pipe' }));
  const { tools } = await client.listTools();
  assert.ok(tools.some((tool) => tool.name === 'mermaid_to_png'), 'mermaid_to_png is listed');

  const png = path.join(scratch, 'flow.png');
  const source = 'flowchart LR\n  A[Installed] --> B{Works?}\n  B -->|yes| C[Done]\n';
  const made = await client.callTool({ name: 'mermaid_to_png', arguments: { source, output_path: png } });
  assert.equal(made.isError, false, JSON.stringify(made));
  assert.deepEqual([...fs.readFileSync(png).subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const back = await client.callTool({ name: 'extract', arguments: { png_path: png } });
  assert.equal(back.isError, false, JSON.stringify(back));
  assert.equal(back.structuredContent.source, source);
  const markdown = path.join(scratch, 'notes.md');
  fs.writeFileSync(markdown, `# Notes\n\n\`\`\`mermaid\n${source}\`\`\`\n`);
  const exported = await client.callTool({ name: 'export', arguments: { path: markdown } });
  assert.equal(exported.isError, false, JSON.stringify(exported));
  assert.deepEqual([...fs.readFileSync(path.join(scratch, 'notes.docx')).subarray(0, 4)], [0x50, 0x4b, 0x03, 0x04]);
  console.log(`ok   ${tools.length} tools listed; mermaid_to_png wrote ${made.structuredContent.bytes} bytes; export wrote notes.docx`);
} finally {
  await client.close();
  fs.rmSync(scratch, { recursive: true, force: true });
}
