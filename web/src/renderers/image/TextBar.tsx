/// The text tool's bar: add a caption, and edit the selected one's text, font, colour, size,
/// weight, or delete it.
import { useEffect, useState } from 'react';
import { ToolbarButton } from '../../views/kit/toolbar';
import type { TextOverlay } from './editRecord';
import { INTERFACE_FONTS, loadSystemFonts, type SystemFonts } from './fonts';
import { NumberField } from './ToolPanels';

export const DEFAULT_TEXT_SIZE = 56;

/** The size typed into the size field: 8 … 240, anything else becomes 56. */
export function textSizeEntry(text: string): number {
  const value = Number(text);
  return text.trim() !== '' && Number.isFinite(value) && value >= 8 && value <= 240 ? value : DEFAULT_TEXT_SIZE;
}

function useSystemFonts(): SystemFonts {
  const [fonts, setFonts] = useState<SystemFonts>({ state: 'loading' });
  useEffect(() => {
    let gone = false;
    loadSystemFonts().then(
      (families) => !gone && setFonts({ state: 'ready', families }),
      () => !gone && setFonts({ state: 'failed' }),
    );
    return () => {
      gone = true;
    };
  }, []);
  return fonts;
}

function systemLabel(fonts: SystemFonts): string {
  if (fonts.state === 'loading') return 'loading...';
  if (fonts.state === 'failed') return 'unavailable';
  return fonts.families.length > 0 ? 'System fonts' : 'System';
}

export interface TextBarProps {
  selected: TextOverlay | null;
  onAdd: () => void;
  onPatch: (patch: Partial<TextOverlay>) => void;
  onDelete: () => void;
}

export function TextBar({ selected, onAdd, onPatch, onDelete }: TextBarProps) {
  const fonts = useSystemFonts();
  const none = !selected;
  const families = fonts.state === 'ready' ? fonts.families : [];
  const own = selected && !INTERFACE_FONTS.some((f) => f.id === selected.fontFamily) ? selected.fontFamily : null;
  const systemList = own && !families.includes(own) ? [own, ...families] : families;
  return (
    <div className="pk-image-toolbar pk-image-tool-bar" data-pk-image-tool="text">
      <ToolbarButton label="add" tooltip="Add text" width={40} onAct={onAdd} />
      <input className="pk-input pk-image-text-input" aria-label="Text" placeholder="select text" disabled={none} value={selected?.text ?? ''} onChange={(event) => onPatch({ text: event.target.value })} />
      <select
        className="pk-input"
        aria-label="font"
        data-pk-tip="Paperlark fonts"
        disabled={none}
        value={selected && !own ? selected.fontFamily : ''}
        onChange={(event) => event.target.value && onPatch({ fontFamily: event.target.value })}
      >
        <option value="">Paperlark</option>
        {INTERFACE_FONTS.map((font) => (
          <option key={font.id} value={font.id}>
            {font.family}
          </option>
        ))}
      </select>
      <select
        className="pk-input pk-image-system-fonts"
        aria-label="system"
        data-pk-tip="Installed system fonts"
        disabled={none || fonts.state === 'failed'}
        value={own ?? ''}
        onChange={(event) => event.target.value && onPatch({ fontFamily: event.target.value })}
      >
        <option value="">{systemLabel(fonts)}</option>
        {systemList.map((family) => (
          <option key={family} value={family}>
            {family}
          </option>
        ))}
      </select>
      <input type="color" className="pk-image-color" aria-label="Text color" data-pk-tip="Text color" disabled={none} value={selected?.color ?? '#ffffff'} onChange={(event) => onPatch({ color: event.target.value })} />
      <NumberField label="Text size" tooltip="Text size" min={8} max={240} value={selected?.size ?? DEFAULT_TEXT_SIZE} disabled={none} commit={(text) => onPatch({ size: textSizeEntry(text) })} />
      <ToolbarButton label="B" tooltip="Bold" labelStyle="bold" active={selected?.bold} disabled={none} onAct={() => selected && onPatch({ bold: !selected.bold })} />
      <ToolbarButton label="delete" tooltip="Delete text" width={48} disabled={none} onAct={onDelete} />
    </div>
  );
}
