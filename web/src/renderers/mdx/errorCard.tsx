/// The card over the preview that says why the document did not compile or render.
import type { MdxErrorKind, MdxErrorRecord } from './imports';

const LABELS: Partial<Record<MdxErrorKind, [string, string]>> = {
  'bare-import': ['Bare import not allowed', 'Hint: import relative files only — like ./Chart.jsx or ../shared/Footer.tsx.'],
  'remote-import': ['Remote import not allowed', 'Hint: MDX cannot import remote URLs in the document viewer. Use HTML for that.'],
  'absolute-path': ['Absolute path not allowed', 'Hint: use a relative path like ./component.jsx.'],
  'bad-extension': ['Unsupported import extension', 'Hint: import only .mdx .md .js .jsx .ts .tsx files.'],
  'escapes-root': ["Import escapes the file's folder", "Hint: the import must stay inside this file's folder."],
  unreadable: ['Could not read import', 'Hint: check the file exists and is readable.'],
  'too-large': ['Import too large', 'Hint: split the import into smaller files.'],
  syntax: ['MDX syntax error', 'Hint: check the MDX syntax — JSX expressions must be balanced.'],
  internal: ['MDX runtime error', 'Hint: try reloading the document.'],
};

/** The card's label and hint for a kind; any kind without its own has the general label and no hint. */
export function errorLabel(kind: string): { label: string; hint: string | null } {
  const found = LABELS[kind as MdxErrorKind];
  return found ? { label: found[0], hint: found[1] } : { label: 'MDX preview error', hint: null };
}

/** "line 3:col 5", "line 3" or "col 5"; null when neither is known. */
export function errorPlace(error: Pick<MdxErrorRecord, 'line' | 'column'>): string | null {
  const parts = [error.line !== undefined ? `line ${error.line}` : null, error.column !== undefined ? `col ${error.column}` : null].filter(Boolean);
  return parts.length > 0 ? parts.join(':') : null;
}

export function MdxErrorCard({ error, fileName }: { error: MdxErrorRecord; fileName: string }) {
  const { label, hint } = errorLabel(error.kind);
  const place = errorPlace(error);
  return (
    <div className="pk-mdx-error-card" role="alert" data-pk-mdx-error-card={error.kind}>
      <div className="pk-mdx-error-head">
        <strong className="pk-mdx-error-label">{label}</strong>
        <span className="pk-mdx-error-file">{fileName}</span>
      </div>
      <pre className="pk-mdx-error-message">{error.message}</pre>
      {place && <div className="pk-mdx-error-place">{place}</div>}
      {hint && <div className="pk-mdx-error-hint">{hint}</div>}
    </div>
  );
}
