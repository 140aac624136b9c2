/// Following a link to an address outside the document: a web address opens in a web tab of its
/// own (in the background when asked), anything else is handed to the desktop, which opens only
/// mail addresses and refuses the rest.
import { openExternal } from '../host';
import { sendPageEvent } from './pageEvents';
import { normalizeUrl } from './rules';

/** Resolves once the address is on its way; rejects with the desktop's refusal. */
export async function openAddress(address: string, background = false): Promise<void> {
  const url = normalizeUrl(address);
  if (url) sendPageEvent('paperlark:open-url-tab', background ? { url, background: true } : url);
  else await openExternal(address);
}
