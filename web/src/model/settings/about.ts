/// Facts shown in the About section and used for support mail.
declare const __PK_BUILD__: string;

export const PRODUCT_NAME = 'Paperlark';
export const SUPPORT_EMAIL = 'support@paperlark.app';
export const WEBSITE = 'https://paperlark.app';

export const BUILD_ID: string =
  import.meta.env.VITE_PAPERLARK_BUILD_ID || (typeof __PK_BUILD__ === 'string' ? __PK_BUILD__ : 'dev');

/** The web view's engine and major version, read from the user agent. */
export function webViewVersion(userAgent: string = navigator.userAgent): string {
  const chrome = /Chrom(?:e|ium)\/(\d+)/.exec(userAgent);
  if (chrome) return `Chromium ${chrome[1]}`;
  const webkit = /AppleWebKit\/(\d+)/.exec(userAgent);
  if (webkit) return `WebKit ${webkit[1]}`;
  return 'web view';
}

export function supportMailLink(): string {
  const subject = `Paperlark diagnostics — ${BUILD_ID}`;
  const body = 'The diagnostics log has been copied to your clipboard — please paste it below this line, then send.\n\n----';
  return `mailto:${SUPPORT_EMAIL}?subject=${encodeURIComponent(subject)}&body=${encodeURIComponent(body)}`;
}
