/// The Word pane's formatting toolbar, built from the component's toolbar context.
import { useState } from 'react';
import { ColorGrid, MenuButton, MenuItem } from '../../views/kit/controls';
import { ToolbarButton, ToolbarGroup, ToolbarSeparator } from '../../views/kit/toolbar';
import type { WordToolbarContext } from '../../wordEditor/types';

export const FONTS = ['Calibri', 'Cambria', 'Arial', 'Helvetica', 'Times New Roman', 'Georgia', 'Garamond', 'Verdana', 'Tahoma', 'Trebuchet MS', 'Courier New', 'Consolas'];
export const SIZES = [8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36, 48, 72];
export const TEXT_COLORS = [
  ['Black', '000000'], ['Dk Gray', '434343'], ['Gray', '666666'], ['Lt Gray', '999999'], ['White', 'FFFFFF'], ['Red', 'E5484D'],
  ['Orange', 'E8833A'], ['Yellow', 'E5A300'], ['Green', '2E9C68'], ['Teal', '1F9C9C'], ['Blue', '2F6FEB'], ['Indigo', '5B53D6'],
  ['Purple', '8B5CF6'], ['Magenta', 'C2398A'], ['Copper', 'C46A3D'], ['Sienna', 'A5552B'],
].map(([name, hex]) => ({ name: name!, hex: `#${hex}` }));
export const HIGHLIGHTS = [
  ['Yellow', 'FFFF00'], ['Green', '00FF00'], ['Cyan', '00FFFF'], ['Magenta', 'FF00FF'], ['Blue', '00B0F0'], ['Red', 'FF0000'], ['Gray', 'BFBFBF'], ['Lime', 'C4F000'],
].map(([name, hex]) => ({ name: name!, hex: `#${hex}` }));

/** The size menu's label: the size in points, rounded, or "Size". */
export const sizeLabel = (halfPoints: number | undefined) => (halfPoints ? String(Math.round(halfPoints / 2)) : 'Size');

export const zoomStep = (zoom: number, delta: number) => Math.min(2, Math.max(0.5, Math.round((zoom + delta) * 100) / 100));

function TableGrid({ onPick }: { onPick: (rows: number, columns: number) => void }) {
  const [hover, setHover] = useState<[number, number] | null>(null);
  return (
    <div className="pk-docx-table-grid">
      <div className="pk-docx-table-label">{hover ? `${hover[0]} × ${hover[1]}` : 'Insert table'}</div>
      <div className="pk-docx-table-cells" onMouseLeave={() => setHover(null)}>
        {Array.from({ length: 10 }, (_, r) =>
          Array.from({ length: 8 }, (_, c) => (
            <button
              key={`${r}:${c}`}
              type="button"
              aria-label={`${r + 1} × ${c + 1}`}
              className={`pk-docx-table-cell${hover && r < hover[0] && c < hover[1] ? ' is-on' : ''}`}
              onMouseEnter={() => setHover([r + 1, c + 1])}
              onMouseDown={(e) => {
                e.preventDefault();
                onPick(r + 1, c + 1);
              }}
            />
          )),
        )}
      </div>
    </div>
  );
}

const Icon = ({ d }: { d: string }) => (
  <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="1.4" strokeLinecap="round">
    <path d={d} />
  </svg>
);

export function WordToolbar({ ctx, outline, onOutline }: { ctx: WordToolbarContext; outline: boolean; onOutline: () => void }) {
  const f = ctx.formatting;
  const off = ctx.disabled;
  const paragraphStyles = ctx.styles.filter((s) => s.type === 'paragraph');
  const current = ctx.styles.find((s) => s.styleId === f.styleId);
  const styleLabel = current ? current.name || current.styleId : f.styleId || 'Normal';
  const align = f.alignment ?? 'left';
  return (
    <div className="pk-docx-toolbar pk-toolbar" role="toolbar" aria-label="Word formatting">
      <ToolbarButton label="Outline" tooltip="Outline" active={outline} onAct={onOutline}>
        <Icon d="M3 4h10M3 8h7M3 12h9" />
      </ToolbarButton>
      <ToolbarButton label="Undo" tooltip="Undo (Ctrl+Z)" disabled={!ctx.canUndo} onAct={ctx.undo}>
        <Icon d="M5 6H10a3 3 0 0 1 0 6H7M5 6l2.5-2.5M5 6l2.5 2.5" />
      </ToolbarButton>
      <ToolbarButton label="Redo" tooltip="Redo (Ctrl+Y)" disabled={!ctx.canRedo} onAct={ctx.redo}>
        <Icon d="M11 6H6a3 3 0 0 0 0 6h3M11 6L8.5 3.5M11 6L8.5 8.5" />
      </ToolbarButton>
      <ToolbarSeparator />
      <MenuButton label={styleLabel} tooltip="Paragraph style" minWidth={108} panelWidth={180} disabled={off}>
        {paragraphStyles.length === 0 && <MenuItem label="No styles" disabled onAct={() => {}} />}
        {paragraphStyles.map((s) => (
          <MenuItem key={s.styleId} label={s.name || s.styleId} active={s.styleId === (f.styleId ?? current?.styleId)} onAct={() => ctx.format({ type: 'applyStyle', value: s.styleId })} />
        ))}
      </MenuButton>
      <MenuButton label={f.fontFamily || 'Font'} tooltip="Font family" minWidth={104} panelWidth={150} disabled={off}>
        {FONTS.map((font) => (
          <div key={font} className="pk-docx-font" style={{ fontFamily: font }}>
            <MenuItem label={font} active={font === f.fontFamily} onAct={() => ctx.format({ type: 'fontFamily', value: font })} />
          </div>
        ))}
      </MenuButton>
      <MenuButton label={sizeLabel(f.fontSize)} tooltip="Font size" minWidth={56} panelWidth={64} disabled={off}>
        {SIZES.map((size) => (
          <MenuItem key={size} label={String(size)} active={f.fontSize === size * 2} onAct={() => ctx.format({ type: 'fontSize', value: size * 2 })} />
        ))}
      </MenuButton>
      <ToolbarSeparator />
      <ToolbarGroup label="Character formatting">
        <ToolbarButton label="B" tooltip="Bold (Ctrl+B)" labelStyle="bold" active={f.bold} disabled={off} onAct={() => ctx.format('bold')} />
        <ToolbarButton label="I" tooltip="Italic (Ctrl+I)" labelStyle="italic" active={f.italic} disabled={off} onAct={() => ctx.format('italic')} />
        <ToolbarButton label="U" tooltip="Underline (Ctrl+U)" labelStyle="underline" active={f.underline} disabled={off} onAct={() => ctx.format('underline')} />
        <ToolbarButton label="S" tooltip="Strikethrough" labelStyle="strike" active={f.strike} disabled={off} onAct={() => ctx.format('strikethrough')} />
        <ToolbarButton label="x²" tooltip="Superscript" active={f.superscript} disabled={off} onAct={() => ctx.format('superscript')} />
        <ToolbarButton label="x₂" tooltip="Subscript" active={f.subscript} disabled={off} onAct={() => ctx.format('subscript')} />
      </ToolbarGroup>
      <MenuButton label="A" tooltip="Text color" minWidth={28} panelWidth={188} disabled={off}>
        <ColorGrid colors={TEXT_COLORS} onPick={(hex) => ctx.format({ type: 'textColor', value: { rgb: hex.slice(1) } })} onClear={() => ctx.format('clearFormatting')} clearLabel="Clear formatting" />
      </MenuButton>
      <MenuButton label="Highlight" tooltip="Highlight" minWidth={28} panelWidth={188} disabled={off}>
        <ColorGrid colors={HIGHLIGHTS} onPick={(hex) => ctx.format({ type: 'highlightColor', value: hex.slice(1) })} onClear={() => ctx.format({ type: 'highlightColor', value: 'none' })} clearLabel="No highlight" />
      </MenuButton>
      <ToolbarSeparator />
      <ToolbarGroup label="Alignment">
        <ToolbarButton label="Align left" active={align === 'left'} disabled={off} onAct={() => ctx.format({ type: 'alignment', value: 'left' })}>
          <Icon d="M3 4h10M3 7h6M3 10h10M3 13h6" />
        </ToolbarButton>
        <ToolbarButton label="Align center" active={align === 'center'} disabled={off} onAct={() => ctx.format({ type: 'alignment', value: 'center' })}>
          <Icon d="M3 4h10M5 7h6M3 10h10M5 13h6" />
        </ToolbarButton>
        <ToolbarButton label="Align right" active={align === 'right'} disabled={off} onAct={() => ctx.format({ type: 'alignment', value: 'right' })}>
          <Icon d="M3 4h10M7 7h6M3 10h10M7 13h6" />
        </ToolbarButton>
        <ToolbarButton label="Justify" active={align === 'both'} disabled={off} onAct={() => ctx.format({ type: 'alignment', value: 'both' })}>
          <Icon d="M3 4h10M3 7h10M3 10h10M3 13h10" />
        </ToolbarButton>
      </ToolbarGroup>
      <ToolbarGroup label="Lists">
        <ToolbarButton label="Bulleted list" active={f.list?.type === 'bullet'} disabled={off} onAct={() => ctx.format('bulletList')}>
          <Icon d="M3 4h.1M3 8h.1M3 12h.1M6 4h7M6 8h7M6 12h7" />
        </ToolbarButton>
        <ToolbarButton label="Numbered list" active={f.list?.type === 'numbered'} disabled={off} onAct={() => ctx.format('numberedList')}>
          <Icon d="M2.5 3.5h1v2M2.5 10h1.5l-1.5 2h1.5M6 4h7M6 8h7M6 12h7" />
        </ToolbarButton>
        <ToolbarButton label="Increase indent" disabled={off} onAct={() => ctx.format('indent')}>
          <Icon d="M3 4h10M7 8h6M3 12h10M3 6.5l2 1.5-2 1.5" />
        </ToolbarButton>
        <ToolbarButton label="Decrease indent" disabled={off} onAct={() => ctx.format('outdent')}>
          <Icon d="M3 4h10M7 8h6M3 12h10M5 6.5L3 8l2 1.5" />
        </ToolbarButton>
      </ToolbarGroup>
      <ToolbarSeparator />
      <MenuButton label="Table" tooltip="Insert table" minWidth={48} panelWidth={196} disabled={off}>
        <TableGrid onPick={ctx.insertTable} />
      </MenuButton>
      <ToolbarButton label="Insert image" disabled={off} onAct={ctx.insertImage}>
        <Icon d="M2.5 3.5h11v9h-11zM2.5 10.5l3-3 3 3 2-2 3 3" />
      </ToolbarButton>
      <ToolbarButton label="Insert link" disabled={off} onAct={() => ctx.format('insertLink')}>
        <Icon d="M6.5 9.5l3-3M5 8L3.8 9.2a2 2 0 0 0 2.9 2.9L8 11M11 8l1.2-1.2a2 2 0 0 0-2.9-2.9L8 5" />
      </ToolbarButton>
      <MenuButton label="More" tooltip="Insert more" minWidth={48} panelWidth={160} disabled={off}>
        <MenuItem label="Page break" onAct={ctx.insertPageBreak} />
        <MenuItem label="Table of contents" onAct={ctx.insertTOC} />
        <MenuItem label="Page setup…" onAct={ctx.pageSetup} />
      </MenuButton>
      <ToolbarSeparator />
      <ToolbarButton label="Zoom out" tooltip="Zoom out" onAct={() => ctx.setZoom(zoomStep(ctx.zoom, -0.1))}>−</ToolbarButton>
      <ToolbarButton label="Reset zoom" tooltip="Reset zoom" width={48} onAct={() => ctx.setZoom(1)}>
        {`${Math.round(ctx.zoom * 100)}%`}
      </ToolbarButton>
      <ToolbarButton label="Zoom in" tooltip="Zoom in" onAct={() => ctx.setZoom(zoomStep(ctx.zoom, 0.1))}>+</ToolbarButton>
    </div>
  );
}
