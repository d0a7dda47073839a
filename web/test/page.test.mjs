// The web page in a real Chromium: conversions of bundled photos whose
// downloads must be byte for byte the command line's files, whose shown
// result must be the command line's result picture and whose picture on the
// emulated C64 must be that picture too; a broken file and an oversized
// picture must end in the page's error and offer nothing.
//
//   node web/test/page.test.mjs CONVERTER_DIR C64SHOT_DIR KOLVANE WORK_DIR
//
// C64SHOT_DIR: a set-up copy of tools/c64shot (its playwright-core and the
// emulator core are used); KOLVANE: the command-line program. Exit status
// 0 when every check passes, 1 otherwise.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { serve } from '../serve.mjs';
import { decodeBmp } from '../../scripts/bmp.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.join(here, '..', '..');
const pictures = path.join(root, 'examples', 'pictures');
const [converterDir, c64shotDir, kolvane, work] = process.argv.slice(2);
if (!work) {
  console.error('usage: node web/test/page.test.mjs CONVERTER_DIR C64SHOT_DIR KOLVANE WORK_DIR');
  process.exit(2);
}
const { chromium } = await import(pathToFileURL(path.join(path.resolve(c64shotDir), 'node_modules', 'playwright-core', 'index.mjs')).href);
const { decodePng } = await import(pathToFileURL(path.join(root, 'tools', 'c64shot', 'lib', 'png.mjs')).href);

function onPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const f = path.join(dir, name);
    try { fs.accessSync(f, fs.constants.X_OK); return f; } catch (e) { /* next */ }
  }
  return null;
}

function rgbaToRgb(rgba) {
  const rgb = Buffer.alloc((rgba.length / 4) * 3);
  for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) rgb.set([rgba[i], rgba[i + 1], rgba[i + 2]], j);
  return rgb;
}

// A 24-bit BMP of the given size with some pattern, for the oversized case.
function patternBmp(width, height) {
  const stride = (width * 3 + 3) & ~3;
  const b = Buffer.alloc(54 + stride * height);
  b.write('BM', 0, 'latin1');
  b.writeUInt32LE(b.length, 2);
  b.writeUInt32LE(54, 10);
  b.writeUInt32LE(40, 14);
  b.writeInt32LE(width, 18);
  b.writeInt32LE(height, 22);
  b.writeUInt16LE(1, 26);
  b.writeUInt16LE(24, 28);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) b.set([(x * 7) & 255, (y * 5) & 255, (x + y) & 255], 54 + y * stride + 3 * x);
  return b;
}

// What the command line writes for the page's command line.
function commandLineFiles(args, input, name) {
  const out = path.join(work, name);
  execFileSync(kolvane, [input, ...args.slice(1), '-o', out, '--shutup']);
  const read = (suffix) => (fs.existsSync(out + suffix) ? fs.readFileSync(out + suffix) : null);
  return { output: read(''), result: read('_result.bmp'), errormap: read('_errormap.bmp'),
    flickermap: read('_flickermap.bmp'), program: read('.prg') };
}

const failures = [];
const times = [];
async function check(name, body) {
  const start = Date.now();
  try {
    await body();
    console.log(`ok   ${name} (${((Date.now() - start) / 1000).toFixed(1)} s)`);
  } catch (e) {
    failures.push(name);
    console.log(`FAIL ${name}: ${e.stack || e}`);
  }
}

fs.mkdirSync(work, { recursive: true });
const server = await serve(converterDir, c64shotDir, 0);
const origin = `http://127.0.0.1:${server.address().port}`;
const chromiumPath = process.env.KOLVANE_CHROMIUM || onPath('chromium');
const root_user = typeof process.getuid === 'function' && process.getuid() === 0;
const browser = await chromium.launch({
  executablePath: chromiumPath, headless: true, timeout: 60000,
  // Without root, Chromium's own sandbox; as root Playwright turns it off.
  chromiumSandbox: !root_user,
  args: ['--disable-gpu', '--enable-unsafe-swiftshader', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-extensions',
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
    '--disable-backgrounding-occluded-windows', '--mute-audio'],
});
const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1400, height: 1000 }, deviceScaleFactor: 1 });
const outside = [];
await context.route('**/*', (route) => {
  const u = route.request().url();
  if (u.startsWith(origin + '/') || u.startsWith('blob:') || u.startsWith('data:')) return route.continue();
  outside.push(u);
  return route.abort();
});
const page = await context.newPage();
const pageErrors = [];
page.on('pageerror', (e) => pageErrors.push(e.message));
await page.goto(`${origin}/`);

// Waits for the conversion started last to end; returns the page's state.
async function finished() {
  await page.waitForFunction(() => !document.querySelector('#error').hidden ||
    document.querySelectorAll('#downloads a').length > 1, null, { timeout: 120000 });
  await page.waitForTimeout(200);  // the PNG links come one after another
  return page.evaluate(() => ({
    message: document.querySelector('#message').textContent,
    error: document.querySelector('#error').hidden ? '' : document.querySelector('#error').textContent,
    statistics: document.querySelector('#statistics').textContent,
    downloads: [...document.querySelectorAll('#downloads a')].map((a) => a.download),
    fitOffered: !document.querySelector('#fit').hidden,
    c64: !document.querySelector('#show-c64').disabled,
  }));
}

async function download(name) {
  const [d] = await Promise.all([page.waitForEvent('download'), page.click(`#downloads a[download="${name}"]`)]);
  return fs.readFileSync(await d.path());
}

async function canvasRgb(id) {
  return rgbaToRgb(Buffer.from(await page.evaluate((i) => {
    const data = document.getElementById(i).getContext('2d').getImageData(0, 0, 320, 200).data;
    let text = '';
    for (let at = 0; at < data.length; at += 0x8000) text += String.fromCharCode.apply(null, data.subarray(at, at + 0x8000));
    return btoa(text);
  }, id), 'base64'));
}

async function setOptions(options) {
  for (const [id, value] of Object.entries(options)) {
    if (typeof value === 'boolean') await page.setChecked(`#${id}`, value);
    else if (await page.$eval(`#${id}`, (e) => e.tagName) === 'SELECT') await page.selectOption(`#${id}`, value);
    else await page.fill(`#${id}`, value);
  }
}

// The picture on the emulated C64 once it has run `frames` frames: the
// displayer shows picture line y on raster line 48 + y, which is line
// 32 + y of the 384 x 272 frame, from x 32. A MUIFLI picture is the mean of
// two frames in a row, as its result picture is.
async function emulatorPicture(frames, mean) {
  await page.click('#show-c64');
  const frame = await (await page.waitForSelector('#c64-frame iframe')).contentFrame();
  await frame.waitForFunction((n) => window.c64frame && window.c64frame() >= n, frames, { timeout: 90000, polling: 200 });
  const view = await frame.evaluate((count) => window.c64view(count), mean ? 2 : 1);
  view.frames = view.frames.map((f) => Buffer.from(f, 'base64'));
  // At 2x every C64 pixel must be a block of 2 x 2 equal pixels.
  const zoom = view.width / 384;
  assert.ok(zoom === 1 || zoom === 2, `emulator view ${view.width} x ${view.height}`);
  assert.equal(view.height, 272 * zoom, 'emulator view height');
  for (const rgba of view.frames) {
    let blurred = 0;
    for (let y = 0; y < view.height; ++y)
      for (let x = 0; x < view.width; ++x)
        for (let k = 0; k < 3; ++k)
          if (rgba[(y * view.width + x) * 4 + k] !== rgba[((y - (y % zoom)) * view.width + x - (x % zoom)) * 4 + k]) ++blurred;
    assert.equal(blurred, 0, 'pixel-exact scaling');
  }
  const at = (rgba, x, y, k) => rgba[((32 + y) * zoom * view.width + (32 + x) * zoom) * 4 + k];
  const rgb = Buffer.alloc(320 * 200 * 3);
  for (let y = 0; y < 200; ++y)
    for (let x = 0; x < 320; ++x)
      for (let k = 0; k < 3; ++k) {
        const values = view.frames.map((f) => at(f, x, y, k));
        rgb[(y * 320 + x) * 3 + k] = Math.floor(values.reduce((a, b) => a + b, 0) / values.length);
      }
  return { rgb, frame: view.frame };
}

function differingPixels(a, b, fromX = 0) {
  let n = 0, first = '';
  for (let y = 0; y < 200; ++y)
    for (let x = fromX; x < 320; ++x) {
      const i = (y * 320 + x) * 3;
      if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) {
        if (!n++) first = ` (first at x ${x} y ${y})`;
      }
    }
  return n ? `${n} pixels differ${first}` : '';
}

// A conversion of a bundled photo with the given options, against the
// command line, and optionally on the emulated C64.
async function conversionCase(photo, options, { emulatorFrom = null, expectedOutput = 'nuf' } = {}) {
  await setOptions(options);
  const input = path.join(pictures, photo);
  if (await page.$eval('#file', (e) => e.files.length && e.files[0].name) === photo) await page.click('#convert');
  else await page.setInputFiles('#file', input);
  const state = await finished();
  assert.equal(state.error, '', 'no error');
  const args = await page.evaluate(() => window.pageState().running);
  const cli = commandLineFiles(expectedOutput === 'bmp' ? args : [...args, '--prg'], input, `case${times.length}`);
  const time = Number(/Converted in (\d+) ms/.exec(state.statistics)[1]);
  times.push(`${args.join(' ')}: ${time} ms`);

  const outputName = state.downloads.find((n) => n.endsWith('.' + expectedOutput));
  assert.ok(outputName, `a .${expectedOutput} download among ${state.downloads.join(', ')}`);
  assert.ok((await download(outputName)).equals(cli.output), `${outputName} is the command line's file`);
  if (expectedOutput !== 'bmp') {
    // Packed after the conversion: its link comes later.
    const programName = await (await page.waitForSelector('#downloads a[download$=".prg"]', { timeout: 60000 }))
      .getAttribute('download');
    assert.ok(cli.program, 'the command line wrote a .prg');
    assert.ok((await download(programName)).equals(cli.program), `${programName} is the command line's file`);
  }
  if (expectedOutput === 'bmp') {
    assert.equal(differingPixels(await canvasRgb('result-view'), decodeBmp(cli.output).rgb), '', 'shown picture');
    return time;
  }
  const result = decodeBmp(cli.result).rgb;
  assert.equal(differingPixels(await canvasRgb('result-view'), result), '', 'the shown result is the command line\'s');
  assert.equal(differingPixels(await canvasRgb('errormap-view'), decodeBmp(cli.errormap).rgb), '', 'the shown error map');
  if (expectedOutput === 'mui') {
    assert.equal(differingPixels(await canvasRgb('flickermap-view'), decodeBmp(cli.flickermap).rgb), '', 'the flicker map');
    assert.ok(state.downloads.some((n) => n.endsWith('_flickermap.png')), 'the flicker map as PNG');
  }
  const png = decodePng(await download(state.downloads.find((n) => n.endsWith('_result.png'))));
  assert.equal(differingPixels(png.data.length === 320 * 200 * 4 ? rgbaToRgb(png.data) : png.data, result), '',
    'the result PNG');
  assert.match(state.statistics, /Overall error \d+\.\d\d%, erroneous pixels \(error > 10\): \d+\./);
  const cliReport = execFileSync(kolvane, [input, ...args.slice(1), '-o', path.join(work, 'report')]).toString();
  assert.ok(state.statistics.includes(/Overall error: (\S+)/.exec(cliReport)[1]), 'the overall error of the command line');
  if (emulatorFrom !== null) {
    const shown = await emulatorPicture(300, expectedOutput === 'mui');
    assert.equal(differingPixels(shown.rgb, result, emulatorFrom), '', `the emulator's frame ${shown.frame}`);
  }
  return time;
}

await check('default NUFLI conversion of a photo: files, result, emulator', async () => {
  const time = await conversionCase('cat_320x200.bmp', {}, { emulatorFrom: 24 });
  // About 0.15 s on an idle machine; the bound is loose, as the suite runs
  // beside other work, and catches a build gone slow (no optimisation, no
  // vector instructions).
  assert.ok(time < 5000, `converted in ${time} ms`);
});

await check('dithered NUFLI with the FLI bug and preparation, shown on the C64 over all columns', async () => {
  await conversionCase('mountain_meadow_320x200.bmp', { dither: true, flibug: true, prepare: true, min: '0.1', max: '0.9' },
    { emulatorFrom: 0 });
});

await check('MUIFLI with deflickering and separate inks, shown on the C64 (the mean of two frames)', async () => {
  await conversionCase('paint_brushes_320x200.bmp', { dither: false, flibug: false, prepare: false, otype: 'muifli',
    deflicker: true, 'two-ink': true }, { expectedOutput: 'mui', emulatorFrom: 24 });
  await setOptions({ deflicker: false, 'two-ink': false });
});

await check('BMP output with the deekay palettes', async () => {
  await conversionCase('coffee_320x200.bmp', { dither: false, flibug: false, prepare: false, otype: 'bmp',
    'src-palette': 'deekay', 'dest-palette': 'deekay' }, { expectedOutput: 'bmp' });
  await setOptions({ otype: 'nufli', 'src-palette': 'pepto', 'dest-palette': 'pepto' });
});

await check('a broken file: the page\'s error, no download', async () => {
  await page.setInputFiles('#file', { name: 'broken.png', mimeType: 'image/png',
    buffer: Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.alloc(200, 7)]) });
  const state = await finished();
  assert.match(state.error, /can't read picture file "broken\.png"/);
  assert.deepEqual(state.downloads, []);
  assert.equal(state.c64, false);
});

await check('an oversized picture: the converter\'s refusal, no download, then scaled on request', async () => {
  await page.setInputFiles('#file', { name: 'wide.bmp', mimeType: 'image/bmp', buffer: patternBmp(400, 250) });
  const state = await finished();
  assert.equal(state.error, 'FATAL: kolvane: width > 320 pixels');
  assert.deepEqual(state.downloads, []);
  assert.equal(state.c64, false);
  assert.ok(state.fitOffered, 'crop and scale are offered');
  await page.click('#scale');
  const scaled = await finished();
  assert.equal(scaled.error, '');
  assert.ok(scaled.downloads.includes('wide.nuf'), scaled.downloads.join(', '));
  assert.match(await page.textContent('#picture-info'), /wide\.bmp: 320 × 200 pixels, scaled down from 400 × 250/);
});

await check('a conversion cancelled, and one started while another runs', async () => {
  await page.setInputFiles('#file', path.join(pictures, 'astronaut_320x200.bmp'));
  await finished();
  // Both clicks in one task: the first conversion cannot have ended.
  await page.evaluate(() => { document.getElementById('convert').click(); document.getElementById('cancel').click(); });
  assert.equal(await page.textContent('#message'), 'Conversion cancelled.');
  await page.waitForTimeout(1500);
  assert.deepEqual(await page.$$eval('#downloads a', (as) => as.length), 0);
  await page.evaluate(() => { document.getElementById('convert').click(); document.getElementById('convert').click(); });
  assert.match(await page.textContent('#message'), /^The running conversion was cancelled\. Converting: kolvane astronaut_320x200\.bmp/);
  const state = await finished();
  assert.equal(state.error, '');
  assert.ok(state.downloads.includes('astronaut_32.nuf'), state.downloads.join(', '));
});

await check('nothing fetched from elsewhere, no page errors', async () => {
  assert.deepEqual(outside, []);
  assert.deepEqual(pageErrors, []);
});

await browser.close();
server.close();
console.log('conversion times in the page:');
for (const t of times) console.log(`  ${t}`);
if (failures.length) {
  console.log(`${failures.length} check(s) failed: ${failures.join('; ')}`);
  process.exit(1);
}
console.log('all checks passed');
