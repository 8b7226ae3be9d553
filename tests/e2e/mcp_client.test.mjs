// Drives the built server through the official MCP TypeScript SDK client over stdio.
// Usage: node --test mcp_client.test.mjs   (QUILLO_SERVER names the built binary)
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { CallToolResultSchema } from '@modelcontextprotocol/sdk/types.js';
import Ajv2020 from 'ajv/dist/2020.js';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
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

// ---- export: the Word exporter is a stand-in script written here ------------------------

// A server started with its own environment (on top of the client's safe defaults) and
// working folder; its tool list is read so that the client checks every structured result.
async function startServer({ command = server, env = {}, cwd } = {}) {
  const own = new StdioClientTransport({ command, args: ['stdio'], env, cwd, stderr: 'pipe' });
  const ownClient = new Client({ name: 'quillo-e2e-export', version: '1.0.0' });
  await ownClient.connect(own);
  await ownClient.listTools();
  return ownClient;
}

async function withServer(options, body) {
  const ownClient = await startServer(options);
  try {
    return await body(ownClient);
  } finally {
    await ownClient.close();
  }
}

describe('export', () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'quillo-e2e-export-'));
  const emptyHome = path.join(root, 'empty-home');
  const systemPath = '/usr/bin:/bin';
  const record = path.join(root, 'call.args');
  const input = path.join(root, 'a.md');

  // Records its arguments (NUL-separated), then runs `body`; by default it writes the document.
  function standIn(file, body = 'printf docx > "$3"', mode = 0o755) {
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, `#!/bin/sh\nprintf '%s\\0' "$@" > '${record}'\n${body}\n`, { mode });
    fs.chmodSync(file, mode);
    return file;
  }
  function recordedArguments() {
    if (!fs.existsSync(record)) return null;
    const args = fs.readFileSync(record, 'utf8').split('\0');
    fs.rmSync(record);
    return args.slice(0, -1);
  }
  function expectSuccess(result, payload) {
    assert.equal(result.isError, false, JSON.stringify(result));
    assert.deepEqual(result.structuredContent, { v: 1, kind: 'export', ...payload });
    assert.deepEqual(JSON.parse(result.content[0].text), result.structuredContent);
  }
  function expectFailure(result, code, message) {
    assert.equal(result.isError, true, JSON.stringify(result));
    assert.equal(result.structuredContent.code, code);
    assert.equal(result.structuredContent.message, message);
    assert.equal(result.structuredContent.kind, 'export');
    assert.equal(result.content[0].text, message);
  }

  before(() => {
    fs.mkdirSync(emptyHome);
    fs.writeFileSync(input, '# A\n');
  });
  after(() => fs.rmSync(root, { recursive: true, force: true }));

  it('is listed as a tool that writes', async () => {
    const { tools } = await client.listTools();
    const exportTool = tools.find((tool) => tool.name === 'export');
    assert.ok(exportTool);
    assert.equal(exportTool.annotations.readOnlyHint, false);
    assert.deepEqual(exportTool.inputSchema.required, ['path']);
    assert.deepEqual(exportTool.outputSchema.required, ['v', 'kind', 'path', 'output']);
  });

  it('finds the exporter named by QUILLO_DOCX_BIN', async () => {
    const exporter = standIn(path.join(root, 'explicit', 'my-exporter'));
    await withServer({ env: { QUILLO_DOCX_BIN: exporter, PATH: systemPath, HOME: emptyHome } }, async (c) => {
      expectSuccess(await c.callTool({ name: 'export', arguments: { path: input } }),
        { path: input, output: path.join(root, 'a.docx') });
      assert.deepEqual(recordedArguments(), [input, '-o', path.join(root, 'a.docx')]);
      expectSuccess(await c.callTool({ name: 'export', arguments: { path: input, no_diagrams: true, output: `${root}/b.docx` } }),
        { path: input, output: `${root}/b.docx` });
      assert.deepEqual(recordedArguments(), [input, '-o', `${root}/b.docx`, '--no-diagrams']);
      await c.callTool({ name: 'export', arguments: { path: input, no_diagrams: 'yes' } });
      assert.deepEqual(recordedArguments(), [input, '-o', path.join(root, 'a.docx')]);
    });
  });

  it('finds the exporter on PATH, passing over a QUILLO_DOCX_BIN that names nothing', async () => {
    const folder = path.join(root, 'on-path');
    standIn(path.join(folder, 'quillo-docx'));
    const env = { QUILLO_DOCX_BIN: path.join(root, 'missing'), PATH: `${folder}:${systemPath}`, HOME: emptyHome };
    await withServer({ env }, async (c) => {
      expectSuccess(await c.callTool({ name: 'export', arguments: { path: input, output: `${root}/p.docx` } }),
        { path: input, output: `${root}/p.docx` });
      assert.deepEqual(recordedArguments(), [input, '-o', `${root}/p.docx`]);
    });
  });

  it("finds the exporter beside the server's own executable", async () => {
    const folder = path.join(root, 'installed');
    fs.mkdirSync(folder);
    const copy = path.join(folder, 'quillo-mcp-server');
    fs.copyFileSync(server, copy);
    fs.chmodSync(copy, 0o755);
    standIn(path.join(folder, 'quillo-docx'));
    await withServer({ command: copy, env: { PATH: systemPath, HOME: emptyHome } }, async (c) => {
      expectSuccess(await c.callTool({ name: 'export', arguments: { path: input, output: `${root}/s.docx` } }),
        { path: input, output: `${root}/s.docx` });
      assert.deepEqual(recordedArguments(), [input, '-o', `${root}/s.docx`]);
    });
  });

  it('finds the exporter under $HOME/venv/bin', async () => {
    const home = path.join(root, 'home');
    standIn(path.join(home, 'venv', 'bin', 'quillo-docx'));
    await withServer({ env: { PATH: systemPath, HOME: home } }, async (c) => {
      expectSuccess(await c.callTool({ name: 'export', arguments: { path: input, output: `${root}/h.docx` } }),
        { path: input, output: `${root}/h.docx` });
      assert.deepEqual(recordedArguments(), [input, '-o', `${root}/h.docx`]);
    });
  });

  it('reports a missing exporter', async () => {
    await withServer({ env: { PATH: systemPath, HOME: emptyHome } }, async (c) => {
      expectFailure(await c.callTool({ name: 'export', arguments: { path: input } }), 'exporter_not_found',
        'quillo-docx not found. Reinstall the Quillo Python toolkit with docx export support or set QUILLO_DOCX_BIN to the exporter executable.');
    });
  });

  it('checks the input, the output folder and a linked output before running anything', async () => {
    fs.writeFileSync(path.join(root, 'target.docx'), 'keep');
    fs.symlinkSync(path.join(root, 'target.docx'), path.join(root, 'link.docx'));
    const exporter = standIn(path.join(root, 'checks', 'quillo-docx'));
    await withServer({ env: { QUILLO_DOCX_BIN: exporter, PATH: systemPath, HOME: emptyHome } }, async (c) => {
      const call = (args) => c.callTool({ name: 'export', arguments: args });
      expectFailure(await call({ path: root, output: `${root}/missing-dir/x.docx` }), 'input_not_found',
        `input Markdown file not found (or not a file): ${root}`);
      expectFailure(await call({ path: input, output: `${root}/missing-dir/x.docx` }), 'bad_output',
        `output directory does not exist: ${root}/missing-dir`);
      expectFailure(await call({ path: input, output: `${root}/link.docx` }), 'symlinked_output',
        `refusing to write through a symlinked output target: ${root}/link.docx`);
      assert.equal(recordedArguments(), null);
      assert.equal(fs.readFileSync(path.join(root, 'target.docx'), 'utf8'), 'keep');
      fs.writeFileSync(path.join(root, 'regular.docx'), 'old');
      expectSuccess(await call({ path: input, output: `${root}/regular.docx` }), { path: input, output: `${root}/regular.docx` });
      assert.equal(fs.readFileSync(path.join(root, 'regular.docx'), 'utf8'), 'docx');
      // A raw request: the bad_args result carries only code and message, which the
      // client's callTool would hold against the output schema.
      const missing = await c.request({ method: 'tools/call', params: { name: 'export', arguments: {} } },
        CallToolResultSchema);
      assert.equal(missing.isError, true);
      assert.deepEqual(missing.structuredContent,
        { code: 'bad_args', message: 'invalid arguments: missing required argument: path' });
    });
  });

  it('passes hostile paths whole, never through a shell', async () => {
    const hostile = ["-lead; $(touch pwned) 'q' \"d\" `touch pwned2` &.md", 'spaces and ; semicolons.md'];
    for (const name of hostile) fs.writeFileSync(path.join(root, name), '# H\n');
    const exporter = standIn(path.join(root, 'hostile', 'quillo-docx'));
    await withServer({ env: { QUILLO_DOCX_BIN: exporter, PATH: systemPath, HOME: emptyHome }, cwd: root }, async (c) => {
      for (const name of hostile) {
        const output = name.replace(/\.md$/, '.docx');
        expectSuccess(await c.callTool({ name: 'export', arguments: { path: name } }), { path: name, output });
        const operand = (text) => (text.startsWith('-') ? `./${text}` : text);
        assert.deepEqual(recordedArguments(), [operand(name), '-o', operand(output)]);
        assert.equal(fs.readFileSync(path.join(root, output), 'utf8'), 'docx');
      }
      expectSuccess(await c.callTool({ name: 'export', arguments: { path: 'a.md', output: '-o' } }), { path: 'a.md', output: '-o' });
      assert.deepEqual(recordedArguments(), ['a.md', '-o', './-o']);
    });
    assert.equal(fs.existsSync(path.join(root, 'pwned')), false);
    assert.equal(fs.existsSync(path.join(root, 'pwned2')), false);
  });

  it('reports what the exporter says, and survives one that floods both streams', async () => {
    const exporter = path.join(root, 'moody', 'quillo-docx');
    const env = { QUILLO_DOCX_BIN: exporter, PATH: systemPath, HOME: emptyHome };
    await withServer({ env }, async (c) => {
      const run = async (body, mode) => {
        standIn(exporter, body, mode);
        return c.callTool({ name: 'export', arguments: { path: input, output: `${root}/m.docx` } });
      };
      expectFailure(await run("printf '  boom\\n' >&2; exit 1"), 'export_failed', 'boom');
      expectFailure(await run('exit 1'), 'export_failed', '');
      expectSuccess(await run('echo chatter; exit 0'), { path: input, output: `${root}/m.docx` });
      expectFailure(await run('exit 0', 0o644), 'export_failed', 'failed to run quillo-docx (Permission denied)');
      const flood = '(yes out | head -c 104857600) & (yes err | head -c 104857600 >&2) & wait; exit 0';
      expectSuccess(await run(flood), { path: input, output: `${root}/m.docx` });
      assert.deepEqual(await c.ping(), {});
    });
  });
});
