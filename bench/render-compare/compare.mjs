// markdown-it + shiki on the files render_bench writes, for a side-by-side MB/s figure.
// Usage: node compare.mjs DIR   (DIR holds prose.md and code.md)
import MarkdownIt from 'markdown-it';
import { createHighlighter } from 'shiki';
import fs from 'node:fs';
import path from 'node:path';

const dir = process.argv[2];
const highlighter = await createHighlighter({
  themes: ['github-light'],
  langs: ['python', 'javascript', 'rust', 'cpp'],
});
const md = new MarkdownIt({ html: true, linkify: false, typographer: true, highlight: (code, lang) =>
  (highlighter.getLoadedLanguages().includes(lang) ? highlighter.codeToHtml(code, { lang, theme: 'github-light' }) : '') });

for (const name of ['prose.md', 'code.md']) {
  const source = fs.readFileSync(path.join(dir, name), 'utf8');
  md.render(source); // warm up
  const rounds = 5;
  const start = process.hrtime.bigint();
  for (let i = 0; i < rounds; i++) md.render(source);
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  const mb = (Buffer.byteLength(source) * rounds) / (1 << 20);
  console.log(`markdown-it+shiki ${name}: ${(mb / seconds).toFixed(1)} MB/s`);
}
