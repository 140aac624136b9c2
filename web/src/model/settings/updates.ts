/// The update check. This build has no self-updater, so the check asks the release-listing
/// endpoint configured at build time (VITE_PAPERLARK_RELEASES_URL) for the latest release.

export const APP_VERSION = '0.1.0';

export const RELEASES_URL: string = import.meta.env.VITE_PAPERLARK_RELEASES_URL ?? '';
export const RELEASE_PAGE: string = import.meta.env.VITE_PAPERLARK_RELEASE_PAGE ?? '';

export type UpdateState =
  | { status: 'idle' }
  | { status: 'checking' }
  | { status: 'current' }
  | { status: 'ready'; version: string }
  | { status: 'manual'; version: string; url: string }
  | { status: 'installing'; version: string }
  | { status: 'failed' };

/** A platform updater, when the build has one: resolves to the newer version or null. */
export interface Updater {
  check(): Promise<{ version: string; install(): Promise<void> } | null>;
}

/** True when `candidate` is a newer version than `current` ("v1.2.3", "1.2.3-4", …). */
export function isNewerVersion(candidate: string, current: string): boolean {
  const parts = (v: string) =>
    v
      .trim()
      .replace(/^v/i, '')
      .split(/[.-]/)
      .map((p) => {
        const n = Number(p);
        return Number.isFinite(n) && p.trim() !== '' ? n : 0;
      });
  const a = parts(candidate);
  const b = parts(current);
  for (let i = 0; i < Math.max(a.length, b.length); i += 1) {
    const x = a[i] ?? 0;
    const y = b[i] ?? 0;
    if (x > y) return true;
    if (x < y) return false;
  }
  return false;
}

export interface CheckOptions {
  updater?: Updater | null;
  endpoint?: string;
  releasePage?: string;
  fetchImpl?: typeof fetch;
}

export interface CheckResult {
  state: UpdateState;
  install?: () => Promise<void>;
}

export async function checkForUpdates(options: CheckOptions = {}): Promise<CheckResult> {
  const { updater = null, endpoint = RELEASES_URL, releasePage = RELEASE_PAGE } = options;
  if (updater) {
    try {
      const found = await updater.check();
      if (!found) return { state: { status: 'current' } };
      return { state: { status: 'ready', version: found.version }, install: found.install };
    } catch {
      /* fall back to the release listing */
    }
  }
  if (!endpoint) return { state: { status: 'failed' } };
  try {
    const fetchImpl = options.fetchImpl ?? fetch.bind(globalThis);
    const response = await fetchImpl(endpoint, { headers: { Accept: 'application/json' } });
    if (response.status === 404) return { state: { status: 'current' } };
    if (!response.ok) return { state: { status: 'failed' } };
    const body = (await response.json()) as { tag_name?: unknown; html_url?: unknown };
    const tag = typeof body.tag_name === 'string' ? body.tag_name : '';
    if (tag && isNewerVersion(tag, APP_VERSION)) {
      const version = tag.replace(/^v/i, '');
      const url = typeof body.html_url === 'string' && body.html_url ? body.html_url : releasePage;
      return { state: { status: 'manual', version, url } };
    }
    return { state: { status: 'current' } };
  } catch {
    return { state: { status: 'failed' } };
  }
}
