/// The QA-sample host (`?qa&doc=md|html|txt|image`): a plain browser tab that opens the built-in
/// sample documents, lists them as recent, and pretends that saving and pinning succeed.
import { baseName, detectFormat } from '../model/format';
import { browserHost, emptyRecord } from './browser';
import { qaDocKey } from './mode';
import type { HostPort } from './port';
import { QA_FOLDER, QA_SAMPLES, qaRecord, qaSampleByPath } from './qaSamples';

export const QA_SYSTEM_FONTS = ['Inter', 'Source Serif 4', 'JetBrains Mono', 'Geist', 'Newsreader'];

function selectedPath(): string {
  return QA_SAMPLES[qaDocKey() ?? 'md'].path;
}

/** Pictures outside the samples are fetched from /qa/images/ (the browser tests answer there). */
function qaImageRecord(path: string) {
  return { ...emptyRecord(path), assetUrl: `/qa/images/${encodeURIComponent(baseName(path))}` };
}

/** What the QA mode "wrote", by path, for the browser tests to read back. */
const written: Record<string, Uint8Array> = {};

export const qaHost: HostPort = {
  ...browserHost,
  kind: 'qa',
  openFileDialog: async () => selectedPath(),
  saveFileDialog: async (defaultName, format) => QA_FOLDER + (defaultName || `untitled.${format || 'txt'}`),
  initialOpenPath: async () => {
    const key = qaDocKey();
    return key ? QA_SAMPLES[key].path : null;
  },
  readDocument: async (path) => {
    const sample = qaSampleByPath(path);
    if (sample) return qaRecord(sample);
    return detectFormat(path) === 'image' ? qaImageRecord(path) : emptyRecord(path);
  },
  writeDocument: async (_path, _content, encoding) => encoding || 'UTF-8',
  writeDocumentBase64: async (path, bytes) => {
    written[path] = bytes;
    (window as unknown as { pkQaWritten?: typeof written }).pkQaWritten = written;
  },
  grantKnownFileToken: async (token) => token,
  grantExistingFilePath: async (path) => path,
  listRecent: async () =>
    (['md', 'html', 'txt'] as const).map((key) => {
      const path = QA_SAMPLES[key].path;
      return { token: path, displayName: baseName(path), format: detectFormat(path) };
    }),
  togglePin: async () => true,
  listSystemFonts: async () => [...QA_SYSTEM_FONTS],
};
