import { describe, expect, it } from 'vitest';
import { checkForUpdates, isNewerVersion } from '../../src/model/settings/updates';

describe('version comparison', () => {
  it.each([
    ['v0.2.0', '0.1.0', true],
    ['V0.1.1', '0.1.0', true],
    ['0.1.0', '0.1.0', false],
    ['0.1', '0.1.0', false],
    ['0.1.0.1', '0.1.0', true],
    ['0.0.9', '0.1.0', false],
    ['1.0.0-beta', '0.1.0', true],
    ['0.1.0-2', '0.1.0', true],
    ['0.x.5', '0.1.0', false],
    ['0.2.0', '1.0', false],
  ])('%s newer than %s: %s', (candidate, current, expected) => {
    expect(isNewerVersion(candidate, current)).toBe(expected);
  });
});

function answer(status: number, body: unknown = {}): typeof fetch {
  return (async () => new Response(JSON.stringify(body), { status })) as typeof fetch;
}

describe('update check', () => {
  const endpoint = 'https://releases.invalid/latest';

  it.each<[string, Parameters<typeof checkForUpdates>[0], unknown]>([
    ['no endpoint configured', { endpoint: '' }, { status: 'failed' }],
    ['no network', { endpoint, fetchImpl: (async () => { throw new TypeError('Failed to fetch'); }) as typeof fetch }, { status: 'failed' }],
    ['no release yet', { endpoint, fetchImpl: answer(404) }, { status: 'current' }],
    ['server error', { endpoint, fetchImpl: answer(503) }, { status: 'failed' }],
    ['same version', { endpoint, fetchImpl: answer(200, { tag_name: 'v0.1.0' }) }, { status: 'current' }],
    [
      'newer release',
      { endpoint, fetchImpl: answer(200, { tag_name: 'v0.3.0', html_url: 'https://example.invalid/r/0.3.0' }) },
      { status: 'manual', version: '0.3.0', url: 'https://example.invalid/r/0.3.0' },
    ],
    [
      'newer release without a page',
      { endpoint, releasePage: 'https://example.invalid/releases', fetchImpl: answer(200, { tag_name: '0.2.0' }) },
      { status: 'manual', version: '0.2.0', url: 'https://example.invalid/releases' },
    ],
  ])('%s', async (_name, options, expected) => {
    expect((await checkForUpdates(options)).state).toEqual(expected);
  });

  it('prefers the updater and falls back to the listing when it fails', async () => {
    const ready = await checkForUpdates({
      endpoint: '',
      updater: { check: async () => ({ version: '0.4.0', install: async () => {} }) },
    });
    expect(ready.state).toEqual({ status: 'ready', version: '0.4.0' });
    expect(ready.install).toBeTypeOf('function');
    const fallback = await checkForUpdates({
      endpoint,
      fetchImpl: answer(404),
      updater: { check: async () => { throw new Error('no updater'); } },
    });
    expect(fallback.state).toEqual({ status: 'current' });
  });
});
