import { compile } from '@mdx-js/mdx';
import remarkFrontmatter from 'remark-frontmatter';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
const src = `---
title: Hi
---
import Chart from './Chart.jsx'
import { Box } from "./parts/Box.tsx"
export { Thing } from './thing.js'

# Hello {1+1}

<Chart a="1" /> <Callout type="warning">x</Callout>
`;
const out = await compile(src, { outputFormat: 'function-body', development: false, baseUrl: 'https://mdx.paperlark.invalid/home/u/docs/a.mdx', remarkPlugins: [remarkFrontmatter, remarkGfm, remarkMath] });
console.log(String(out));
try { await compile('# x\n\n<Foo', {outputFormat:'function-body'}); } catch (e) { console.log(Object.keys(e), e.message, e.line, e.column, e.place); }
