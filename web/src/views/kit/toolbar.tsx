/// Toolbar buttons, separator and group of the kit (see controls.tsx).
import type { CSSProperties, ReactNode } from 'react';
import { keyActivate, press } from './press';

export interface ToolbarButtonProps {
  label: string;
  tooltip?: string;
  onAct: () => void;
  active?: boolean;
  disabled?: boolean;
  width?: number;
  labelStyle?: 'bold' | 'italic' | 'underline' | 'strike';
  children?: ReactNode;
}

const LABEL_STYLE: Record<NonNullable<ToolbarButtonProps['labelStyle']>, CSSProperties> = {
  bold: { fontWeight: 700 },
  italic: { fontStyle: 'italic' },
  underline: { textDecoration: 'underline' },
  strike: { textDecoration: 'line-through' },
};

export function ToolbarButton({ label, tooltip, onAct, active, disabled, width = 28, labelStyle, children }: ToolbarButtonProps) {
  return (
    <button
      type="button"
      className={`pk-toolbar-button${active ? ' is-active' : ''}`}
      aria-label={label}
      aria-pressed={active}
      data-pk-tip={tooltip ?? label}
      disabled={disabled}
      style={{ minWidth: width, ...(labelStyle ? LABEL_STYLE[labelStyle] : {}) }}
      onMouseDown={press(() => !disabled && onAct())}
      onKeyDown={keyActivate(() => !disabled && onAct())}
    >
      {children ?? label}
    </button>
  );
}

export const ToolbarSeparator = () => <span className="pk-toolbar-separator" role="separator" aria-orientation="vertical" />;

export function ToolbarGroup({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="pk-toolbar-group" role="group" aria-label={label}>
      {children}
    </div>
  );
}
