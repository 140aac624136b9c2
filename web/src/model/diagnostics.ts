/// The local diagnostics log: at most 80 entries in local storage, never sent anywhere.
import { SETTINGS_KEY } from './settings/settings';

export const DIAGNOSTICS_KEY = 'pk.diagnostics';
const LEGACY_KEYS = ['pk.telemetry', 'lq.telemetry'] as const;
export const DIAGNOSTICS_CAP = 80;

export type DiagnosticKind = 'load' | 'event' | 'perf' | 'error' | 'rejection';

export interface DiagnosticEntry {
  t: string;
  kind: DiagnosticKind;
  msg: string;
  detail?: string;
}

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

/** The switch is read from the stored settings at each append so turning it off acts at once. */
export function diagnosticsEnabled(): boolean {
  try {
    const raw = storage()?.getItem(SETTINGS_KEY);
    if (!raw) return true;
    const parsed = JSON.parse(raw) as { diagnostics?: unknown } | null;
    return !(parsed && typeof parsed === 'object' && parsed.diagnostics === false);
  } catch {
    return true;
  }
}

export function readDiagnostics(): DiagnosticEntry[] {
  const store = storage();
  if (!store) return [];
  for (const key of [DIAGNOSTICS_KEY, ...LEGACY_KEYS]) {
    try {
      const raw = store.getItem(key);
      if (raw == null) continue;
      const parsed: unknown = JSON.parse(raw);
      return Array.isArray(parsed) ? (parsed as DiagnosticEntry[]) : [];
    } catch {
      return [];
    }
  }
  return [];
}

export function appendDiagnostic(kind: DiagnosticKind, msg: string, detail?: string): void {
  if (kind === 'error' || kind === 'rejection') {
    console.error(`[pk] ${kind}: ${msg}`, detail ?? '');
  }
  if (!diagnosticsEnabled()) return;
  const entry: DiagnosticEntry = { t: new Date().toISOString(), kind, msg };
  if (detail !== undefined) entry.detail = detail;
  try {
    const list = readDiagnostics();
    list.push(entry);
    while (list.length > DIAGNOSTICS_CAP) list.shift();
    const store = storage();
    if (!store) return;
    store.setItem(DIAGNOSTICS_KEY, JSON.stringify(list));
    for (const key of LEGACY_KEYS) store.removeItem(key);
  } catch {
    /* ignored */
  }
}

export function logEvent(msg: string, detail?: string): void {
  appendDiagnostic('event', msg, detail);
}

export function logPerf(msg: string, start: number, detail?: string): void {
  const ms = Math.max(0, Math.round(performance.now() - start));
  appendDiagnostic('perf', msg, detail ? `${detail}; ${ms}ms` : `${ms}ms`);
}

export function diagnosticsText(): string {
  return JSON.stringify(readDiagnostics(), null, 2);
}

export function clearDiagnostics(): void {
  const store = storage();
  if (!store) return;
  for (const key of [DIAGNOSTICS_KEY, ...LEGACY_KEYS]) {
    try {
      store.removeItem(key);
    } catch {
      /* ignored */
    }
  }
}

let started = false;

/** Starts the log once per page: the load entry, error and rejection capture, the support globals. */
export function startDiagnostics(): void {
  if (started) return;
  started = true;
  appendDiagnostic('load', `loaded ${window.location.pathname}${window.location.search}`);
  window.addEventListener('error', (event: ErrorEvent) => {
    appendDiagnostic('error', event.message || 'error', `${event.filename}:${event.lineno}:${event.colno}`);
  });
  window.addEventListener('unhandledrejection', (event: PromiseRejectionEvent) => {
    const reason: unknown = event.reason;
    let msg = 'unknown';
    if (reason instanceof Error) msg = reason.message || String(reason);
    else if (reason !== undefined && reason !== null) msg = typeof reason === 'string' ? reason : safeJson(reason);
    appendDiagnostic('rejection', msg);
  });
  const globals = window as unknown as Record<string, unknown>;
  for (const prefix of ['pkDiagnostics', 'pkTelemetry', 'lqTelemetry']) {
    globals[prefix] = readDiagnostics;
    globals[`${prefix}Text`] = diagnosticsText;
  }
  globals.pkClearDiagnostics = clearDiagnostics;
  globals.pkClearTelemetry = clearDiagnostics;
  globals.lqClearTelemetry = clearDiagnostics;
}

function safeJson(value: unknown): string {
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
}
