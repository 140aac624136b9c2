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
    return sample ? qaRecord(sample) : emptyRecord(path);
  },
  writeDocument: async (_path, _content, encoding) => encoding || 'UTF-8',
  writeDocumentBase64: async () => {},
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
