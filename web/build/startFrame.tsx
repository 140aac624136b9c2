/// Build-time entry, bundled for Node and run in jsdom by render-start-frame.mjs: renders the
/// page's view tree once and returns the markup of its first commit, before any lazily loaded
/// part arrives; also gives the boot rules of the stylesheet.
import { createRoot } from 'react-dom/client';
import { flushSync } from 'react-dom';
import { AppTree } from '../src/boot/mainTree';

export { shippedFamilies, startLooks, startLooksCss, uncoveredText } from './startLooks';
export { FRAME_MARK, VARIANT_MARK } from '../src/boot/bootFrame';
export { KEEP_OPEN_KEY, NARROW_QUERY } from '../src/views/sidebar/logic';

export function renderStartFrame(container: HTMLElement): string {
  const root = createRoot(container);
  flushSync(() => root.render(<AppTree />));
  const html = container.innerHTML;
  root.unmount();
  return html;
}
