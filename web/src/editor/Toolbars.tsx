/// The editor's own controls: the Markdown toolbar, the source toolbar, the go-to-line form and the
/// link dialog. Toolbar buttons act on mouse press, so the text keeps its focus and selection.
import { useState, type CSSProperties, type ReactNode } from 'react';
import { MenuButton, MenuItem } from '../views/kit/controls';
import { ModalShell } from '../views/kit/ModalShell';
import { formatMarkdownTables, markdownTableTemplate, mermaidFence, mermaidTemplates } from './markdownAuthoring';

export type MarkdownAction =
  | { kind: 'wrap'; open: string; close: string }
  | { kind: 'prefix'; prefix: string }
  | { kind: 'heading'; level: number }
  | { kind: 'block'; text: string; caret?: number }
  | { kind: 'replace'; transform: (text: string) => string }
  | { kind: 'link'; prefix: '[' | '![' };

interface ButtonProps {
  label: string;
  tooltip?: string;
  onAct: () => void;
  active?: boolean;
  disabled?: boolean;
  width?: number;
  labelStyle?: CSSProperties;
  children?: ReactNode;
}

/**
 * A toolbar button in the kit's look. It is drawn here rather than taken from the kit so that the
 * kit's button stays out of the start-up chunk, which does not use it.
 */
function ToolbarButton({ label, tooltip, onAct, active, disabled, width = 28, labelStyle, children }: ButtonProps) {
  const run = () => {
    if (!disabled) onAct();
  };
  return (
    <button
      type="button"
      className={`pk-toolbar-button${active ? ' is-active' : ''}`}
      aria-label={label}
      aria-pressed={active}
      data-pk-tip={tooltip ?? label}
      disabled={disabled}
      style={{ minWidth: width, ...labelStyle }}
      onMouseDown={(event) => {
        if (event.button !== 0) return;
        event.preventDefault();
        run();
      }}
      onKeyDown={(event) => {
        if (event.key !== 'Enter' && event.key !== ' ') return;
        event.preventDefault();
        run();
      }}
    >
      {children ?? label}
    </button>
  );
}

const ToolbarSeparator = () => <span className="pk-toolbar-separator" role="separator" aria-orientation="vertical" />;

const HEADINGS = ['Paragraph', 'Heading 1', 'Heading 2', 'Heading 3', 'Heading 4', 'Heading 5', 'Heading 6'];
const FENCE = '```\n\n```';

export function MarkdownToolbar({ disabled, onAct }: { disabled: boolean; onAct: (action: MarkdownAction) => void }) {
  const button = (label: string, tooltip: string, action: MarkdownAction, width?: number) => (
    <ToolbarButton label={label} tooltip={tooltip} disabled={disabled} width={width} onAct={() => onAct(action)} />
  );
  return (
    <div className="pk-editor-toolbar pk-md-toolbar pk-chrome" role="toolbar" aria-label="Markdown formatting">
      <MenuButton label="Heading" tooltip="Paragraph style" disabled={disabled} minWidth={84}>
        {HEADINGS.map((label, level) => (
          <MenuItem key={label} label={label} onAct={() => onAct({ kind: 'heading', level })} />
        ))}
      </MenuButton>
      <ToolbarSeparator />
      <ToolbarButton label="B" tooltip="Bold (Ctrl+B)" labelStyle={{ fontWeight: 700 }} disabled={disabled} onAct={() => onAct({ kind: 'wrap', open: '**', close: '**' })} />
      <ToolbarButton label="I" tooltip="Italic (Ctrl+I)" labelStyle={{ fontStyle: 'italic' }} disabled={disabled} onAct={() => onAct({ kind: 'wrap', open: '*', close: '*' })} />
      <ToolbarButton label="S" tooltip="Strikethrough" labelStyle={{ textDecoration: 'line-through' }} disabled={disabled} onAct={() => onAct({ kind: 'wrap', open: '~~', close: '~~' })} />
      {button('<', 'Inline code', { kind: 'wrap', open: '`', close: '`' })}
      <ToolbarSeparator />
      {button('•', 'Bulleted list', { kind: 'prefix', prefix: '- ' })}
      {button('1.', 'Numbered list', { kind: 'prefix', prefix: '1. ' })}
      {button('☑', 'Task list', { kind: 'prefix', prefix: '- [ ] ' })}
      {button('❝', 'Blockquote', { kind: 'prefix', prefix: '> ' })}
      <ToolbarSeparator />
      {button('link', 'Link (Ctrl+K)', { kind: 'link', prefix: '[' }, 36)}
      {button('img', 'Image', { kind: 'link', prefix: '![' }, 34)}
      {button('▦', 'Insert table', { kind: 'block', text: markdownTableTemplate(3, 3) })}
      {button('fmt|', 'Format tables', { kind: 'replace', transform: formatMarkdownTables }, 36)}
      <ToolbarSeparator />
      {button('―', 'Horizontal rule', { kind: 'block', text: '---\n' })}
      {button('{ }', 'Code block', { kind: 'block', text: FENCE, caret: 4 }, 32)}
      {button('toc', 'Insert table of contents', { kind: 'block', text: '[toc]\n\n' }, 34)}
      <MenuButton label="diagram" tooltip="Insert Mermaid diagram" disabled={disabled} minWidth={72} panelWidth={180}>
        {mermaidTemplates.map((template) => (
          <MenuItem key={template.label} label={template.label} onAct={() => onAct({ kind: 'block', text: mermaidFence(template.code) })} />
        ))}
      </MenuButton>
    </div>
  );
}

export interface SourceToolbarProps {
  disabled: boolean;
  folded: boolean;
  invisibles: boolean;
  onFormat: () => void;
  onToggleFold: () => void;
  onGoToLine: () => void;
  onToggleInvisibles: () => void;
  actions?: ReactNode;
}

export function SourceToolbar({ disabled, folded, invisibles, onFormat, onToggleFold, onGoToLine, onToggleInvisibles, actions }: SourceToolbarProps) {
  return (
    <div className="pk-editor-toolbar pk-source-toolbar pk-chrome" role="toolbar" aria-label="Source">
      <ToolbarButton label="Format source" tooltip="Format source" disabled={disabled} width={34} onAct={onFormat}>
        fmt
      </ToolbarButton>
      <ToolbarSeparator />
      <ToolbarButton label={folded ? 'Unfold all' : 'Fold all'} tooltip={folded ? 'Unfold all' : 'Fold all'} active={folded} width={40} onAct={onToggleFold}>
        {folded ? 'unfold' : 'fold'}
      </ToolbarButton>
      <ToolbarButton label="Go to line" tooltip="Go to line" width={34} onAct={onGoToLine}>
        line
      </ToolbarButton>
      <ToolbarSeparator />
      <ToolbarButton
        label={invisibles ? 'Hide invisible characters' : 'Show invisible characters'}
        tooltip={invisibles ? 'Hide invisible characters' : 'Show invisible characters'}
        active={invisibles}
        width={40}
        onAct={onToggleInvisibles}
      >
        marks
      </ToolbarButton>
      {actions && <div className="pk-source-toolbar-actions">{actions}</div>}
    </div>
  );
}

/** The small "line" form at the top right of the text. */
export function GoToLineForm({ onSubmit, onClose }: { onSubmit: (value: string) => void; onClose: () => void }) {
  const [value, setValue] = useState('');
  return (
    <form
      className="pk-go-line"
      onSubmit={(event) => {
        event.preventDefault();
        onSubmit(value);
        setValue('');
      }}
      onKeyDown={(event) => {
        if (event.key === 'Escape') {
          event.preventDefault();
          event.stopPropagation();
          onClose();
        }
      }}
    >
      <label htmlFor="pk-source-go-line">line</label>
      <input id="pk-source-go-line" type="number" min={1} autoFocus value={value} onChange={(event) => setValue(event.target.value)} />
      <button type="submit">go</button>
      <button type="button" onClick={onClose}>
        close
      </button>
    </form>
  );
}

export interface LinkDialogProps {
  initialText: string;
  startInAddress: boolean;
  onInsert: (text: string, address: string) => void;
  onCancel: () => void;
}

export function LinkDialog({ initialText, startInAddress, onInsert, onCancel }: LinkDialogProps) {
  const [text, setText] = useState(initialText);
  const [address, setAddress] = useState('');
  const blank = address.trim() === '';
  const submit = () => {
    if (!blank) onInsert(text, address.trim());
  };
  return (
    <ModalShell label="Link" width={420} onClose={onCancel} initialFocus={false}>
      <form
        className="pk-dialog pk-link-dialog"
        onSubmit={(event) => {
          event.preventDefault();
          submit();
        }}
      >
        <h2 className="pk-dialog-title">Link</h2>
        <label className="pk-link-field">
          <span>Display text</span>
          <input className="pk-input" id="pk-link-text" placeholder="Text to show" value={text} autoFocus={!startInAddress} onChange={(event) => setText(event.target.value)} />
        </label>
        <label className="pk-link-field">
          <span>Address</span>
          <input className="pk-input" id="pk-link-url" placeholder="https://example.com" value={address} autoFocus={startInAddress} onChange={(event) => setAddress(event.target.value)} />
        </label>
        <div className="pk-dialog-buttons">
          <button type="button" className="pk-button" onClick={onCancel}>
            Cancel
          </button>
          <button type="submit" className="pk-button is-primary" disabled={blank}>
            Insert
          </button>
        </div>
      </form>
    </ModalShell>
  );
}
