// Drives the built server through the official MCP TypeScript SDK client over stdio.
// Usage: node --test mcp_client.test.mjs   (QUILLO_SERVER names the built binary)
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { CallToolResultSchema } from '@modelcontextprotocol/sdk/types.js';
import Ajv2020 from 'ajv/dist/2020.js';
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

const server = process.env.QUILLO_SERVER;
assert.ok(server, 'QUILLO_SERVER must name the built quillo-mcp-server');

let client;
let transport;

before(async () => {
  transport = new StdioClientTransport({ command: server, args: ['stdio'], stderr: 'pipe' });
  client = new Client({ name: 'quillo-e2e', version: '1.0.0' });
  await client.connect(transport);
});

after(async () => {
  await client?.close();
});

describe('protocol', () => {
  it('negotiates the latest protocol version and names the server', () => {
    assert.deepEqual(client.getServerVersion(), { name: 'quillo-mcp-server', version: '0.6.3' });
    assert.deepEqual(client.getServerCapabilities(), { tools: {} });
  });

  it('answers ping', async () => {
    assert.deepEqual(await client.ping(), {});
  });

  it('lists tools whose schemas compile and follow the envelope', async () => {
    const { tools } = await client.listTools();
    const ajv = new Ajv2020({ strict: false });
    for (const tool of tools) {
      assert.equal(tool.inputSchema.type, 'object', tool.name);
      ajv.compile(tool.inputSchema);
      ajv.compile(tool.outputSchema);
      assert.deepEqual(tool.outputSchema.required.slice(0, 2), ['v', 'kind'], tool.name);
      assert.equal(tool.outputSchema.properties.kind.const, tool.name);
      assert.equal(typeof tool.annotations.readOnlyHint, 'boolean', tool.name);
    }
  });

  it('reports an unknown tool as a JSON-RPC error', async () => {
    await assert.rejects(
      client.request({ method: 'tools/call', params: { name: 'no_such_tool', arguments: {} } }, CallToolResultSchema),
      (error) => error.code === -32602 && /unknown tool: no_such_tool/.test(error.message),
    );
  });
});

describe('lint', () => {
  const call = (args) => client.callTool({ name: 'lint', arguments: args });

  it('is listed right after render as a read-only tool with its schemas', async () => {
    const { tools } = await client.listTools();
    const names = tools.map((tool) => tool.name);
    assert.equal(names.indexOf('lint'), names.includes('render') ? 1 : 0);
    const lint = tools.find((tool) => tool.name === 'lint');
    assert.equal(lint.annotations.readOnlyHint, true);
    assert.deepEqual(lint.inputSchema, {
      type: 'object',
      properties: { source: { type: 'string', description: 'Markdown source to lint.' } },
      required: ['source'],
    });
    assert.deepEqual(lint.outputSchema.required, [
      'v', 'kind', 'content_id', 'word_count', 'heading_count', 'max_heading_depth', 'code_block_count',
      'code_block_langs', 'has_math', 'has_mermaid', 'broken_links', 'clean',
    ]);
    assert.match(lint.description, /`clean` is true when there are no broken links\.$/);
  });

  it('reports the statistics of a document in content and structuredContent alike', async () => {
    const source = [
      '# Notes', '', '> ## Costs $5', '', '[a](#) [b]() [c](#top)', '',
      '```mermaid', 'graph TD', '```', '', '```json', '{}', '```', '', '```JSON', '[]', '```', '',
      '```mermaid title', 'x', '```', '',
    ].join('\n');
    const result = await call({ source });
    assert.equal(result.isError, false);
    const payload = result.structuredContent;
    assert.deepEqual(JSON.parse(result.content[0].text), payload);
    assert.match(payload.content_id, /^[0-9a-f]{64}$/);
    const { content_id: _, ...stats } = payload;
    assert.deepEqual(stats, {
      v: 1,
      kind: 'lint',
      word_count: 23,
      heading_count: 2,
      max_heading_depth: 2,
      code_block_count: 4,
      code_block_langs: ['JSON', 'json', 'mermaid title'],
      has_math: true,
      has_mermaid: true,
      broken_links: [{ text: 'a', url: '#' }, { text: 'b', url: '' }],
      clean: false,
    });
  });

  it('gives the empty report and the digest of zero bytes for an empty or non-text source', async () => {
    for (const source of ['', null, 7]) {
      const { structuredContent: payload } = await call({ source });
      assert.equal(payload.content_id, 'af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262');
      assert.equal(payload.word_count, 0);
      assert.equal(payload.clean, true);
      assert.deepEqual(payload.code_block_langs, []);
    }
  });

  it('gives different content ids to texts one byte apart', async () => {
    const first = await call({ source: 'same text.' });
    const again = await call({ source: 'same text.' });
    const other = await call({ source: 'same text!' });
    assert.equal(first.structuredContent.content_id, again.structuredContent.content_id);
    assert.notEqual(first.structuredContent.content_id, other.structuredContent.content_id);
  });

  it('refuses a call without source before linting anything', async () => {
    const result = await client.request(
      { method: 'tools/call', params: { name: 'lint', arguments: { text: '# x' } } }, CallToolResultSchema);
    assert.equal(result.isError, true);
    assert.equal(result.structuredContent.code, 'bad_args');
    assert.match(result.structuredContent.message, /missing required argument: source/);
  });
});
