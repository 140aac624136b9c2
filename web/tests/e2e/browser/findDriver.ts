/// The shared find driver: runs a list of steps through the real find bar on the active tab of a
/// page and checks the counter after each. Any view's test opens its document and calls it.
import type { Page } from 'playwright-core';
import { expect } from 'vitest';

export type FindStep =
  | { find: string; matchCase?: boolean; wholeWord?: boolean; expect: string }
  | { next: true; expect: string }
  | { prev: true; expect: string }
  | { replace: string; expect: string }
  | { replaceAll: string; expect: string }
  | { close: true };

export const findBar = (page: Page) => page.locator('[data-pk-find-bar]');
export const findCounter = (page: Page) => page.locator('[data-pk-find-counter]');

async function setToggle(page: Page, name: string, on: boolean | undefined) {
  const button = findBar(page).getByRole('button', { name, exact: true });
  if ((await button.getAttribute('aria-pressed')) !== String(!!on)) await button.click();
}

/** Runs the steps; a counter like "2 / 3" is awaited (the bar waits 180 ms before searching). */
export async function driveFind(page: Page, steps: FindStep[]): Promise<void> {
  for (const step of steps) {
    if ('close' in step) {
      await findBar(page).getByRole('button', { name: 'Close find' }).click();
      await findBar(page).waitFor({ state: 'detached' });
      continue;
    }
    if (!(await findBar(page).isVisible())) {
      await page.keyboard.press('replace' in step || 'replaceAll' in step ? 'Control+H' : 'Control+F');
      await findBar(page).waitFor();
    }
    if ('find' in step) {
      await setToggle(page, 'Match case', step.matchCase);
      await setToggle(page, 'Whole word', step.wholeWord);
      await findBar(page).getByLabel('Find text').fill(step.find);
    } else if ('next' in step) {
      await findBar(page).getByRole('button', { name: 'Next match' }).click();
    } else if ('prev' in step) {
      await findBar(page).getByRole('button', { name: 'Previous match' }).click();
    } else {
      if (!(await findBar(page).getByLabel('Replace with').isVisible())) await findBar(page).getByRole('button', { name: 'Show replace field' }).click();
      await findBar(page).getByLabel('Replace with').fill('replace' in step ? step.replace : step.replaceAll);
      await findBar(page).getByRole('button', { name: 'replace' in step ? 'Replace' : 'Replace All', exact: true }).click();
    }
    await expect.poll(() => findCounter(page).textContent(), { timeout: 5000 }).toBe(step.expect);
  }
}
