// Writes a seed corpus for each fuzz target from the shared conformance data.
//   node fuzz/collect_seeds.mjs <conformance folder> <output folder>
// Output: <output>/<target>/<name> files. Only what exists is collected.
import fs from "node:fs";
import path from "node:path";

const [conformance, out] = process.argv.slice(2);
if (!conformance || !out) {
  console.error("usage: node collect_seeds.mjs <conformance folder> <output folder>");
  process.exit(2);
}

const kMaxSeedBytes = 16 * 1024;
const counts = {};
function seed(target, name, content) {
  const dir = path.join(out, target);
  fs.mkdirSync(dir, { recursive: true });
  const bytes = Buffer.isBuffer(content) ? content : Buffer.from(content, "utf8");
  fs.writeFileSync(path.join(dir, name), bytes.subarray(0, kMaxSeedBytes));
  counts[target] = (counts[target] ?? 0) + 1;
}
const exists = (p) => fs.existsSync(path.join(conformance, p));
const read = (p) => fs.readFileSync(path.join(conformance, p));

// Markdown: the CommonMark examples and the extension examples.
if (exists("markdown/commonmark.json")) {
  for (const e of JSON.parse(read("markdown/commonmark.json"))) seed("markdown_fuzz", `commonmark-${e.example}`, e.markdown);
}
if (exists("markdown/pulldown")) {
  for (const file of fs.readdirSync(path.join(conformance, "markdown/pulldown"))) {
    if (!file.endsWith(".json") || file === "spec.json") continue;
    for (const e of JSON.parse(read(`markdown/pulldown/${file}`))) {
      seed("markdown_fuzz", `${path.basename(file, ".json")}-${e.example}`, e.markdown);
    }
  }
}

// Mermaid: the diagram corpus.
if (exists("mermaid/corpus-dev")) {
  for (const file of fs.readdirSync(path.join(conformance, "mermaid/corpus-dev"))) {
    if (file.endsWith(".mmd")) seed("mermaid_parse_fuzz", file, read(`mermaid/corpus-dev/${file}`));
  }
}

// PNG payload codec: the smallest reference renderings.
if (exists("mermaid/refs-dev")) {
  const dir = path.join(conformance, "mermaid/refs-dev");
  const pngs = fs.readdirSync(dir).filter((f) => f.endsWith(".png"))
    .map((f) => ({ f, size: fs.statSync(path.join(dir, f)).size }))
    .sort((a, b) => a.size - b.size).slice(0, 8);
  for (const { f } of pngs) seed("png_payload_fuzz", f, read(`mermaid/refs-dev/${f}`));
}

// Highlighter: the first byte picks the language, in highlight_fuzz.cpp's order.
const languages = { json: "json.json", python: "python.py", cpp: "cpp.cpp", markdown: "markdown.md",
  html: "html.html", javascript: "javascript.js", rust: "rust.rs", shellscript: "shellscript.sh" };
Object.entries(languages).forEach(([language, file], index) => {
  if (exists(`highlight/samples/${file}`)) {
    seed("highlight_fuzz", language, Buffer.concat([Buffer.from([index]), read(`highlight/samples/${file}`)]));
  }
});

// The request path: one message per line, as a client sends them.
const request = (id, method, params) => JSON.stringify({ jsonrpc: "2.0", id, method, ...(params && { params }) });
seed("mcp_request_fuzz", "session", [
  request(1, "initialize", { protocolVersion: "2025-06-18", capabilities: {}, clientInfo: { name: "fuzz", version: "1" } }),
  JSON.stringify({ jsonrpc: "2.0", method: "notifications/initialized" }),
  request(2, "ping"),
  request(3, "tools/list"),
  request(4, "tools/call", { name: "lint", arguments: { source: "# T\n\n[a](#) `x` $5\n" } }),
  request(5, "tools/call", { name: "render", arguments: { source: "*a* ```mermaid\ngraph TD\n```", theme: "dark" } }),
].join("\n") + "\n");
seed("mcp_request_fuzz", "errors", [
  "{", "[]", "null", request("x", "nope"), request(6, "tools/call", { name: "missing" }),
  request(7, "tools/call", { name: "lint", arguments: {} }), request(8, "tools/call", "params"),
].join("\r\n"));

// Editor replies to request id 7.
const reply = (body) => JSON.stringify({ jsonrpc: "2.0", id: 7, ...body });
seed("editor_reply_fuzz", "result", reply({ result: { tabs: [{ id: 1, path: "/a.md", dirty: false }] } }));
seed("editor_reply_fuzz", "error", reply({ error: { code: -32000, message: "no such tab", data: { id: 3 } } }));
seed("editor_reply_fuzz", "wrong-id", JSON.stringify({ jsonrpc: "2.0", id: 8, result: null }));
seed("editor_reply_fuzz", "deep", "[".repeat(200) + "]".repeat(200));

for (const [target, n] of Object.entries(counts)) console.log(`${target}: ${n} seeds`);
