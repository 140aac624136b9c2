// Pictures in the real program: the arrow keys step through a folder of ten in one tab; a camera
// photo with EXIF orientation 6 shows upright; a turned JPEG saved with Ctrl+S is JPEG bytes at the
// same path; a GIF asks for a copy's name, proposing "<name>-edited.png", answered in the native
// dialog.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { launchVisible, makeUser, secondLaunch, startDisplay, startWindowManager, stopDisplay } from './harness.mjs';
import { activeWindow, waitForDialog, xdotool } from './nativeDialog.mjs';

const CONVERT = '/usr/bin/convert';
const CONTROL = '\uE009';
const RIGHT = '\uE014';
const LEFT = '\uE012';

/** Gives a JPEG an EXIF block whose only entry is the orientation (ImageMagick writes none for a
 *  picture without a profile). */
function withOrientation(file, orientation) {
  const tiff = Buffer.from([0x4d, 0x4d, 0, 0x2a, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, orientation, 0, 0, 0, 0, 0, 0]);
  const payload = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), tiff]);
  const segment = Buffer.concat([Buffer.from([0xff, 0xe1, (payload.length + 2) >> 8, (payload.length + 2) & 0xff]), payload]);
  const jpeg = readFileSync(file);
  writeFileSync(file, Buffer.concat([jpeg.subarray(0, 2), segment, jpeg.subarray(2)]));
}

const identify = (file) => execFileSync('identify', ['-format', '%m %w %h', file], { encoding: 'utf8' }).trim();

describe('pictures', () => {
  const shared = {};
  const files = {};
  let display;

  before(async () => {
    display = await startDisplay();
    await startWindowManager();
    shared.user = makeUser();
    const { docs } = shared.user;
    files.album = join(docs, 'album');
    mkdirSync(files.album);
    for (let i = 1; i <= 10; i++) spawnSync(CONVERT, ['rose:', '-resize', `${60 + i * 10}x`, join(files.album, `p${String(i).padStart(2, '0')}.jpg`)]);
    // A camera photo stored sideways (300 × 200) with the tag that says to turn it upright.
    files.camera = join(docs, 'camera');
    mkdirSync(files.camera);
    files.photo = join(files.camera, 'photo.jpg');
    spawnSync(CONVERT, ['-size', '300x200', 'gradient:red-blue', files.photo]);
    withOrientation(files.photo, 6);
    assert.equal(execFileSync('identify', ['-format', '%[orientation]', files.photo], { encoding: 'utf8' }).trim(), 'RightTop');
    files.gifs = join(docs, 'gifs');
    mkdirSync(files.gifs);
    files.gif = join(files.gifs, 'photo.gif');
    spawnSync(CONVERT, ['rose:', files.gif]);
    files.art = join(docs, 'art');
    mkdirSync(files.art);
    files.logo = join(files.art, 'logo.png');
    spawnSync(CONVERT, ['logo:', files.logo]);
    files.webp = join(files.art, 'wizard.webp');
    spawnSync(CONVERT, ['wizard:', files.webp]);
    shared.app = await launchVisible(shared.user, [join(files.album, 'p01.jpg'), files.photo, files.gif, files.logo, files.webp]);
    shared.window = activeWindow(display);
  });
  after(async () => {
    await shared.app?.quit();
    shared.user?.cleanup();
    stopDisplay();
  });

  const app = () => shared.app;
  const keys = (...values) =>
    app().command('POST', '/actions', {
      actions: [{ type: 'key', id: 'k', actions: [...values.map((value) => ({ type: 'keyDown', value })), ...values.reverse().map((value) => ({ type: 'keyUp', value }))] }],
    });
  const badge = () => app().run(() => document.querySelector('#pk-main-content [data-pk-image-size]')?.textContent ?? null);
  const pressButton = (label) =>
    app().run((l) => {
      const button = [...document.querySelectorAll('#pk-main-content [data-pk-image-viewer] button')].find((b) => b.getAttribute('aria-label') === l);
      button.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }));
      return true;
    }, label);
  async function activate(path) {
    await app().waitFor((p) => document.querySelector(`.pk-open-row[data-pk-path="${CSS.escape(p)}"]`), { timeout: 60000 }, path);
    await app().run((p) => document.querySelector(`.pk-open-row[data-pk-path="${CSS.escape(p)}"]`).click(), path);
    await app().waitFor((p) => document.querySelector(`#pk-main-content[data-pk-path="${CSS.escape(p)}"] [data-pk-image-stage] img`)?.naturalWidth > 0, { timeout: 30000 }, path);
  }

  test('the arrow keys step through a folder of ten pictures in one tab', async () => {
    await activate(join(files.album, 'p01.jpg'));
    await app().waitFor(() => document.querySelector('#pk-main-content [data-pk-image-counter]')?.textContent === '1 / 10', { timeout: 15000 });
    await app().run(() => document.querySelector('#pk-main-content [data-pk-image-frame]').focus());
    for (let i = 2; i <= 10; i++) {
      await keys(RIGHT);
      await app().waitFor((n) => document.querySelector('#pk-main-content [data-pk-image-counter]')?.textContent === `${n} / 10`, { timeout: 15000 }, i);
    }
    await keys(LEFT);
    await app().waitFor(() => document.querySelector('#pk-main-content [data-pk-image-counter]')?.textContent === '9 / 10', { timeout: 15000 });
    // The shown picture is the ninth (150 px wide), decoded before it replaced the tenth.
    await app().waitFor(() => document.querySelector('#pk-main-content [data-pk-image-size]')?.textContent.startsWith('150 × '), { timeout: 15000 });
    // The round button at the left edge steps back too.
    await app().run(() => document.querySelector('#pk-main-content button[aria-label="Previous image"]').click());
    await app().waitFor(() => document.querySelector('#pk-main-content [data-pk-image-counter]')?.textContent === '8 / 10', { timeout: 15000 });
    const rows = await app().run(() => [...document.querySelectorAll('.pk-open-row')].map((r) => r.getAttribute('data-pk-path')));
    assert.deepEqual(
      rows.value.filter((p) => p.includes('/album/')),
      [join(files.album, 'p08.jpg')],
    );
  });

  test('a camera photo turned by its EXIF orientation shows upright; turned and saved with Ctrl+S it is a JPEG at the same path', async () => {
    await activate(files.photo);
    await app().waitFor(() => document.querySelector('#pk-main-content [data-pk-image-size]')?.textContent === '200 × 300', { timeout: 15000 });
    const before = statSync(files.photo).mtimeMs;
    await pressButton('Rotate right');
    assert.equal((await badge()).value, '200 × 300');
    await app().waitFor(() => document.querySelector('.pk-open-row[data-pk-active]')?.getAttribute('data-pk-dirty') === 'true', { timeout: 10000 });
    await keys(CONTROL, 's');
    await app().waitFor(() => document.body.innerText.includes('Saved photo.jpg'), { timeout: 20000 });
    assert.ok(statSync(files.photo).mtimeMs > before);
    // Upright 200 × 300 turned a quarter right is 300 × 200, written without a turning tag.
    assert.equal(identify(files.photo), 'JPEG 300 200');
    const orientation = execFileSync('identify', ['-format', '%[orientation]', files.photo], { encoding: 'utf8' }).trim();
    assert.ok(orientation === 'Undefined' || orientation === 'TopLeft', orientation);
    await app().waitFor(() => document.querySelector('.pk-open-row[data-pk-active]')?.getAttribute('data-pk-dirty') !== 'true', { timeout: 5000 });
  });

  test('the saved colours are those on screen: adjusted and mirrored, sampled in the file and in a screenshot', async () => {
    await activate(files.logo);
    await pressButton('Flip horizontal');
    await pressButton('adjust');
    for (const [label, value] of [['sepia', '60'], ['hue', '40'], ['brightness', '70'], ['contrast', '80']]) {
      await app().run((l, v) => {
        const input = document.querySelector(`#pk-main-content input[aria-label="${l}"]`);
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, v);
        input.dispatchEvent(new Event('input', { bubbles: true }));
        return true;
      }, label, value);
    }
    await pressButton('adjust');
    await app().waitFor(() => document.querySelector('#pk-main-content [data-pk-image-stage] img')?.style.filter.includes('sepia(60%)'));
    await sleep(500);
    const box = (await app().run(() => {
      const r = document.querySelector('#pk-main-content [data-pk-image-stage]').getBoundingClientRect();
      return [r.x, r.y, r.width, r.height];
    })).value;
    // The screen as X shows it (WebDriver's screenshot does not answer here), and where the window is.
    const shot = execFileSync('sh', ['-c', `xwd -root -display ${display} | ${CONVERT} xwd:- png:-`]).toString('base64');
    const geometry = Object.fromEntries(
      xdotool(display, 'getwindowgeometry', '--shell', shared.window)
        .stdout.trim()
        .split('\n')
        .map((line) => line.split('=')),
    );
    const origin = [Number(geometry.X), Number(geometry.Y)];
    const original = readFileSync(files.logo).toString('base64');
    await keys(CONTROL, 's');
    await app().waitFor(() => document.body.innerText.includes('Saved logo.png'), { timeout: 20000 });
    const saved = readFileSync(files.logo).toString('base64');
    // Both pictures are decoded in the page; each grid point of the stage is looked up in both.
    const result = await app().run(async (shotB64, savedB64, plainB64, b, at) => {
      const pixels = async (b64) => {
        const bitmap = new Image();
        bitmap.src = `data:image/png;base64,${b64}`;
        await bitmap.decode();
        const canvas = document.createElement('canvas');
        canvas.width = bitmap.naturalWidth;
        canvas.height = bitmap.naturalHeight;
        const ctx = canvas.getContext('2d');
        ctx.drawImage(bitmap, 0, 0);
        return { w: canvas.width, h: canvas.height, d: ctx.getImageData(0, 0, canvas.width, canvas.height).data };
      };
      const screen = await pixels(shotB64);
      const file = await pixels(savedB64);
      const plain = await pixels(plainB64);
      let same = 0;
      let unadjusted = 0;
      let total = 0;
      for (let gy = 1; gy < 12; gy++) {
        for (let gx = 1; gx < 12; gx++) {
          const sx = Math.floor(at[0] + b[0] + (gx / 12) * b[2]);
          const sy = Math.floor(at[1] + b[1] + (gy / 12) * b[3]);
          const fx = Math.floor((gx / 12) * file.w);
          const fy = Math.floor((gy / 12) * file.h);
          const si = (sy * screen.w + sx) * 4;
          const fi = (fy * file.w + fx) * 4;
          total += 1;
          if ([0, 1, 2].every((c) => Math.abs(screen.d[si + c] - file.d[fi + c]) <= 40)) same += 1;
          // The untouched picture, mirrored only: how far the colours moved.
          const pi = (fy * plain.w + (plain.w - 1 - fx)) * 4;
          if ([0, 1, 2].every((c) => Math.abs(screen.d[si + c] - plain.d[pi + c]) <= 40)) unadjusted += 1;
        }
      }
      return { same, unadjusted, total, size: [file.w, file.h] };
    }, shot, saved, original, box, origin);
    assert.ok(result.ok, JSON.stringify(result).slice(0, 300));
    assert.deepEqual(result.value.size, [640, 480]);
    assert.ok(result.value.same / result.value.total > 0.9, JSON.stringify(result.value));
    assert.ok(result.value.unadjusted / result.value.total < 0.6, JSON.stringify(result.value));
  });

  test('a WebP file is saved in place as WebP, though the engine’s canvas cannot write WebP', async () => {
    await activate(files.webp);
    await pressButton('Rotate right');
    await keys(CONTROL, 's');
    await app().waitFor(() => document.body.innerText.includes('Saved wizard.webp') || document.querySelector('[data-pk-error-text]')?.textContent, { timeout: 20000 });
    const text = (await app().run(() => document.body.innerText)).value;
    assert.ok(text.includes('Saved wizard.webp'), text.slice(0, 400));
    // WebP bytes, turned: not PNG under a .webp name.
    assert.equal(readFileSync(files.webp).subarray(8, 12).toString('latin1'), 'WEBP');
    assert.equal(identify(files.webp), 'WEBP 640 480');
  });

  test('a GIF is saved as a PNG copy under the proposed name', async () => {
    await activate(files.gif);
    await pressButton('Flip vertical');
    await keys(CONTROL, 's');
    await waitForDialog(display, shared.window);
    await sleep(700);
    // Only the folder is typed, in front of the name the dialog proposes.
    xdotool(display, 'key', '--clearmodifiers', 'Home');
    xdotool(display, 'type', '--delay', '15', `${files.gifs}/`);
    await sleep(200);
    xdotool(display, 'key', 'Return');
    const copy = join(files.gifs, 'photo-edited.png');
    const end = Date.now() + 20000;
    while (!existsSync(copy) && Date.now() < end) await sleep(100);
    await app().waitFor(() => document.body.innerText.includes('Saved photo-edited.png'), { timeout: 20000 });
    assert.equal(identify(copy), 'PNG 70 46');
    await app().waitFor((p) => document.querySelector(`.pk-open-row[data-pk-active]`)?.getAttribute('data-pk-path') === p, { timeout: 10000 }, copy);
  });

  test('a 24-megapixel photo opens fitted while the window keeps drawing frames', async () => {
    const big = join(shared.user.docs, 'big.jpg');
    spawnSync(CONVERT, ['-size', '6000x4000', 'plasma:fractal', '-blur', '0x2', '-quality', '90', big]);
    // Frames drawn and the longest gap between them, from before the open until the photo shows.
    await app().run(() => {
      const watch = { frames: 0, longest: 0, last: performance.now(), on: true };
      window.__frames = watch;
      const tick = (now) => {
        watch.frames += 1;
        watch.longest = Math.max(watch.longest, now - watch.last);
        watch.last = now;
        if (watch.on) requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
      return true;
    });
    assert.equal(secondLaunch(shared.user, [big]).status, 0);
    await app().waitFor(
      (p) => {
        const img = document.querySelector(`#pk-main-content[data-pk-path="${CSS.escape(p)}"] [data-pk-image-stage] img`);
        return img?.complete && img.naturalWidth === 6000 && document.querySelector('#pk-main-content [data-pk-image-size]')?.textContent === '6000 × 4000';
      },
      { timeout: 30000 },
      big,
    );
    const watch = (await app().run(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => {
      window.__frames.on = false;
      r(window.__frames);
    })))));
    // Frames kept coming while the photo was read and decoded (the decode is not on the page's thread).
    assert.ok(watch.value.frames > 5, JSON.stringify(watch.value));
    const zoom = await app().run(() => document.querySelector('#pk-main-content [aria-label="Zoom percent"]').value);
    assert.ok(Number(zoom.value) < 25, zoom.value);
  });
});
