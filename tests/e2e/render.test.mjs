// render through the official MCP client: results validate against the published schema.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { CallToolResultSchema } from '@modelcontextprotocol/sdk/types.js';
import Ajv2020 from 'ajv/dist/2020.js';
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

const server = process.env.QUILLO_SERVER;
assert.ok(server, 'QUILLO_SERVER must name the built quillo-mcp-server');

let client;
let validate;

before(async () => {
  client = new Client({ name: 'quillo-e2e-render', version: '1.0.0' });
  await client.connect(new StdioClientTransport({ command: server, args: ['stdio'], stderr: 'pipe' }));
  const { tools } = await client.listTools();
  const render = tools.find((tool) => tool.name === 'render');
  validate = new Ajv2020({ strict: false }).compile(render.outputSchema);
});

after(async () => {
  await client?.close();
});

async function render(args) {
  // callTool() also checks structuredContent against the output schema it listed.
  const result = await client.callTool({ name: 'render', arguments: args });
  assert.equal(result.isError, false, JSON.stringify(result));
  assert.ok(validate(result.structuredContent), JSON.stringify(validate.errors));
  assert.deepEqual(JSON.parse(result.content[0].text), result.structuredContent);
  return result.structuredContent;
}

describe('render', () => {
  it('is listed first and read-only', async () => {
    const { tools } = await client.listTools();
    assert.equal(tools[0].name, 'render');
    assert.equal(tools[0].annotations.readOnlyHint, true);
  });

  it('counts the style element in bytes for each theme', async () => {
    for (const [theme, bytes] of [[undefined, 508], ['dark', 482], ['solarized', 503], ['Dark', 508]]) {
      const payload = await render(theme === undefined ? { source: '' } : { source: '', theme });
      assert.equal(payload.bytes, bytes, String(theme));
      assert.equal(payload.body_html, '');
      assert.equal(payload.theme, bytes === 508 ? 'default' : theme);
    }
  });

  it('renders a document with code, math and a diagram', async () => {
    const source = '# Title\n\nPrices $x^2$ and é.\n\n```python\nprint("hi")\n```\n\n```mermaid\ngraph TD\n  A --> B\n```\n';
    const payload = await render({ source, theme: 'dark' });
    assert.equal(payload.kind, 'render');
    assert.equal(payload.v, 1);
    assert.equal(payload.bytes, Buffer.byteLength(payload.html, 'utf8'));
    assert.ok(payload.html.endsWith(payload.body_html));
    assert.match(payload.body_html, /^<h1>Title<\/h1>\n/);
    assert.match(payload.body_html, /<span class="math-inline" data-math="x\^2">x\^2<\/span>/);
    assert.match(payload.body_html, /<pre class="code-block"><code class="language-python"><span style="/);
    assert.match(payload.body_html, /<div class="mermaid" data-source="graph TD\n  A --&amp;gt; B\n">graph TD\n  A --&gt; B\n<\/div>/);
  });

  it('keeps code as written and lets nothing from the source open an attribute or element', async () => {
    const source = '```js" onmouseover="alert(1)\nlet s = `${a} and ${b}`;\n```\n\n' +
      'Run `echo $HOME` now.\n\nSee [x]($y$).\n\nAnd $</span><script>alert(2)</script>$.\n';
    const payload = await render({ source, theme: 'dark' });
    assert.doesNotMatch(payload.body_html, / onmouseover="/);
    assert.doesNotMatch(payload.body_html, /<script/);
    assert.match(payload.body_html, /<code class="language-js&quot; onmouseover=&quot;alert\(1\)">/);
    assert.match(payload.body_html, /<code>echo \$HOME<\/code>/);
    assert.match(payload.body_html, /<a href="\$y\$">x<\/a>/);
    assert.match(payload.body_html, /\$\{a\}/);
  });

  it('draws code in dark colours on the dark page only', async () => {
    const source = '```\nplain\n```\n';
    const dark = await render({ source, theme: 'dark' });
    const light = await render({ source, theme: 'solarized' });
    assert.match(dark.body_html, /<span style="color:#e6edf3;">plain\n<\/span>/);
    assert.match(light.body_html, /<span style="color:#323232;">plain\n<\/span>/);
  });

  it('refuses a call without source through the registry', async () => {
    // A raw request: SDK 1.32's callTool() checks failure results against the output schema too.
    const result = await client.request(
      { method: 'tools/call', params: { name: 'render', arguments: { theme: 'dark' } } }, CallToolResultSchema);
    assert.equal(result.isError, true);
    assert.deepEqual(result.structuredContent, {
      code: 'bad_args', message: 'invalid arguments: missing required argument: source' });
  });
});
