/// The provider that searches every open tab with a provider, in tab order, and steps over all
/// their matches as one list, bringing each match's tab to the front.
import { EMPTY_RESULT, type FindOptions, type FindResult, type SearchProvider } from './types';

export interface CrossDocumentHost {
  /** The open tabs with a registered provider, in tab order. */
  documents(): Array<{ path: string; name: string }>;
  provider(path: string): SearchProvider | null;
  /** Brings the tab to the front; resolves once its renderer has registered its provider. */
  activate(path: string): Promise<void>;
}

interface Entry {
  path: string;
  name: string;
  index: number;
}

export function createCrossDocumentProvider(host: CrossDocumentHost): SearchProvider {
  let entries: Entry[] = [];
  let active = -1;
  let query = '';
  let options: FindOptions = {};
  let touched = new Set<string>();
  // Each move gets a number; a slower earlier move that finishes later does not undo a newer one.
  let moveId = 0;

  const result = (): FindResult => (entries.length === 0 ? EMPTY_RESULT : { count: entries.length, activeIndex: active });

  const goTo = async (i: number) => {
    const id = ++moveId;
    const entry = entries[i];
    if (!entry) return;
    await host.activate(entry.path);
    if (id !== moveId) return;
    const provider = host.provider(entry.path);
    if (!provider) return;
    if (provider.seek) {
      await provider.seek(entry.index);
      return;
    }
    await provider.find(query, options);
    for (let k = 0; k < entry.index && id === moveId; k++) await provider.next();
  };

  const step = async (dir: 1 | -1): Promise<FindResult> => {
    if (entries.length === 0) return result();
    active = (active + dir + entries.length) % entries.length;
    await goTo(active);
    return result();
  };

  return {
    kind: 'source',
    canReplace: false,
    supportsMatchCase: true,
    supportsWholeWord: true,
    async find(q, opts) {
      entries = [];
      active = -1;
      query = q;
      options = { ...opts };
      const found: Entry[] = [];
      for (const doc of host.documents()) {
        const provider = host.provider(doc.path);
        if (!provider) continue;
        try {
          touched.add(doc.path);
          const r = await provider.find(q, opts);
          for (let index = 0; index < r.count; index++) found.push({ path: doc.path, name: doc.name, index });
        } catch {
          // A document whose search fails is left out of the results.
        }
      }
      if (q !== query) return result();
      entries = found;
      if (entries.length > 0) {
        active = 0;
        await goTo(0);
      }
      return result();
    },
    next: () => step(1),
    prev: () => step(-1),
    close() {
      moveId++;
      entries = [];
      active = -1;
      for (const path of touched) host.provider(path)?.close();
      touched = new Set();
    },
  };
}
