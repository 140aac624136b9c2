/// Zooming the document with Ctrl or Meta and the wheel, and the indicator's text.
import { useEffect, useRef, useState } from 'react';
import { useSettings } from '../../model/settings/SettingsProvider';
import type { DocumentController } from '../../model/controller/DocumentController';
import { READING_RANGE, READING_REFERENCE, SOURCE_RANGE, SOURCE_REFERENCE, zoomLabel, zoomStep } from './logic';

/** Ctrl/Meta + wheel over the active plane zooms the reading or source size. */
export function useWheelZoom(area: React.RefObject<HTMLElement | null>, controller: DocumentController): string | null {
  const { settings, update } = useSettings();
  const [indicator, setIndicator] = useState<string | null>(null);
  const settingsRef = useRef(settings);
  settingsRef.current = settings;
  useEffect(() => {
    const element = area.current;
    if (!element) return;
    let timer = 0;
    const onWheel = (event: WheelEvent) => {
      if (!event.ctrlKey && !event.metaKey) return;
      const state = controller.getState();
      const doc = state.docs.find((d) => d.path === state.activePath);
      const plane = element.querySelector('#pk-main-content');
      if (!doc || !plane || !(event.target instanceof Node) || !plane.contains(event.target)) return;
      const view = state.views[doc.path] ?? 'preview';
      const md = doc.format === 'md' || doc.format === 'mdx' || doc.format === 'unknown';
      const overEditor = event.target instanceof Element && !!event.target.closest('.cm-editor');
      let kind: 'source' | 'reading' | null = null;
      if ((md && view === 'source') || (doc.format === 'html' && overEditor)) kind = 'source';
      else if (doc.format === 'txt' || (md && view !== 'source')) kind = 'reading';
      if (!kind) return;
      event.preventDefault();
      const s = settingsRef.current;
      if (kind === 'source') {
        const size = zoomStep(s.sourceFontSizePx, event.deltaY, SOURCE_RANGE);
        if (size !== s.sourceFontSizePx) update({ sourceFontSizePx: size });
        setIndicator(zoomLabel(size, SOURCE_REFERENCE));
      } else {
        const size = zoomStep(s.fontSizePx, event.deltaY, READING_RANGE);
        if (size !== s.fontSizePx) update({ fontSizePx: size });
        setIndicator(zoomLabel(size, READING_REFERENCE));
      }
      window.clearTimeout(timer);
      timer = window.setTimeout(() => setIndicator(null), 900);
    };
    element.addEventListener('wheel', onWheel, { passive: false });
    return () => {
      element.removeEventListener('wheel', onWheel);
      window.clearTimeout(timer);
    };
  }, [area, controller, update]);
  return indicator;
}
