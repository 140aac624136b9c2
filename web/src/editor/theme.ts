/// The editor's highlight style and colours, mixed from the theme's custom properties so that a
/// theme change restyles the editor without reconfiguring it.
import { HighlightStyle } from '@codemirror/language';
import { EditorView } from '@codemirror/view';
import { tags as t } from '@lezer/highlight';

const mix = (a: string, pa: number, b: string) => `color-mix(in srgb, var(${a}) ${pa}%, var(${b}))`;
const tint = (a: string, pa: number) => `color-mix(in srgb, ${a} ${pa}%, transparent)`;

const H1 = mix('--copper', 70, '--paper');
const H2 = mix('--copper', 62, '--paper');
const H = mix('--copper', 58, '--paper');
const QUOTE = mix('--copper-hi', 58, '--paper');
const ACCENT_HOVER = 'var(--copper-hi)';

export const highlightStyle = HighlightStyle.define([
  { tag: t.content, color: 'var(--paper)' },
  { tag: t.heading1, color: H1, fontWeight: '700' },
  { tag: t.heading2, color: H2, fontWeight: '700' },
  { tag: [t.heading3, t.heading4, t.heading5, t.heading6, t.heading], color: H, fontWeight: '700' },
  { tag: [t.tagName, t.keyword, t.operatorKeyword, t.controlKeyword, t.definitionKeyword, t.moduleKeyword], color: mix('--copper', 76, '--paper') },
  { tag: [t.attributeName, t.propertyName, t.variableName, t.definition(t.variableName)], color: mix('--accent-2', 64, '--paper') },
  { tag: [t.string, t.attributeValue, t.url, t.special(t.string)], color: mix('--accent-2', 52, '--paper') },
  { tag: [t.number, t.atom, t.bool], color: mix('--copper-hi', 68, '--paper') },
  { tag: [t.comment, t.lineComment, t.blockComment], color: mix('--muted-2', 70, '--paper'), fontStyle: 'italic' },
  { tag: [t.bracket, t.operator, t.punctuation, t.separator, t.angleBracket, t.processingInstruction], color: mix('--muted', 72, '--paper') },
  { tag: t.list, color: mix('--accent-2', 58, '--paper') },
  { tag: t.quote, color: QUOTE, fontStyle: 'italic' },
  { tag: t.link, color: H2, textDecoration: 'underline', textUnderlineOffset: '2px' },
  { tag: t.monospace, color: mix('--paper', 86, '--accent-2'), backgroundColor: 'color-mix(in srgb, var(--panel-2) 72%, transparent)' },
  { tag: t.strong, color: H2, fontWeight: '700' },
  { tag: t.emphasis, color: QUOTE, fontStyle: 'italic' },
  { tag: t.strikethrough, textDecoration: 'line-through' },
]);

const ACCENT = 'var(--copper)';

export const editorTheme = EditorView.theme({
  '&': { backgroundColor: 'transparent', height: '100%' },
  '&.cm-focused': { outline: 'none' },
  '.cm-scroller': { fontFamily: 'inherit', lineHeight: 'inherit' },
  '.cm-content': { caretColor: ACCENT },
  '.cm-cursor, .cm-dropCursor': { borderLeftColor: ACCENT },
  '.cm-activeLine': { backgroundColor: tint(ACCENT, 7) },
  '.cm-activeLineGutter': { backgroundColor: tint(ACCENT, 9), color: 'var(--accent-text)' },
  '&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground, .cm-content ::selection': { backgroundColor: tint(ACCENT, 32) },
  '.pk-search-match': { backgroundColor: tint(ACCENT, 42), outline: `1px solid ${tint(ACCENT, 60)}`, borderRadius: '2px' },
  '.pk-search-match.is-active': { backgroundColor: tint(ACCENT, 78), outline: `1.5px solid ${ACCENT_HOVER}` },
  '.cm-selectionMatch': { backgroundColor: tint('var(--accent-2)', 18) },
  '.pk-invisible': { position: 'relative' },
  '.pk-invisible::before': { position: 'absolute', left: '0', top: '0', color: mix('--muted-2', 76, '--panel'), pointerEvents: 'none' },
  '.pk-invisible-space::before': { content: '"\u00b7"' },
  '.pk-invisible-tab::before': { content: '"\u2192"' },
  '.cm-lintRange-warning': { backgroundImage: 'none', textDecoration: `underline wavy ${ACCENT_HOVER}`, textUnderlineOffset: '3px' },
  '.cm-lintRange-info': { backgroundImage: 'none', textDecoration: 'underline wavy var(--accent-2)', textUnderlineOffset: '3px' },
  '&.cm-focused .cm-matchingBracket': { backgroundColor: tint('var(--accent-2)', 18) },
  '&.cm-focused .cm-nonmatchingBracket': { backgroundColor: tint('#b3402a', 22) },
  '.cm-gutters': { backgroundColor: 'var(--panel)', color: 'var(--muted)', borderRight: '1px solid var(--line)' },
  '.cm-panels': { backgroundColor: 'var(--panel)', color: 'var(--paper)' },
  '.cm-tooltip': { backgroundColor: 'var(--panel)', color: 'var(--paper)', border: '1px solid var(--line)' },
  '.cm-tooltip-autocomplete > ul > li[aria-selected]': { backgroundColor: tint(ACCENT, 32), color: 'var(--paper)' },
  '.pk-dim-line': { opacity: '0.62' },
});
