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
