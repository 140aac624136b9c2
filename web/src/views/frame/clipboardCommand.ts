/// Opening what the clipboard holds (the new/open menu, the start screen, Ctrl+V outside text),
/// loaded on first use.
import { grantExistingFilePath, readClipboardContent } from '../../host';
import { openClipboardContent } from '../../model/clipboardOpen';
import type { DocumentController } from '../../model/controller/DocumentController';
import { notify } from '../../model/toasts';
import { rememberUrl } from './logic';

export async function openFromClipboard(controller: DocumentController): Promise<void> {
  await openClipboardContent(await readClipboardContent(), {
    open: (path) => controller.open(path),
    openLiveUrl: (url) => controller.openLiveUrl(url),
    rememberUrl,
    grant: (path) => grantExistingFilePath(path),
    draft: (text, message) => controller.duplicateAsDraft(text, message),
    error: (text) => controller.setError(text),
    info: (message) => notify(message, 'info'),
  });
}
