/// The commands on a document's text (copying it, copying or exporting rendered Markdown),
/// loaded when one of them first runs.
import { saveFileDialog, writeDocument } from '../../host';
import { copyText } from '../../model/clipboard';
import type { DocRecord, DocumentController } from '../../model/controller/DocumentController';
import { baseName } from '../../model/format';
import { errorText } from '../../model/text';
import { notify } from '../../model/toasts';
import { loadMarkdownExport } from '../../renderers/registry';

const COPY_FAILED = "Couldn't copy to clipboard";

export async function copyContents(controller: DocumentController, doc: DocRecord): Promise<void> {
  if (await copyText(controller.currentText(doc))) notify('Document contents copied', 'success');
  else notify(COPY_FAILED, 'error');
}

/** Puts HTML and its plain-text form on the clipboard together; false when that is not possible. */
async function copyHtml(html: string, plain: string): Promise<boolean> {
  try {
    if (typeof ClipboardItem === 'undefined' || !navigator.clipboard?.write) return false;
    const blob = (text: string, type: string) => new Blob([text], { type });
    await navigator.clipboard.write([new ClipboardItem({ 'text/html': blob(html, 'text/html'), 'text/plain': blob(plain, 'text/plain') })]);
    return true;
  } catch {
    return false;
  }
}

/** The rendered Markdown as HTML with its plain text beside it, or the plain text alone. */
export async function copyRendered(controller: DocumentController, doc: DocRecord): Promise<void> {
  const text = controller.currentText(doc);
  const exporter = await loadMarkdownExport();
  const plain = exporter.markdownToPlainText(text);
  const copied = (await copyHtml(exporter.markdownToHtmlFragment(text), plain)) || (await copyText(plain));
  if (copied) notify('Rendered Markdown copied', 'success');
  else notify(COPY_FAILED, 'error');
}

/** The name an export starts from: the file name without its Markdown extension. */
export function exportBaseName(displayName: string): string {
  return displayName.replace(/\.(md|mdx|markdown)$/i, '');
}

/** Writes the document as a standalone HTML page or as plain text, where the user chooses. */
export async function exportMarkdown(controller: DocumentController, doc: DocRecord, kind: 'html' | 'txt'): Promise<string | null> {
  const text = controller.currentText(doc);
  const base = exportBaseName(doc.displayName);
  try {
    const exporter = await loadMarkdownExport();
    const output = kind === 'html' ? exporter.markdownToHtmlDocument(text, base) : exporter.markdownToPlainText(text);
    const path = await saveFileDialog(`${base}.${kind}`, kind);
    if (!path) return null;
    await writeDocument(path, output);
    notify(`Exported ${baseName(path)}`, 'success');
    return path;
  } catch (error) {
    notify(`Export failed: ${errorText(error)}`, 'error');
    return null;
  }
}
