/// The image viewer's toolbar: view controls, the tools, turns and flips, undo, redo and reset.
import { ToolbarButton, ToolbarGroup, ToolbarSeparator } from '../../views/kit/toolbar';
import type { ViewMode } from './viewMath';

export type Tool = 'view' | 'crop' | 'adjust' | 'text' | 'resize';

export const ZOOM_PRESETS = [25, 50, 75, 100, 125, 150, 200, 400];

export interface ImageToolbarProps {
  ready: boolean;
  zoom: number;
  mode: ViewMode;
  tool: Tool;
  flipX: boolean;
  flipY: boolean;
  canUndo: boolean;
  canRedo: boolean;
  edited: boolean;
  onFit: () => void;
  onActual: () => void;
  onZoomBy: (factor: number) => void;
  onZoomTo: (percent: number) => void;
  onTool: (tool: Tool) => void;
  onRotate: (by: 90 | -90) => void;
  onFlip: (axis: 'x' | 'y') => void;
  onUndo: () => void;
  onRedo: () => void;
  onReset: () => void;
}

const TOOLS: { tool: Tool; label: string; tooltip: string }[] = [
  { tool: 'crop', label: 'crop', tooltip: 'Crop' },
  { tool: 'adjust', label: 'adjust', tooltip: 'Adjust' },
  { tool: 'text', label: 'text', tooltip: 'Add text' },
  { tool: 'resize', label: 'size', tooltip: 'Export size' },
];

export function ImageToolbar(p: ImageToolbarProps) {
  const percent = Math.round(p.zoom * 100);
  const options = ZOOM_PRESETS.includes(percent) ? ZOOM_PRESETS : [...ZOOM_PRESETS, percent].sort((a, b) => a - b);
  const off = !p.ready;
  return (
    <div className="pk-image-toolbar" role="toolbar" aria-label="Image">
      <ToolbarGroup label="View">
        <ToolbarButton label="fit" tooltip="Fit to window" active={p.mode === 'fit'} disabled={off} width={34} onAct={p.onFit} />
        <ToolbarButton label="100%" tooltip="Actual size" active={p.mode === 'actual' && p.zoom === 1} disabled={off} width={42} onAct={p.onActual} />
        <ToolbarButton label="Zoom out" tooltip="Zoom out" disabled={off} onAct={() => p.onZoomBy(1 / 1.2)}>−</ToolbarButton>
        <select
          className="pk-input pk-image-zoom"
          aria-label="Zoom percent"
          data-pk-tip={`Zoom ${percent}%`}
          disabled={off}
          value={percent}
          onChange={(event) => p.onZoomTo(Number(event.target.value))}
        >
          {options.map((value) => (
            <option key={value} value={value}>{`${value}%`}</option>
          ))}
        </select>
        <ToolbarButton label="Zoom in" tooltip="Zoom in" disabled={off} onAct={() => p.onZoomBy(1.2)}>+</ToolbarButton>
      </ToolbarGroup>
      <ToolbarSeparator />
      <ToolbarGroup label="Tools">
        {TOOLS.map(({ tool, label, tooltip }) => (
          <ToolbarButton key={tool} label={label} tooltip={tooltip} active={p.tool === tool} disabled={off} width={44} onAct={() => p.onTool(p.tool === tool ? 'view' : tool)} />
        ))}
      </ToolbarGroup>
      <ToolbarSeparator />
      <ToolbarGroup label="Turn and flip">
        <ToolbarButton label="Rotate left" tooltip="Rotate left" disabled={off} onAct={() => p.onRotate(-90)}>↺</ToolbarButton>
        <ToolbarButton label="Rotate right" tooltip="Rotate right" disabled={off} onAct={() => p.onRotate(90)}>↻</ToolbarButton>
        <ToolbarButton label="Flip horizontal" tooltip="Flip horizontal" active={p.flipX} disabled={off} width={34} onAct={() => p.onFlip('x')}>H↔</ToolbarButton>
        <ToolbarButton label="Flip vertical" tooltip="Flip vertical" active={p.flipY} disabled={off} width={34} onAct={() => p.onFlip('y')}>V↕</ToolbarButton>
      </ToolbarGroup>
      <ToolbarSeparator />
      <ToolbarGroup label="History">
        <ToolbarButton label="undo" tooltip="Undo last edit" disabled={off || !p.canUndo} width={44} onAct={p.onUndo} />
        <ToolbarButton label="redo" tooltip="Redo edit" disabled={off || !p.canRedo} width={44} onAct={p.onRedo} />
        <ToolbarButton label="reset" tooltip="Reset edits and view" active={p.edited} disabled={off} width={44} onAct={p.onReset} />
      </ToolbarGroup>
    </div>
  );
}
