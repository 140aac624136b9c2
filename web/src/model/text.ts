/// Turning error values and typed addresses into what the user sees and what the host accepts.

/** The text shown for an error value of any shape (Error, string, host error object, …). */
export function errorText(value: unknown): string {
  if (value instanceof Error) return value.message;
  if (typeof value === 'string') return value;
  if (value !== null && typeof value === 'object') {
    const obj = value as Record<string, unknown>;
    if (typeof obj.message === 'string') return obj.message;
    if (typeof obj.error === 'string') return obj.error;
    if (typeof obj.code === 'string') return obj.code;
    try {
      const json = JSON.stringify(value);
      if (typeof json === 'string') return json;
    } catch {
      /* fall through to String() */
    }
    try {
      return String(value);
    } catch {
      return Object.prototype.toString.call(value);
    }
  }
  return String(value);
}

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;

/** Adds "https://" unless the text already begins with a URI scheme. */
export function withScheme(text: string): string {
  return SCHEME.test(text) ? text : `https://${text}`;
}
