/// The bars below the toolbar for the crop, adjust and export-size tools.
import { useEffect, useState } from 'react';
import { ToolbarButton } from '../../views/kit/toolbar';
import { CROP_RATIOS, type Adjustments, type ResizeSpec } from './editRecord';

export function CropBar({ ratio, onRatio, onApply, onCancel, onClear }: { ratio: number | null; onRatio: (ratio: number | null) => void; onApply: () => void; onCancel: () => void; onClear: () => void }) {
  const index = Math.max(0, CROP_RATIOS.findIndex((r) => r.ratio === ratio));
  return (
    <div className="pk-image-toolbar pk-image-tool-bar" data-pk-image-tool="crop">
      <label className="pk-image-field">
        aspect
        <select className="pk-input" aria-label="aspect" value={index} onChange={(event) => onRatio(CROP_RATIOS[Number(event.target.value)]!.ratio)}>
          {CROP_RATIOS.map((r, i) => (
            <option key={r.label} value={i}>
              {r.label}
            </option>
          ))}
        </select>
      </label>
      <ToolbarButton label="apply" tooltip="Apply crop" width={44} onAct={onApply} />
      <ToolbarButton label="cancel" tooltip="Cancel crop" width={44} onAct={onCancel} />
      <ToolbarButton label="clear" tooltip="Clear crop" width={44} onAct={onClear} />
    </div>
  );
}

const SLIDERS: { key: keyof Adjustments; label: string; min: number; max: number; step?: number }[] = [
  { key: 'brightness', label: 'brightness', min: 0, max: 200 },
  { key: 'contrast', label: 'contrast', min: 0, max: 200 },
  { key: 'saturation', label: 'saturation', min: 0, max: 200 },
  { key: 'hue', label: 'hue', min: -180, max: 180 },
  { key: 'grayscale', label: 'gray', min: 0, max: 100 },
  { key: 'sepia', label: 'sepia', min: 0, max: 100 },
  { key: 'blur', label: 'blur', min: 0, max: 8, step: 0.25 },
];

export function AdjustBar({ adjustments, onAdjust }: { adjustments: Adjustments; onAdjust: (key: keyof Adjustments, value: number) => void }) {
  return (
    <div className="pk-image-toolbar pk-image-tool-bar" data-pk-image-tool="adjust">
      {SLIDERS.map(({ key, label, min, max, step }) => (
        <label key={key} className="pk-image-field">
          {label}
          <input type="range" aria-label={label} min={min} max={max} step={step ?? 1} value={adjustments[key]} onChange={(event) => onAdjust(key, Number(event.target.value))} />
          <span className="pk-image-value">{Math.round(adjustments[key])}</span>
        </label>
      ))}
    </div>
  );
}

const RESIZE_MODES: ResizeSpec['mode'][] = ['original', 'percent', 'width', 'height'];

/** A number typed into the size field, held to its range (an empty or zero entry becomes 1). */
export function sizeEntry(text: string, mode: ResizeSpec['mode']): number {
  const value = Math.round(Number(text));
  if (!Number.isFinite(value) || value === 0) return 1;
  return mode === 'percent' ? Math.min(800, Math.max(1, value)) : Math.min(32000, Math.max(16, value));
}

export function ResizeBar({ resize, onResize }: { resize: ResizeSpec; onResize: (next: ResizeSpec) => void }) {
  return (
    <div className="pk-image-toolbar pk-image-tool-bar" data-pk-image-tool="resize">
      <label className="pk-image-field">
        size
        <select
          className="pk-input"
          aria-label="Export size"
          value={resize.mode}
          onChange={(event) => {
            const mode = event.target.value as ResizeSpec['mode'];
            onResize(mode === 'original' ? { mode } : { mode, value: mode === 'percent' ? 100 : 1200 });
          }}
        >
          {RESIZE_MODES.map((mode) => (
            <option key={mode} value={mode}>
              {mode}
            </option>
          ))}
        </select>
      </label>
      {resize.mode !== 'original' && (
        <NumberField
          label={resize.mode === 'percent' ? 'Export percent' : `Export ${resize.mode} in pixels`}
          value={resize.value}
          min={resize.mode === 'percent' ? 1 : 16}
          max={resize.mode === 'percent' ? 800 : 32000}
          commit={(text) => onResize({ mode: resize.mode, value: sizeEntry(text, resize.mode) })}
        />
      )}
      <span className="pk-image-note">applied on Save / Save As</span>
    </div>
  );
}

/** A number field that takes what is typed once it is in range, and settles it on leaving. */
export function NumberField({ label, tooltip, value, min, max, commit, disabled }: { label: string; tooltip?: string; value: number; min: number; max: number; commit: (text: string) => void; disabled?: boolean }) {
  const [text, setText] = useState(String(value));
  useEffect(() => setText(String(value)), [value]);
  return (
    <input
      className="pk-input pk-image-number"
      type="number"
      aria-label={label}
      data-pk-tip={tooltip}
      min={min}
      max={max}
      value={text}
      disabled={disabled}
      onChange={(event) => {
        setText(event.target.value);
        const typed = Number(event.target.value);
        if (event.target.value !== '' && typed >= min && typed <= max) commit(event.target.value);
      }}
      onBlur={() => {
        commit(text);
        setText(String(value));
      }}
      onKeyDown={(event) => {
        if (event.key === 'Enter') commit(text);
      }}
    />
  );
}
