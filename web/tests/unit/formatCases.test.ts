import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { detectFormat, extensionOfPath } from '../../src/model/format';
import { unsupportedMessage } from '../../src/model/rules';

interface FormatCase {
  name: string;
  extension: string | null;
  format: string;
  refused?: boolean;
}

// The same table runs through the host's classifier in its own tests.
const { cases } = JSON.parse(readFileSync(resolve(__dirname, '../../../contract/format-cases.json'), 'utf8')) as { cases: FormatCase[] };

describe('the shared format cases', () => {
  it.each(cases.map((c) => [c.name, c] as const))('%s', (name, expected) => {
    expect([extensionOfPath(name), detectFormat(name), unsupportedMessage(name) !== null]).toEqual([
      expected.extension,
      expected.format,
      expected.refused ?? false,
    ]);
  });
});
