/// The split view's own actions in the source toolbar: the outline of the source's headings, the
/// focus and typewriter modes, and expanding the drawer to the whole pane.
import { useMemo } from 'react';
import { MenuButton, MenuItem } from '../../views/kit/controls';
import { ToolbarButton, ToolbarSeparator } from '../../views/kit/toolbar';
import type { SourceDrawerProps, SourceOutline } from './sourceDrawerTypes';
import { useDebouncedValue } from './useDebouncedValue';

export type SourceToolbarActionsProps = Pick<
  SourceDrawerProps,
  'text' | 'onJump' | 'focusMode' | 'typewriter' | 'expanded' | 'onFocusMode' | 'onTypewriter' | 'onExpanded' | 'outline' | 'sourceName'
>;

/** The entries, parsed from the text as it is when the drop-down opens. */
function OutlineEntries({ text, onJump, outline }: { text: string; onJump: (line: number) => void; outline: SourceOutline }) {
  const headings = useMemo(() => outline.headings(text), [text, outline]);
  if (headings.length === 0) return <MenuItem label="No headings" disabled onAct={() => {}} />;
  return (
    <>
      {headings.map((heading, index) => (
        <MenuItem
          key={index}
          label={heading.text || `Line ${heading.line}`}
          title={`Level ${heading.depth} heading, line ${heading.line}`}
          onAct={() => onJump(heading.line)}
        />
      ))}
    </>
  );
}

export function SourceToolbarActions({ text, onJump, focusMode, typewriter, expanded, onFocusMode, onTypewriter, onExpanded, outline, sourceName }: SourceToolbarActionsProps) {
  // Whether to offer the outline is decided once typing pauses, by a quick look for a heading line:
  // parsing the whole text on every keystroke would cost a long document its typing speed.
  const settled = useDebouncedValue(text, 300);
  const hasHeadings = useMemo(() => outline.mayHaveHeadings(settled), [settled, outline]);
  return (
    <>
      {hasHeadings && (
        <MenuButton label="outline" tooltip="Jump to heading" minWidth={72} panelWidth={220}>
          <OutlineEntries text={text} onJump={onJump} outline={outline} />
        </MenuButton>
      )}
      <ToolbarSeparator />
      <ToolbarButton label="focus" tooltip="Focus current source line" width={50} active={focusMode} onAct={() => onFocusMode(!focusMode)} />
      <ToolbarButton label="type" tooltip="Typewriter source mode" width={42} active={typewriter} onAct={() => onTypewriter(!typewriter)} />
      <ToolbarButton
        label={expanded ? `Restore ${sourceName} split` : `Expand ${sourceName} source`}
        active={expanded}
        onAct={() => onExpanded(!expanded)}
      >
        <span aria-hidden="true">{expanded ? '⤡' : '⤢'}</span>
      </ToolbarButton>
    </>
  );
}
