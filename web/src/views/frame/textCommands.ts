/// The palette's commands on a document's text (copying it, exporting Markdown), loaded when
/// one of them first runs.
import { copyText } from '../../model/clipboard';
import type { DocRecord, DocumentController } from '../../model/controller/DocumentController';
import { notify } from '../../model/toasts';

export async function copyContents(controller: DocumentController, doc: DocRecord): Promise<void> {
  if (await copyText(controller.currentText(doc))) notify('Document contents copied', 'success');
  else notify('Couldn’t copy to clipboard', 'error');
}
