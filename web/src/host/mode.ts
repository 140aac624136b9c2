/// Run mode, decided afresh on every call: the host bridge wins, then the `qa` query parameter.

export type QaDocKey = 'md' | 'html' | 'txt' | 'image' | 'docx';

export function isHost(): boolean {
  return typeof window !== 'undefined' && '__PAPERLARK__' in window;
}

function query(): URLSearchParams {
  try {
    return new URLSearchParams(window.location.search);
  } catch {
    return new URLSearchParams();
  }
}

export function isQaMode(): boolean {
  return !isHost() && query().has('qa');
}

export function qaDocKey(): QaDocKey | null {
  const key = query().get('doc');
  return key === 'md' || key === 'html' || key === 'txt' || key === 'image' || key === 'docx' ? key : null;
}
