/// The preview toolbar (address, reload, viewport presets, one trailing button) and the message
/// panel of the previews. Kept apart from the rest of the kit so that they load with the previews
/// that use them, not with the frame.
import { useEffect, useState, type ReactNode } from 'react';
import { ToolbarButton, ToolbarGroup } from './toolbar';

export type Viewport = 'Desktop' | 'Tablet' | 'Mobile';
export const VIEWPORT_WIDTHS: Record<Viewport, number | null> = { Mobile: 390, Tablet: 768, Desktop: null };

export function classifyViewport(width: number): Viewport {
  if (width <= 520) return 'Mobile';
  if (width <= 820) return 'Tablet';
  return 'Desktop';
}

export interface PreviewToolbarProps {
  address: string;
  dirty?: boolean;
  onBack?: () => void;
  onForward?: () => void;
  canBack?: boolean;
  canForward?: boolean;
  onReload: () => void;
  viewport: Viewport;
  onViewport: (viewport: Viewport) => void;
  /** The trailing button; `active` makes it a toggle, `text` shows in place of its accessible name. */
  toggle?: { label: string; active?: boolean; onAct: () => void; tooltip?: string; text?: string };
}

export function PreviewToolbar({ address, dirty, onBack, onForward, canBack, canForward, onReload, viewport, onViewport, toggle }: PreviewToolbarProps) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = window.setTimeout(() => setCopied(false), 1200);
    return () => window.clearTimeout(timer);
  }, [copied]);
  return (
    <div className="pk-preview-toolbar">
      {onBack && onForward && (
        <>
          <ToolbarButton label="Back" onAct={onBack} disabled={!canBack}>‹</ToolbarButton>
          <ToolbarButton label="Forward" onAct={onForward} disabled={!canForward}>›</ToolbarButton>
        </>
      )}
      <button
        type="button"
        className="pk-address"
        title={`${address}\n(click to copy)`}
        onMouseDown={(event) => {
          if (event.button !== 0) return;
          event.preventDefault();
          void navigator.clipboard?.writeText(address).catch(() => {});
          setCopied(true);
        }}
      >
        {copied ? 'Copied' : `${address}${dirty ? ' *' : ''}`}
      </button>
      <ToolbarButton label="Reload preview" onAct={onReload}>↻</ToolbarButton>
      <ToolbarGroup label="Preview viewport">
        {(['Desktop', 'Tablet', 'Mobile'] as const).map((v) => (
          <ToolbarButton key={v} label={v} active={viewport === v} onAct={() => onViewport(v)} width={56} />
        ))}
      </ToolbarGroup>
      {toggle && (
        <ToolbarButton label={toggle.label} tooltip={toggle.tooltip} active={toggle.active} onAct={toggle.onAct} width={56}>
          {toggle.text}
        </ToolbarButton>
      )}
    </div>
  );
}

export function MessagePanel({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <div className="pk-message-panel">
      <div>
        <h2>{title}</h2>
        {children && <div className="pk-message-body">{children}</div>}
      </div>
    </div>
  );
}
