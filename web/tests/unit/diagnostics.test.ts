import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  appendDiagnostic,
  clearDiagnostics,
  diagnosticsText,
  logPerf,
  readDiagnostics,
  startDiagnostics,
} from '../../src/model/diagnostics';

describe('diagnostics log', () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => vi.restoreAllMocks());

  it('keeps the newest 80 entries', () => {
    for (let i = 1; i <= 81; i += 1) appendDiagnostic('event', `e${i}`);
    const list = readDiagnostics();
    expect(list).toHaveLength(80);
    expect(list[0]!.msg).toBe('e2');
    expect(list[79]!.msg).toBe('e81');
  });

  it('appends nothing while switched off, yet still reports errors to the console', () => {
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    localStorage.setItem('pk.settings.v1', JSON.stringify({ diagnostics: false }));
    appendDiagnostic('event', 'open:start');
    appendDiagnostic('error', 'boom', 'app.js:1:2');
    expect(localStorage.getItem('pk.diagnostics')).toBeNull();
    expect(consoleError).toHaveBeenCalledWith('[pk] error: boom', 'app.js:1:2');

    localStorage.setItem('pk.settings.v1', '{not json');
    appendDiagnostic('event', 'open:ready');
    expect(readDiagnostics().map((e) => e.msg)).toEqual(['open:ready']);
  });

  it('continues a legacy log under the current key and removes the legacy keys', () => {
    localStorage.setItem('lq.telemetry', JSON.stringify([{ t: 'x', kind: 'load', msg: 'old' }]));
    localStorage.setItem('pk.telemetry', JSON.stringify([{ t: 'x', kind: 'load', msg: 'newer' }]));
    appendDiagnostic('event', 'open:start', 'notes.md');
    expect(readDiagnostics().map((e) => [e.msg, e.detail])).toEqual([
      ['newer', undefined],
      ['open:start', 'notes.md'],
    ]);
    expect(localStorage.getItem('pk.telemetry')).toBeNull();
    expect(localStorage.getItem('lq.telemetry')).toBeNull();
    clearDiagnostics();
    expect(readDiagnostics()).toEqual([]);
  });

  it('records perf entries with their milliseconds and detail', () => {
    vi.spyOn(performance, 'now').mockReturnValue(1500);
    logPerf('viewer:route', 1000.4, 'md');
    logPerf('app:shown', 1000);
    logPerf('clock skew', 2000);
    expect(readDiagnostics().map((e) => [e.kind, e.detail])).toEqual([
      ['perf', 'md; 500ms'],
      ['perf', '500ms'],
      ['perf', '0ms'],
    ]);
    expect(JSON.parse(diagnosticsText())).toHaveLength(3);
    expect(diagnosticsText()).toContain('\n  {');
  });

  it('starts once: load entry, error capture and the support globals', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    startDiagnostics();
    startDiagnostics();
    expect(readDiagnostics().filter((e) => e.kind === 'load')).toHaveLength(1);
    window.dispatchEvent(new ErrorEvent('error', { message: 'bad', filename: 'a.js', lineno: 3, colno: 9 }));
    expect(readDiagnostics().at(-1)).toMatchObject({ kind: 'error', msg: 'bad', detail: 'a.js:3:9' });
    const g = window as unknown as Record<string, () => unknown>;
    for (const name of ['pkDiagnostics', 'pkTelemetry', 'lqTelemetry']) expect(g[name]!()).toEqual(readDiagnostics());
    expect(g.lqTelemetryText!()).toBe(diagnosticsText());
    g.pkClearTelemetry!();
    expect(readDiagnostics()).toEqual([]);
  });
});
