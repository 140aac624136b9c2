/// The words for what went wrong at start-up or when another launch handed files over: a library
/// that could not be used as it was, and files that were not opened.
import type { DatabaseNotice, StartupNotices, UnopenedPath } from '../host';
import type { NotifyOptions, ToastKind } from './toasts';
import { baseName } from './format';

const NAMES_SHOWN = 3;

/** What happened to the library file, and where the old one is. */
export function databaseNoticeText(notice: DatabaseNotice): string {
  if (notice.kind === 'moved_aside') {
    return (
      'Your library was damaged and could not be read, so Paperlark started a new, empty one ' +
      '(pins, recent files and the last session start over). The old file is kept at ' +
      `${notice.moved_to}.`
    );
  }
  return (
    `Paperlark could not open your library at ${notice.path} (${notice.error}). ` +
    'Pins, recent files and the session are kept only until you quit this time.'
  );
}

const REASONS: Record<UnopenedPath['reason'], string> = {
  not_found: 'not found',
  not_a_file: 'not a file',
  other: 'could not be opened',
};

function nameOf(path: string): string {
  if (!path) return '(an empty name)';
  return baseName(path) || path;
}

function namesOf(items: UnopenedPath[]): string {
  const names = items.slice(0, NAMES_SHOWN).map((item) => {
    const name = nameOf(item.path);
    return item.reason === 'other' && item.message ? `${name} (${item.message})` : name;
  });
  const more = items.length - NAMES_SHOWN;
  return more > 0 ? `${names.join(', ')} and ${more} more` : names.join(', ');
}

/** How many files were not opened and why, grouped by reason; null when every file opened. */
export function unopenedText(unopened: readonly UnopenedPath[]): string | null {
  if (unopened.length === 0) return null;
  const groups = new Map<UnopenedPath['reason'], UnopenedPath[]>();
  for (const item of unopened) {
    const reason = item.reason in REASONS ? item.reason : 'other';
    groups.set(reason, [...(groups.get(reason) ?? []), item]);
  }
  const parts = [...groups].map(([reason, items]) => `${items.length} ${REASONS[reason]}: ${namesOf(items)}`);
  const head = unopened.length === 1 ? '1 file was not opened' : `${unopened.length} files were not opened`;
  return `${head} \u2014 ${parts.join('; ')}.`;
}

type Notify = (message: string, kind?: ToastKind, options?: NotifyOptions) => void;

/** Says which files were not opened, in a toast that stays until dismissed. */
export function tellUnopened(unopened: readonly UnopenedPath[], notify: Notify): void {
  const text = unopenedText(unopened);
  if (text) notify(text, 'error', { lasting: true });
}

/** Says what happened to the library and which start-up files were not opened. */
export function tellStartupNotices(notices: Partial<StartupNotices>, notify: Notify): void {
  if (notices.database) notify(databaseNoticeText(notices.database), 'error', { lasting: true });
  if (Array.isArray(notices.unopened)) tellUnopened(notices.unopened, notify);
}
