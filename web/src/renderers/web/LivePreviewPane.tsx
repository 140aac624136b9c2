/// A web tab: the address in a frame under the preview toolbar, with viewport presets and reload.
import { useEffect, useState } from 'react';
import { openDevtools } from '../../host';
import type { DocRecord } from '../../model/controller/state';
import { onPageEvent } from '../../model/pageEvents';
import { MessagePanel, PreviewToolbar, VIEWPORT_WIDTHS, type Viewport } from '../../views/kit/preview';
import './web.css';

/** Whether `address` would show the interface itself; an address that cannot be parsed does not. */
export function isOwnOrigin(address: string, own: string = window.location.origin): boolean {
  try {
    const origin = new URL(address).origin;
    return origin !== 'null' && origin === own;
  } catch {
    return false;
  }
}

export default function LivePreviewPane({ doc }: { doc: Pick<DocRecord, 'web'> }) {
  const [reload, setReload] = useState(0);
  const [viewport, setViewport] = useState<Viewport>('Desktop');

  useEffect(() => onPageEvent('paperlark:web-reload', () => setReload((n) => n + 1)), []);

  if (!doc.web) {
    return (
      <MessagePanel title="Preview unavailable">
        This tab is missing its web session metadata.
      </MessagePanel>
    );
  }
  const address = doc.web.url;
  const width = VIEWPORT_WIDTHS[viewport];
  const frame = (
    <iframe
      key={reload}
      className="pk-web-frame"
      title="Live URL preview"
      src={address}
      sandbox="allow-scripts allow-same-origin allow-forms allow-popups"
    />
  );
  let body: React.ReactNode;
  if (isOwnOrigin(address)) {
    body = (
      <MessagePanel title="Paperlark cannot frame itself">
        Open a different localhost app or port.
      </MessagePanel>
    );
  } else if (width === null) {
    body = frame;
  } else {
    body = (
      <div className="pk-web-stage">
        <div className="pk-web-device" style={{ width }} data-pk-viewport={viewport}>
          {frame}
        </div>
      </div>
    );
  }
  return (
    <div className="pk-web-pane">
      <PreviewToolbar
        address={address}
        viewport={viewport}
        onViewport={setViewport}
        onReload={() => setReload((n) => n + 1)}
        toggle={{ label: 'Open DevTools', text: 'devtools', onAct: () => void openDevtools() }}
      />
      <div className="pk-web-body">{body}</div>
    </div>
  );
}
