/// Page setup for the Word pane: the page size, orientation and margins of the document's last
/// section (sizes in twips, shown in inches).
import { useState } from 'react';
import { ModalShell, useModalClose } from '../../views/kit/ModalShell';
import type { SectionSize } from '../../wordEditor/schema';

export const PAPER_SIZES: Array<{ name: string; width: number; height: number }> = [
  { name: 'Letter', width: 12240, height: 15840 },
  { name: 'A4', width: 11906, height: 16838 },
  { name: 'Legal', width: 12240, height: 20160 },
  { name: 'A5', width: 8391, height: 11906 },
];

const inches = (twips: number) => String(Math.round((twips / 1440) * 100) / 100);

/** The section for the dialog's choices; margins that leave no room for text are refused (null). */
export function sectionFrom(paper: { width: number; height: number }, landscape: boolean, margins: Record<'top' | 'right' | 'bottom' | 'left', string>): SectionSize | null {
  const [short, long] = paper.width < paper.height ? [paper.width, paper.height] : [paper.height, paper.width];
  const width = landscape ? long : short;
  const height = landscape ? short : long;
  const twips = (v: string) => Math.round(Number(v) * 1440);
  const m = { top: twips(margins.top), right: twips(margins.right), bottom: twips(margins.bottom), left: twips(margins.left) };
  if (Object.values(m).some((v) => !Number.isFinite(v) || v < 0)) return null;
  if (m.left + m.right >= width - 720 || m.top + m.bottom >= height - 720) return null;
  return { width, height, ...m };
}

export function PageSetupDialog({ current, onApply, onClose }: { current: SectionSize; onApply: (next: SectionSize) => void; onClose: () => void }) {
  return (
    <ModalShell label="Page setup" onClose={onClose} width={380}>
      <PageSetupBody current={current} onApply={onApply} />
    </ModalShell>
  );
}

function PageSetupBody({ current, onApply }: { current: SectionSize; onApply: (next: SectionSize) => void }) {
  const close = useModalClose();
  const known = PAPER_SIZES.find((p) => (p.width === current.width && p.height === current.height) || (p.width === current.height && p.height === current.width));
  const [paper, setPaper] = useState(known?.name ?? 'Current');
  const [landscape, setLandscape] = useState(current.width > current.height);
  const [margins, setMargins] = useState({ top: inches(current.top), right: inches(current.right), bottom: inches(current.bottom), left: inches(current.left) });
  const size = PAPER_SIZES.find((p) => p.name === paper) ?? current;
  const next = sectionFrom(size, landscape, margins);
  return (
      <form
        className="pk-docx-page-setup"
        onSubmit={(event) => {
          event.preventDefault();
          if (!next) return;
          onApply(next);
          close();
        }}
      >
        <h2>Page setup</h2>
        <label>
          Paper size
          <select value={paper} onChange={(e) => setPaper(e.target.value)}>
            {!known && <option value="Current">Current ({inches(current.width)} × {inches(current.height)} in)</option>}
            {PAPER_SIZES.map((p) => (
              <option key={p.name} value={p.name}>{p.name}</option>
            ))}
          </select>
        </label>
        <label>
          Orientation
          <select value={landscape ? 'landscape' : 'portrait'} onChange={(e) => setLandscape(e.target.value === 'landscape')}>
            <option value="portrait">Portrait</option>
            <option value="landscape">Landscape</option>
          </select>
        </label>
        <fieldset>
          <legend>Margins (inches)</legend>
          {(['top', 'bottom', 'left', 'right'] as const).map((side) => (
            <label key={side}>
              {side[0]!.toUpperCase() + side.slice(1)}
              <input type="number" step="0.05" min="0" value={margins[side]} onChange={(e) => setMargins((m) => ({ ...m, [side]: e.target.value }))} />
            </label>
          ))}
        </fieldset>
        {!next && <p className="pk-docx-page-setup-error">These margins leave no room for text.</p>}
        <div className="pk-docx-page-setup-buttons">
          <button type="button" onClick={close}>Cancel</button>
          <button type="submit" disabled={!next}>Apply</button>
        </div>
      </form>
  );
}
