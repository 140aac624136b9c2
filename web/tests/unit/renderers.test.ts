import { describe, expect, it } from 'vitest';
import { hasRendererModule, RENDERERS, rendererFor, VIEW_LABELS } from '../../src/renderers/registry';

describe('renderer registry', () => {
  it('loads the component of every registered module', { timeout: 60_000 }, async () => {
    expect(RENDERERS.length).toBeGreaterThan(0);
    for (const module of RENDERERS) {
      const component = await module.load();
      expect(['function', 'object'], module.id).toContain(typeof component);
    }
  });

  it('routes Markdown and unknown files to the Markdown module and names every view', () => {
    expect([rendererFor('md')?.id, rendererFor('unknown')?.id]).toEqual(['markdown', 'markdown']);
    for (const format of Object.keys(VIEW_LABELS) as Array<keyof typeof VIEW_LABELS>) {
      expect(VIEW_LABELS[format]).not.toBe('');
      expect(typeof hasRendererModule(format)).toBe('boolean');
    }
  });
});
