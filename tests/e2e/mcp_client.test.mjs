// Drives the built server through the official MCP TypeScript SDK client over stdio.
// Usage: node --test mcp_client.test.mjs   (QUILLO_SERVER names the built binary)
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { CallToolResultSchema } from '@modelcontextprotocol/sdk/types.js';
import Ajv2020 from 'ajv/dist/2020.js';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs, { existsSync, mkdtempSync, rmSync } from 'node:fs';
import net from 'node:net';
import os, { tmpdir } from 'node:os';
import path, { join } from 'node:path';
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

  // The build puts the real quillo-docx beside the server, which the lookup tries before PATH and
  // the home folder; those candidates are tested with a copy of the server that stands alone.
  const aloneServer = path.join(root, 'alone', 'quillo-mcp-server');

  before(() => {
    fs.mkdirSync(emptyHome);
    fs.writeFileSync(input, '# A\n');
    fs.mkdirSync(path.dirname(aloneServer));
    fs.copyFileSync(server, aloneServer);
    fs.chmodSync(aloneServer, 0o755);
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

  // The SDK client hands notifications on a microtask but a response at once, so a
  // notification that arrives in the same read as the reply can be dropped on its side
  // (modelcontextprotocol/typescript-sdk#2580): the wire order is checked on raw lines.
  it('reports progress at the start and the end of an export, before the reply', async () => {
    const exporter = standIn(path.join(root, 'progress', 'quillo-docx'));
    const env = { QUILLO_DOCX_BIN: exporter, PATH: systemPath, HOME: emptyHome };
    const child = spawn(server, ['stdio'], { env, stdio: ['pipe', 'pipe', 'ignore'] });
    const call = (id, meta) => JSON.stringify({ jsonrpc: '2.0', id, method: 'tools/call',
      params: { name: 'export', arguments: { path: input, output: `${root}/g.docx` }, ...meta } });
    child.stdin.end([call(1, { _meta: { progressToken: 'p-1' } }), call(2, {}), ''].join('\n'));
    let out = '';
    for await (const chunk of child.stdout) out += chunk;
    const lines = out.trim().split('\n').map((line) => JSON.parse(line));
    const progress = (value, message) => ({ jsonrpc: '2.0', method: 'notifications/progress',
      params: { progressToken: 'p-1', progress: value, total: 1, message } });
    assert.deepEqual(lines.slice(0, 2), [progress(0, 'running quillo-docx'), progress(1, 'quillo-docx finished')]);
    assert.deepEqual(lines.slice(2).map((line) => [line.id, line.result?.isError]), [[1, false], [2, false]]);

    await withServer({ env }, async (c) => {
      const seen = [];
      expectSuccess(await c.callTool({ name: 'export', arguments: { path: input, output: `${root}/g.docx` } },
        undefined, { onprogress: (update) => seen.push(update) }),
      { path: input, output: `${root}/g.docx` });
      assert.deepEqual(seen[0], { progress: 0, total: 1, message: 'running quillo-docx' });
    });
  });

  it('finds the exporter on PATH, passing over a QUILLO_DOCX_BIN that names nothing', async () => {
    const folder = path.join(root, 'on-path');
    standIn(path.join(folder, 'quillo-docx'));
    const env = { QUILLO_DOCX_BIN: path.join(root, 'missing'), PATH: `${folder}:${systemPath}`, HOME: emptyHome };
    await withServer({ command: aloneServer, env }, async (c) => {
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
    await withServer({ command: aloneServer, env: { PATH: systemPath, HOME: home } }, async (c) => {
      expectSuccess(await c.callTool({ name: 'export', arguments: { path: input, output: `${root}/h.docx` } }),
        { path: input, output: `${root}/h.docx` });
      assert.deepEqual(recordedArguments(), [input, '-o', `${root}/h.docx`]);
    });
  });

  it('reports a missing exporter', async () => {
    await withServer({ command: aloneServer, env: { PATH: systemPath, HOME: emptyHome } }, async (c) => {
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
// ---- Editor tools ------------------------------------------------------------------
// The editor tools reach a Quillo editor over a local socket. QUILLO_FAKE_EDITOR names
// the test suite's stand-in editor, which serves $QUILLO_SOCK with in-memory tabs.

const fakeEditor = process.env.QUILLO_FAKE_EDITOR;
const scratch = mkdtempSync(join(tmpdir(), 'quillo-e2e-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

const EDITOR_TOOLS = ['list_tabs', 'open', 'read', 'find', 'section', 'edit', 'save', 'reload', 'state',
  'set_theme', 'view_mode', 'set_vim', 'logs', 'quit', 'close_tab'];
const EDITOR_ARGS = { path: 'a.md', pattern: 'x', heading: 'h', start_line: 1, end_line: 1, content: '',
  theme: 'dark', mode: 'edit', enabled: true };

async function connectWith(env) {
  const editorTransport = new StdioClientTransport({
    command: server, args: ['stdio'], stderr: 'pipe', env: { PATH: process.env.PATH, ...env },
  });
  const editorClient = new Client({ name: 'quillo-e2e-editor', version: '1.0.0' });
  await editorClient.connect(editorTransport);
  return editorClient;
}

// Raw tools/call: the SDK's callTool() validates even isError results against the output schema.
function rawCall(someClient, name, args) {
  return someClient.request({ method: 'tools/call', params: { name, arguments: args } }, CallToolResultSchema);
}

async function waitForSocket(path) {
  for (let i = 0; i < 100; i++) {
    const ok = await new Promise((resolve) => {
      const probe = net.connect(path, () => { probe.destroy(); resolve(true); });
      probe.on('error', () => resolve(false));
    });
    if (ok) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`fake editor never listened on ${path}`);
}

describe('editor tools without an editor', () => {
  let editorClient;
  before(async () => {
    editorClient = await connectWith({ QUILLO_SOCK: join(scratch, 'no-app.sock'), HOME: scratch });
  });
  after(async () => { await editorClient?.close(); });

  it('lists the fifteen editor tools last, in catalogue order', async () => {
    const { tools } = await editorClient.listTools();
    assert.deepEqual(tools.slice(-15).map((tool) => tool.name), EDITOR_TOOLS);
  });

  for (const tool of EDITOR_TOOLS) {
    it(`${tool} reports no_live_app`, async () => {
      const result = await rawCall(editorClient, tool, EDITOR_ARGS);
      const method = tool === 'close_tab' ? 'close' : tool;
      const message = tool === 'list_tabs' ? 'no Quillo app is running to list tabs'
        : `no Quillo app is running for \`${method}\``;
      assert.equal(result.isError, true);
      assert.equal(result.content[0].text, message);
      assert.equal(result.structuredContent.code, 'no_live_app');
      assert.equal(result.structuredContent.message, message);
      assert.equal(result.structuredContent.kind, tool);
      assert.equal(result.structuredContent.v, 1);
    });
  }
});

describe('editor tools with the fake editor', { skip: !fakeEditor && 'QUILLO_FAKE_EDITOR is not set' }, () => {
  const socket = join(scratch, 'live.sock');
  let editor;
  let editorClient;
  let schemas;
  before(async () => {
    editor = spawn(fakeEditor, [], { env: { QUILLO_SOCK: socket, QUILLO_FAKE_EDITOR_IDLE_MS: '60000' }, stdio: 'ignore' });
    await waitForSocket(socket);
    editorClient = await connectWith({ QUILLO_SOCK: socket, HOME: scratch });
    const ajv = new Ajv2020({ strict: false });
    schemas = new Map((await editorClient.listTools()).tools.map((tool) => [tool.name, ajv.compile(tool.outputSchema)]));
  });
  after(async () => {
    await editorClient?.close();
    if (editor && editor.exitCode === null) editor.kill();
  });

  // callTool() checks structuredContent against the output schema on the client side too.
  async function ok(name, args) {
    const result = await editorClient.callTool({ name, arguments: args });
    assert.equal(result.isError, false, JSON.stringify(result));
    assert.deepEqual(JSON.parse(result.content[0].text), result.structuredContent);
    assert.ok(schemas.get(name)(result.structuredContent), JSON.stringify(schemas.get(name).errors));
    return result.structuredContent;
  }

  it('opens, edits, reads, saves, lists, reports state and quits', async () => {
    const path = join(scratch, 'notes.md');
    assert.deepEqual(await ok('open', { path }), { kind: 'open', v: 1, tab_id: 't1', reloaded: false });
    const edited = await ok('edit', { path, start_line: 1, end_line: 1, content: '# Notes\nfirst line' });
    assert.equal(edited.is_dirty, true);
    assert.equal((await ok('read', { path })).content, '# Notes\nfirst line\n');
    assert.deepEqual(await ok('save', { path }), { kind: 'save', v: 1, path, bytes: 19, was_dirty: true });
    assert.deepEqual(await ok('list_tabs', {}), {
      kind: 'list_tabs', v: 1, count: 1,
      tabs: [{ path, title: 'notes.md', is_dirty: false, view_mode: 'both', active: true }],
    });
    const state = await ok('state', {});
    assert.equal(state.active_path, path);
    assert.deepEqual(state.open_paths, [path]);
    const refused = await rawCall(editorClient, 'reload', { path: join(scratch, 'unknown.md') });
    assert.equal(refused.isError, true);
    assert.equal(refused.structuredContent.code, 'app_error');
    assert.equal(refused.content[0].text, `-32000: no open tab for ${join(scratch, 'unknown.md')}`);
    assert.deepEqual(await ok('quit', {}), { kind: 'quit', v: 1, applied: true });
  });
});

describe('editor tools with autolaunch', { skip: !fakeEditor && 'QUILLO_FAKE_EDITOR is not set' }, () => {
  let editorClient;
  before(async () => {
    editorClient = await connectWith({
      QUILLO_SOCK: join(scratch, 'auto.sock'), HOME: scratch, QUILLO_MCP_AUTOLAUNCH: ' Yes ',
      QUILLO_APP: fakeEditor, QUILLO_FAKE_EDITOR_IDLE_MS: '20000',
    });
  });
  after(async () => { await editorClient?.close(); });

  it('starts the editor on demand and then talks to it', async () => {
    const result = await rawCall(editorClient, 'set_theme', { theme: 'neon' });
    assert.equal(result.isError, true);
    assert.equal(result.structuredContent.code, 'app_error');
    assert.equal(result.content[0].text, '-32602: unknown theme');
    const quit = await rawCall(editorClient, 'quit', {});
    assert.deepEqual(quit.structuredContent, { kind: 'quit', v: 1, applied: true });
  });
});

describe('editor tools against a misbehaving editor', { skip: !fakeEditor && 'QUILLO_FAKE_EDITOR is not set' }, () => {
  const cases = [
    { misbehave: 'wrong_id', code: 'transport', text: 'transport error: reply id 2 does not match request id 1' },
    { misbehave: 'both_result_and_error', code: 'transport',
      text: 'transport error: reply violates the JSON-RPC envelope: both `result` and `error` present' },
    { misbehave: 'bad_version', code: 'transport',
      text: 'transport error: reply violates the JSON-RPC envelope: missing or unsupported `jsonrpc` version (expected "2.0")' },
    { misbehave: 'not_utf8', code: 'transport', text: 'transport error: reply is not valid UTF-8' },
    { misbehave: 'close_without_reply', code: 'transport',
      text: 'transport error: socket I/O error: connection closed before a reply arrived' },
    { misbehave: 'error_reply', code: 'app_error', text: '-32602: bad params' },
    { listen: 'refusing', code: 'no_live_app', text: 'no Quillo app is running for `read`' },
  ];
  for (const { misbehave = 'none', listen = 'serving', code, text } of cases) {
    it(`${listen}/${misbehave} gives ${code}`, async () => {
      const socket = join(scratch, `${listen}-${misbehave}.sock`);
      const peer = spawn(fakeEditor, [], {
        env: { QUILLO_SOCK: socket, QUILLO_FAKE_EDITOR_IDLE_MS: '20000', QUILLO_FAKE_EDITOR_LISTEN: listen,
          QUILLO_FAKE_EDITOR_MISBEHAVE: misbehave },
        stdio: 'ignore',
      });
      let peerClient;
      try {
        if (listen === 'serving') await waitForSocket(socket);
        else while (!existsSync(socket)) await new Promise((resolve) => setTimeout(resolve, 20));
        peerClient = await connectWith({ QUILLO_SOCK: socket, HOME: scratch });
        const result = await rawCall(peerClient, 'read', { path: 'a.md' });
        assert.equal(result.isError, true);
        assert.equal(result.structuredContent.code, code);
        assert.equal(result.content[0].text, text);
      } finally {
        await peerClient?.close();
        peer.kill();
      }
    });
  }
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
