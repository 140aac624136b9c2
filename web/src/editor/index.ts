/// The shared text editor. The component is loaded on first use, so the editor library stays out
/// of every chunk that only imports this module; `onEditorReady` (or `ref`) gives the handle once
/// the editor exists.
import { createElement, lazy, Suspense } from 'react';
import type { TextEditorProps } from './types';

export type { EditorDensity, EditorLanguage, EditorSearchProvider, EditorViewState, FindOptions, FindResult, TextEditorHandle, TextEditorProps } from './types';

const LazyEditor = lazy(() => import('./TextEditor'));

/** Starts loading the editor before it is needed (a pane that will show it soon). */
export function preloadTextEditor(): Promise<unknown> {
  return import('./TextEditor');
}

export function TextEditor(props: TextEditorProps) {
  return createElement(
    Suspense,
    { fallback: createElement('div', { className: 'pk-editor pk-editor-loading', 'aria-busy': true, 'aria-label': 'Loading editor' }) },
    createElement(LazyEditor, props),
  );
}
