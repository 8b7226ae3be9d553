// The host configurations shown in the README, started the way a host starts them: each JSON
// entry's command (pointed at the built server), arguments and environment, through the
// official MCP client. Keeps the README's examples working, not just well-formed.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, it } from 'node:test';

const server = process.env.QUILLO_SERVER;
assert.ok(server, 'QUILLO_SERVER must name the built quillo-mcp-server');
const installedServer = '/usr/local/bin/quillo-mcp-server';

const readme = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'README.md'), 'utf8');
const jsonBlocks = [...readme.matchAll(/```json\n([\s\S]*?)```/g)].map((match) => JSON.parse(match[1]));
const shellBlocks = [...readme.matchAll(/```sh\n([\s\S]*?)```/g)].map((match) => match[1]);
const expectedTools = execFileSync(server, ['tools'], { encoding: 'utf8' }).trim().split('\n');

const hosts = [
  { name: 'mcpServers file', entry: jsonBlocks.find((block) => block.mcpServers)?.mcpServers?.quillo },
  { name: 'VS Code mcp.json', entry: jsonBlocks.find((block) => block.servers)?.servers?.quillo },
];

describe('README host configurations', () => {
  for (const { name, entry } of hosts) {
    it(`${name}: starts the installed server on stdio and lists every tool`, async () => {
      assert.ok(entry, `the README has no ${name} entry named quillo`);
      assert.equal(entry.command, installedServer);
      assert.deepEqual(entry.args, ['stdio']);
      if (entry.type !== undefined) assert.equal(entry.type, 'stdio');
      for (const [key, value] of Object.entries(entry.env ?? {})) {
        assert.match(key, /^QUILLO_[A-Z_]+$/);
        assert.equal(typeof value, 'string');
      }
      const transport = new StdioClientTransport({ command: server, args: entry.args, env: entry.env, stderr: 'pipe' });
      const client = new Client({ name: 'quillo-host-config', version: '1.0.0' });
      await client.connect(transport);
      try {
        const { tools } = await client.listTools();
        assert.deepEqual(tools.map((tool) => tool.name), expectedTools);
      } finally {
        await client.close();
      }
    });
  }

  it('mcp add lines pass the installed server and stdio after --', () => {
    const lines = shellBlocks.flatMap((block) => block.split('\n')).filter((line) => / mcp add /.test(line));
    assert.ok(lines.length > 0, 'the README shows no mcp add line');
    for (const line of lines) assert.ok(line.endsWith(`-- ${installedServer} stdio`), line);
  });
});
