/// Colour helpers for the theme's custom properties.

const HEX6 = /^#?([0-9a-f]{6})$/i;

/** "r g b" channels of a 6-digit hex colour or an rgb()/rgba() text; anything else is "0 0 0". */
export function channelTriplet(color: string): string {
  const text = color.trim();
  const hex = HEX6.exec(text);
  if (hex) {
    const n = parseInt(hex[1]!, 16);
    return `${(n >> 16) & 255} ${(n >> 8) & 255} ${n & 255}`;
  }
  const rgb = /^rgba?\(([^)]*)\)$/i.exec(text);
  if (rgb) {
    const numbers = rgb[1]!.match(/-?\d*\.?\d+/g);
    if (numbers && numbers.length >= 3) return numbers.slice(0, 3).map((n) => String(Number(n))).join(' ');
  }
  return '0 0 0';
}

/** Moves each channel by 255·t (t in -1..1), clamped; non-hex values come back unchanged. */
export function shadeHex(color: string, t: number): string {
  const hex = HEX6.exec(color.trim());
  if (!hex) return color;
  // Round the step first so that 255 × 0.1 is exactly 25.5 and halves round the same way.
  const step = Math.round(255 * t * 1e6) / 1e6;
  const n = parseInt(hex[1]!, 16);
  const channels = [(n >> 16) & 255, (n >> 8) & 255, n & 255].map((c) =>
    Math.min(255, Math.max(0, Math.round(c + step))),
  );
  return `#${channels.map((c) => c.toString(16).padStart(2, '0')).join('')}`;
}
