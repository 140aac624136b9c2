/// The menu bar's menus while a Word document is active: its own File, Format and Insert menus,
/// acting through the Word pane's menu interface.
import { MenuButton, MenuItem } from '../kit/controls';
import type { WordMenuApi } from './frameStore';

export function WordMenus({ api, saveAs }: { api: WordMenuApi; saveAs: () => void }) {
  return (
    <>
      <MenuButton label="File" tooltip="File (Alt+F)" accelerator="f" panelWidth={176} variant="menu" id="pk-menu-file">
        <MenuItem label="Save" hint="Ctrl+S" onAct={api.save} />
        <MenuItem label="Save As…" hint="Ctrl+Shift+S" onAct={saveAs} />
        <MenuItem label="Page setup…" onAct={api.pageSetup} />
        <MenuItem label="Print" hint="Ctrl+P" onAct={api.print} />
      </MenuButton>
      <MenuButton label="Format" tooltip="Format (Alt+O)" accelerator="o" panelWidth={158} variant="menu" id="pk-menu-format">
        <MenuItem label="Bold" hint="Ctrl+B" onAct={() => api.format('bold')} />
        <MenuItem label="Italic" hint="Ctrl+I" onAct={() => api.format('italic')} />
        <MenuItem label="Underline" hint="Ctrl+U" onAct={() => api.format('underline')} />
        <MenuItem label="Strikethrough" onAct={() => api.format('strikethrough')} />
        <MenuItem label="Superscript" onAct={() => api.format('superscript')} />
        <MenuItem label="Subscript" onAct={() => api.format('subscript')} />
        <MenuItem label="Clear formatting" onAct={() => api.format('clearFormatting')} />
      </MenuButton>
      <MenuButton label="Insert" tooltip="Insert (Alt+N)" accelerator="n" panelWidth={170} variant="menu" id="pk-menu-insert">
        <MenuItem label="Table (3 × 3)" onAct={() => api.insertTable(3, 3)} />
        <MenuItem label="Image…" onAct={api.insertImage} />
        <MenuItem label="Link…" onAct={() => api.format('insertLink')} />
        <MenuItem label="Page break" onAct={api.insertPageBreak} />
        <MenuItem label="Table of contents" onAct={api.insertTOC} />
      </MenuButton>
    </>
  );
}
