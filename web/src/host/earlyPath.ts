/// The first file handed to the program at launch, asked for as the page starts, so that its view
/// loads while the interface does (the controller takes the answer with the rest of the queue).
import type {} from './bridgeTypes';

let early: Promise<string | null> | null = null;

/** Asks the host for the first queued path; failures answer null. */
export function askEarlyPath(): Promise<string | null> {
  early = Promise.resolve()
    .then(() => window.__PAPERLARK__!.invoke('initial_open_path', {}))
    .then(
      (path) => (typeof path === 'string' ? path : null),
      () => null,
    );
  return early;
}

/** The answer asked for at the start, once; null when none was asked for or it was taken. */
export function takeEarlyPath(): Promise<string | null> | null {
  const answer = early;
  early = null;
  return answer;
}
