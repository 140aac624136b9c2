/// The source drawer: the text editor with the split view's toolbar actions.
import { useCallback, useLayoutEffect, useRef } from 'react';
import type { SourceDrawerProps } from './sourceDrawerTypes';
import { SourceToolbarActions } from './SourceToolbarActions';

const LINE_PX = 18;

export default function SourceDrawer(props: SourceDrawerProps) {
  const { text, onChange, onEditor, onTopLine, onViewState, viewState } = props;
  const area = useRef<HTMLTextAreaElement>(null);

  useLayoutEffect(() => {
    const el = area.current!;
    if (viewState) {
      el.setSelectionRange(viewState.anchor, viewState.head);
      el.scrollTop = viewState.scrollTop;
    }
    el.focus();
    onEditor({
      lineCount: () => el.value.split('\n').length,
      hasFocus: () => document.activeElement === el,
      jumpToLine(line) {
        const lines = el.value.split('\n');
        let offset = 0;
        for (let i = 0; i < line - 1; i += 1) offset += lines[i].length + 1;
        el.focus();
        el.setSelectionRange(offset, offset);
        el.scrollTop = (line - 1) * LINE_PX - el.clientHeight / 2;
      },
    });
    return () => {
      onViewState({ anchor: el.selectionStart, head: el.selectionEnd, scrollTop: el.scrollTop, scrollLeft: el.scrollLeft });
      onEditor(null);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const onScroll = useCallback(() => {
    const el = area.current!;
    onTopLine(Math.floor((el.scrollTop + 12) / LINE_PX) + 1);
  }, [onTopLine]);

  return (
    <div className="pk-md-drawer">
      <div className="pk-md-drawer-toolbar" role="toolbar" aria-label="Source tools">
        <SourceToolbarActions {...props} />
      </div>
      <textarea
        ref={area}
        className="pk-md-plain-source"
        aria-label="Document text"
        value={text}
        wrap="off"
        style={{ lineHeight: `${LINE_PX}px` }}
        readOnly={!onChange}
        onScroll={onScroll}
        onChange={(event) => onChange?.(event.target.value)}
      />
    </div>
  );
}
