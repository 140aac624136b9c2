import { insertNewlineAndIndent } from '@codemirror/commands';
import { EditorView } from '@codemirror/view';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import TextEditor from '../../src/editor/TextEditor';
import type { TextEditorHandle, TextEditorProps } from '../../src/editor/types';
import { SettingsProvider } from '../../src/model/settings/SettingsProvider';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLDivElement;
let root: Root;

beforeEach(() => {
  localStorage.clear();
  container = document.createElement('div');
  document.body.appendChild(container);
  root = createRoot(container);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
});

function show(props: TextEditorProps) {
  act(() =>
    root.render(
      <SettingsProvider>
        <TextEditor {...props} />
      </SettingsProvider>,
    ),
  );
}

const view = () => EditorView.findFromDOM(container.querySelector<HTMLElement>('.cm-editor')!)!;
const type = (at: number, insert: string) => act(() => view().dispatch({ changes: { from: at, insert }, userEvent: 'input.type' }));

describe('TextEditor and its owner', { timeout: 30_000 }, () => {
  it('reports typing, ignores the owner handing back older reports, and takes a new text from outside', () => {
    const onChange = vi.fn();
    show({ text: 'abc', onChange });
    type(3, 'd');
    type(4, 'e');
    expect(onChange.mock.calls.map((call) => call[0])).toEqual(['abcd', 'abcde']);

    // A render of the owner computed before the last report: its text is an echo, not a new text.
    show({ text: 'abcd', onChange });
    expect(view().state.doc.toString()).toBe('abcde');
    show({ text: 'abcde', onChange });
    expect(view().state.doc.toString()).toBe('abcde');

    // A text the editor never reported replaces the content and is not reported back.
    show({ text: 'reloaded from disk', onChange });
    expect(view().state.doc.toString()).toBe('reloaded from disk');
    // Once the owner caught up, an old text is new again (a reload that restores it).
    show({ text: 'abcd', onChange });
    expect(view().state.doc.toString()).toBe('abcd');
    expect(onChange).toHaveBeenCalledTimes(2);
  });

  it('keeps one editor across changes of its inputs, and hands over its state when it goes', () => {
    const onViewStateChange = vi.fn();
    let handle: TextEditorHandle | null = null;
    const onEditorReady = (h: TextEditorHandle | null) => (handle = h);
    show({ text: 'one\ntwo\nthree', language: 'plain', onViewStateChange, onEditorReady, initialViewState: { anchor: 99, head: 4, scrollTop: 0, scrollLeft: 0 } });
    const first = view();
    // The restored selection is clamped to the text.
    expect([first.state.selection.main.anchor, first.state.selection.main.head]).toEqual([13, 4]);
    expect(container.querySelector('[data-pk-density]')!.getAttribute('data-pk-density')).toBe('reading');

    show({ text: 'one\ntwo\nthree', language: 'html', readOnly: true, onViewStateChange, onEditorReady });
    expect(view()).toBe(first);
    expect(container.querySelector('[data-pk-density]')!.getAttribute('data-pk-density')).toBe('source');
    expect(first.state.readOnly).toBe(true);
    expect(container.querySelector('.cm-content')!.getAttribute('spellcheck')).toBe('false');
    expect(container.querySelector('.cm-lineNumbers')).not.toBeNull();
    expect(handle!.getText()).toBe('one\ntwo\nthree');

    act(() => root.render(<SettingsProvider>{null}</SettingsProvider>));
    expect(onViewStateChange).toHaveBeenCalledWith({ anchor: 13, head: 4, scrollTop: 0, scrollLeft: 0 });
    expect(handle).toBeNull();
  });

  it('formats on the toolbar in one undoable change and does nothing when read-only', () => {
    const onChange = vi.fn();
    show({ text: '<div><p>Hi</p></div>', language: 'html', onChange });
    act(() => container.querySelector<HTMLButtonElement>('[aria-label="Format source"]')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 })));
    expect(view().state.doc.toString()).toBe('<div>\n  <p>Hi</p>\n</div>\n');
    expect(onChange).toHaveBeenLastCalledWith('<div>\n  <p>Hi</p>\n</div>\n');

    show({ text: '<b><i>x</i></b>', language: 'html', onChange, readOnly: true });
    act(() => container.querySelector<HTMLButtonElement>('[aria-label="Format source"]')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 })));
    expect(view().state.doc.toString()).toBe('<b><i>x</i></b>');
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it('gives plain text back with its own line breaks after an edit, and new lines take them', () => {
    const onChange = vi.fn();
    for (const text of ['one\r\ntwo\r\n', 'mixed\r\nlone LF\nand lone CR\r', 'old mac\rlines\r', 'lf\nonly\n']) {
      show({ text, language: 'plain', onChange });
      type(0, 'Q');
      expect(onChange).toHaveBeenLastCalledWith(`Q${text}`);
      show({ text: `Q${text}`, language: 'plain', onChange });
    }
    show({ text: 'a\r\nb', language: 'plain', onChange });
    act(() => view().dispatch({ selection: { anchor: view().state.doc.length } }));
    act(() => insertNewlineAndIndent(view()));
    expect(onChange).toHaveBeenLastCalledWith('a\r\nb\r\n');
  });

  it('appends a large text that grows from outside a slice a task, read-only until it is all in', async () => {
    const line = (i: number) => `2026-12-15T10:00:00Z INFO request ${i} served\r\n`;
    const whole = Array.from({ length: 40000 }, (_, i) => line(i)).join('');
    const first = whole.slice(0, whole.indexOf('\n', 5000) + 1);
    const onChange = vi.fn();
    let handle: TextEditorHandle | null = null;
    const onEditorReady = (h: TextEditorHandle | null) => (handle = h);
    show({ text: first, language: 'plain', readOnly: true, onChange, onEditorReady });
    show({ text: whole, language: 'plain', onChange, onEditorReady });
    expect(view().state.readOnly).toBe(true);
    expect(view().state.doc.length).toBeLessThan(whole.length / 2);
    expect(handle!.getText() === whole).toBe(true);
    await vi.waitFor(() => expect(view().state.readOnly).toBe(false));
    expect(view().state.sliceDoc() === whole).toBe(true);
    expect(view().state.doc.lines).toBe(40001);
    type(view().state.doc.length, 'end');
    // A text this long is reported once typing pauses.
    await vi.waitFor(() => expect(onChange).toHaveBeenCalledTimes(1));
    expect(onChange.mock.calls[0]![0] === `${whole}end`).toBe(true);
  });
});
