// Answers the program's native GTK file dialog as a person would, with X key events (xdotool):
// the real dialog opens, the path is typed into its name field and confirmed. Needs a window
// manager on the display (startWindowManager), so that the dialog takes the focus.
import { spawnSync } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';

export const xdotool = (display, ...args) => spawnSync('xdotool', args, { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' });

export const activeWindow = (display) => xdotool(display, 'getactivewindow').stdout.trim();
export const windowName = (display, id) => xdotool(display, 'getwindowname', id).stdout.trim();

/** Waits for a window other than `mainWindow` to take the focus; its id. */
export async function waitForDialog(display, mainWindow, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    const now = activeWindow(display);
    if (now !== '' && now !== mainWindow) return now;
    await sleep(100);
  }
  throw new Error('no dialog took the focus');
}

/** Waits for the file dialog and chooses `path` in it (typed whole into the name field). */
export async function chooseInFileDialog(display, mainWindow, path) {
  await waitForDialog(display, mainWindow);
  // The dialog fills its name field once it is shown; typing earlier could be overwritten.
  await sleep(700);
  xdotool(display, 'key', '--clearmodifiers', 'ctrl+a');
  xdotool(display, 'type', '--delay', '15', path);
  await sleep(200);
  xdotool(display, 'key', 'Return');
}
