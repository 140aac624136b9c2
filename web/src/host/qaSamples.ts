/// Sample documents for the QA mode (`?qa&doc=md|html|txt|image`), which runs without a host.
import type { DocumentRecord, ViewMode } from '../model/document';
import { baseName, detectFormat } from '../model/format';
import type { QaDocKey } from './mode';

export const QA_FOLDER = 'D:\\Paperlark QA\\';

interface QaSample {
  path: string;
  view?: ViewMode;
  content: string;
  /** Where a binary sample's bytes are fetched from. */
  assetUrl?: string;
}

const SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" width="320" height="200" viewBox="0 0 320 200">' +
  '<rect width="320" height="200" fill="#F7F3EC"/><circle cx="92" cy="100" r="54" fill="#0066F1"/>' +
  '<rect x="170" y="52" width="110" height="96" rx="10" fill="#1B2540"/></svg>';

export const QA_SAMPLES: Record<QaDocKey, QaSample> = {
  md: {
    path: `${QA_FOLDER}source-notes.md`,
    view: 'source',
    content: [
      '# Source notes',
      '',
      'A short note for checking the reader and the source editor.',
      '',
      '- Local files stay local',
      '- Edits are saved in the original encoding',
      '- Files that change on disk reload',
      '',
      '```ts',
      'export function greet(name: string): string {',
      '  return `Hello, ${name}`;',
      '}',
      '```',
      '',
    ].join('\n'),
  },
  html: {
    path: `${QA_FOLDER}local-preview.html`,
    view: 'interactive',
    content: [
      '<!doctype html>',
      '<html lang="en">',
      '<head>',
      '<meta charset="utf-8">',
      '<title>Local preview</title>',
      '<style>',
      '  body { font: 16px/1.6 system-ui, sans-serif; margin: 3rem auto; max-width: 36rem; color: #211c18; }',
      '  h1 { color: #0066f1; }',
      '  .card { border: 1px solid #e2dad1; border-radius: 8px; padding: 1rem 1.25rem; }',
      '</style>',
      '</head>',
      '<body>',
      '  <h1>Local preview</h1>',
      '  <div class="card"><p>A small stand-alone page with its own inline style.</p></div>',
      '</body>',
      '</html>',
      '',
    ].join('\n'),
  },
  txt: {
    path: `${QA_FOLDER}scratch.txt`,
    view: 'preview',
    content: 'Scratch pad\nFirst line of plain text.\nSecond line of plain text.\nLast line.',
  },
  docx: {
    path: `${QA_FOLDER}report.docx`,
    content: '',
    assetUrl: '/qa/report.docx',
  },
  image: {
    path: `${QA_FOLDER}sample.svg`,
    content: `data:image/svg+xml,${encodeURIComponent(SVG)}`,
  },
};

export function qaSampleByPath(path: string): QaSample | undefined {
  return Object.values(QA_SAMPLES).find((sample) => sample.path === path);
}

export function qaRecord(sample: QaSample): DocumentRecord {
  return {
    path: sample.path,
    displayName: baseName(sample.path),
    format: detectFormat(sample.path),
    content: sample.content,
    assetUrl: sample.assetUrl,
    lastView: sample.view,
    lossy: false,
    encoding: 'UTF-8',
    fingerprint: { mtimeMs: 1, size: sample.content.length },
  };
}
