/// The interface's own classification of a path by its extension.

export type DocFormat = 'md' | 'mdx' | 'txt' | 'pdf' | 'html' | 'docx' | 'image' | 'web' | 'unknown';

const TEXT_LIKE_EXTENSIONS = new Set(
  (
    'log csv tsv json jsonc xml yml yaml toml ini cfg conf config env gitignore gitattributes editorconfig ' +
    'npmrc css scss sass less js jsx ts tsx mjs cjs vue svelte astro py rb php java kt kts cs c h cpp cc cxx ' +
    'hpp rs go swift sh bash zsh fish ps1 psm1 bat cmd sql lua pl r dockerfile makefile txt text'
  ).split(' '),
);

const IMAGE_EXTENSIONS = new Set(['png', 'jpg', 'jpeg', 'webp', 'gif', 'bmp', 'svg', 'ico', 'avif']);

/**
 * The extension is taken from the file name, not the whole path, so that a dotted folder name
 * ("/srv/v1.2/Makefile") cannot lend its text to a file without one; a name without a dot is
 * its own extension ("Makefile", "Dockerfile").
 */
export function detectFormat(path: string): DocFormat {
  const name = baseName(path);
  const dot = name.lastIndexOf('.');
  const ext = (dot >= 0 ? name.slice(dot + 1) : name).toLowerCase();
  if (ext === 'md' || ext === 'markdown') return 'md';
  if (ext === 'mdx') return 'mdx';
  if (ext === 'pdf') return 'pdf';
  if (ext === 'html' || ext === 'htm') return 'html';
  if (ext === 'docx') return 'docx';
  if (IMAGE_EXTENSIONS.has(ext)) return 'image';
  if (TEXT_LIKE_EXTENSIONS.has(ext)) return 'txt';
  return 'unknown';
}

/** Last component of a path, split on both separators. */
export function baseName(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? path;
}
