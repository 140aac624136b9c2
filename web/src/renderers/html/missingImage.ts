/// The picture that stands in for a local image the site does not have.

function xmlEscape(text: string): string {
  return text.replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' })[c]!);
}

/** What the picture names: the alt text, else the reference's last path component. */
export function missingImageLabel(reference: string, alt: string | null): string {
  const fromAlt = alt?.trim();
  if (fromAlt) return fromAlt;
  const path = reference.split(/[?#]/)[0] ?? '';
  const last = path.split('/').filter(Boolean).pop();
  return last || 'missing image';
}

export function missingImagePicture(reference: string, alt: string | null): string {
  const label = xmlEscape(missingImageLabel(reference, alt).slice(0, 48));
  const svg =
    '<svg xmlns="http://www.w3.org/2000/svg" width="320" height="96" viewBox="0 0 320 96" role="img" aria-label="Missing image">' +
    '<rect x="0.5" y="0.5" width="319" height="95" rx="6" fill="#f8f8f8" stroke="#cfcfcf"/>' +
    '<g fill="none" stroke="#9a9a9a" stroke-width="2"><rect x="18" y="26" width="52" height="44" rx="4"/>' +
    '<path d="M22 64l14-16 10 11 7-7 13 12"/></g><circle cx="56" cy="38" r="5" fill="#9a9a9a"/>' +
    '<text x="86" y="44" font-family="sans-serif" font-size="15" font-weight="bold" fill="#555">Image not found</text>' +
    `<text x="86" y="66" font-family="sans-serif" font-size="12" fill="#777">${label}</text>` +
    '</svg>';
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
}
