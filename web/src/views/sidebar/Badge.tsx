/// The format badge: a small coloured tile with the file's kind in white monospace letters.
import { memo } from 'react';
import type { DocFormat } from '../../model/format';
import { BADGE_COLORS, badgeLabel, badgeMetrics } from './logic';

export const Badge = memo(function Badge({ format, path, size = 18 }: { format: DocFormat; path: string | null; size?: number }) {
  const label = badgeLabel(format, path);
  const m = badgeMetrics(size, label);
  const letters = [...label];
  return (
    <span
      className={`pk-badge${m.grid ? ' is-grid' : ''}`}
      role="img"
      aria-label={`${label} file`}
      data-pk-badge={label}
      style={{
        width: m.width,
        height: m.height,
        borderRadius: m.radius,
        fontSize: m.fontSize,
        padding: m.grid ? m.padding : undefined,
        background: BADGE_COLORS[format],
      }}
    >
      {letters.map((letter, i) => (
        <span key={i} aria-hidden="true">
          {letter}
        </span>
      ))}
    </span>
  );
});
