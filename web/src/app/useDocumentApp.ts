/// Creates the page's controller and frame state once and wires them (see wiring.ts).
import { useEffect, useMemo, useRef, useState } from 'react';
import { isQaMode } from '../host';
import { DocumentController } from '../model/controller/DocumentController';
import type { DocFormat } from '../model/format';
import { useSettings } from '../model/settings/SettingsProvider';
import { notify } from '../model/toasts';
import type { ActionContext } from '../views/frame/actions';
import { FrameStore } from '../views/frame/frameStore';
import { wireFileDrag, wireHostEvents, wireShortcuts } from './wiring';

// The renderers' printers are reached with the first print.
const loadDocumentPrinter = (format: DocFormat) => import('../renderers/registry').then((m) => m.loadDocumentPrinter(format));

export function useDocumentApp(): { controller: DocumentController; frame: FrameStore; ctx: ActionContext } {
  const { settings, update } = useSettings();
  const settingsRef = useRef(settings);
  settingsRef.current = settings;
  const [controller] = useState(() => new DocumentController({ notify, restoreSession: () => settingsRef.current.restoreSession, loadDocumentPrinter }));
  const [frame] = useState(() => new FrameStore());
  const ctx = useMemo<ActionContext>(() => ({ controller, frame, settings, updateSettings: update }), [controller, frame, settings, update]);
  const ctxRef = useRef(ctx);
  ctxRef.current = ctx;

  useEffect(() => {
    void controller.restore();
    // QA mode has no host to hand over paths; browser tests open arbitrary names through this.
    if (!isQaMode()) return;
    const qa = window as unknown as { pkQaOpen?: (path: string) => Promise<boolean> };
    qa.pkQaOpen = (path) => controller.open(path);
    return () => {
      delete qa.pkQaOpen;
    };
  }, [controller]);

  useEffect(() => controller.persistSession(), [controller, settings.restoreSession]);
  useEffect(() => wireShortcuts(() => ctxRef.current), []);
  useEffect(() => wireHostEvents(controller), [controller]);
  useEffect(() => wireFileDrag(frame), [frame]);

  return { controller, frame, ctx };
}
